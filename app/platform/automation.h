#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace Kasumiba {

class WorkspaceStore;
class UiStore;
class PreviewPlatform;

// What automation may reach: the two stores and, in the preview, the platform whose faults it
// injects. The pointers stay owned by the start-up sequence.
struct TestHandle
{
    WorkspaceStore *store = nullptr;
    UiStore *ui = nullptr;
    PreviewPlatform *preview = nullptr; // previewFaults; null on the desktop
};

// A painted board part as automation reports it: what a widget reports, plus the identifier of
// the card, lane or connection it belongs to.
struct AutomationItem
{
    QString objectName;
    QString accessibleName;
    QString toolTip;
    QString text;
    bool visible = true;
    bool enabled = true;
    QRect globalRect; // global screen pixels
    QString itemId;
};

// Answers the parts a board layer draws for a name (objectName, accessible name or tooltip); it
// may answer more, the caller keeps the exact matches.
using ItemFinder = std::function<QList<AutomationItem>(const QString &name)>;

// The process-wide automation entry points: the test handle (preview and QA mode only) and the
// quit action of the desktop. In-process tests use it directly; the automation socket serves
// the same members to drivers outside the process.
class Automation
{
public:
    static Automation &instance();

    void publishTestHandle(const TestHandle &handle) { m_handle = handle; }
    const std::optional<TestHandle> &testHandle() const { return m_handle; }

    void publishQuit(std::function<void()> quit) { m_quit = std::move(quit); }
    bool hasQuit() const { return bool(m_quit); }
    // Runs the published quit action; false when there is none.
    bool quit();

    // The window that `find` searches and `grab` takes, and the folder that screenshots and
    // the socket go into (the QA directory, or the preview folder).
    void setWindow(QWidget *window) { m_window = window; }
    QWidget *window() const { return m_window; }
    void setFolder(const QString &folder) { m_folder = folder; }
    const QString &folder() const { return m_folder; }

    // Board layers add a finder for the parts they paint; it is dropped with its owner.
    void addItemFinder(QObject *owner, ItemFinder finder);
    // What the finders of living owners answer, in the order the finders were added.
    QList<AutomationItem> findItems(const QString &name);

    // Empties every slot again (tests).
    void clear();

private:
    Automation() = default;

    std::optional<TestHandle> m_handle;
    std::function<void()> m_quit;
    QPointer<QWidget> m_window;
    QString m_folder;
    std::vector<std::pair<QPointer<QObject>, ItemFinder>> m_finders;
};

} // namespace Kasumiba
