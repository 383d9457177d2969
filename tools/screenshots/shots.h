#pragma once

#include "app/platform/deferred.h"
#include "app/platform/platform.h"
#include "app/store/workspacestore.h"
#include "app/style/style.h"
#include "app/ui/uistore.h"

#include <QDir>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>

class QWidget;

namespace Kasumiba::Screenshots {

// Where the pictures go: each is saved under its name and the colour family's, as
// "notices-dark.png".
class Shots
{
public:
    explicit Shots(const QString &folder);

    void setFamily(Family family);
    Family family() const { return m_family; }
    // A time-of-day theme of the family, for what follows the workspace's theme.
    QString theme() const;

    void save(const QString &name, const QImage &image);
    const QStringList &failures() const { return m_failures; }
    int saved() const { return m_saved; }

private:
    QDir m_folder;
    Family m_family = Family::Light;
    QStringList m_failures;
    int m_saved = 0;
};

// A clock that stands still and timers that never fire: notices stay, no session is written.
class StillTime final : public Clock, public Scheduler
{
public:
    qint64 now() const override;
    Handle schedule(qint64 delayMs, std::function<void()> callback) override;
    void cancel(Handle) override {}

private:
    Handle m_last = 0;
};

// Files and session in memory. Dialogs answer "cancelled"; while held, dialogs and writes wait
// until released, so that a picture can show an operation under way.
class StillPlatform final : public Platform
{
public:
    StillPlatform();
    ~StillPlatform() override;

    void hold() { m_holding = true; }
    // Lets every waiting call go on, also those that the released ones start.
    void releaseAll();

    QString kind() const override;
    QCoro::Task<std::optional<QString>> pickSavePath(QString name, FileKind kind) override;
    QCoro::Task<std::optional<QString>> pickOpenPath(FileKind kind) override;
    QCoro::Task<Result<QString>> readFile(QString path) override;
    QCoro::Task<Result<void>> writeFile(QString path, QString text) override;
    QCoro::Task<Result<void>> writeBinaryFile(QString path, QByteArray bytes) override;
    QCoro::Task<Result<std::optional<QString>>> loadSession() override;
    QCoro::Task<Result<void>> saveSession(QString text) override;
    QCoro::Task<Result<bool>> powerSaver() override;
    bool samePath(const QString &a, const QString &b) const override;
    QString baseName(const QString &path) const override;

private:
    Deferred<bool> gate();

    bool m_holding = false;
    std::deque<Deferred<bool>> m_held;
    QMap<QString, QString> m_files;
    std::optional<QString> m_session;
};

// A restored workspace with one empty plot, as after start-up.
struct Workspace
{
    Workspace();

    StillTime time;
    StillPlatform platform;
    WorkspaceStore store{time, time};
    UiStore ui;
};

// Shows the window and makes it the active one, so that focus looks as it does for the user.
void showActive(QWidget &window);

// The scenes; each takes its pictures in the current family.
void shootBoard(Shots &shots);
void shootSample(Shots &shots);
void shootLanes(Shots &shots);
void shootFrame(Shots &shots);
void shootDialogs(Shots &shots);
void shootFileDialog(Shots &shots);
void shootNotices(Shots &shots);
void shootGallery(Shots &shots);
void shootTags(Shots &shots);
void shootPopovers(Shots &shots);
void shootFind(Shots &shots);
void shootAlreadyRunning(Shots &shots);
void shootTopBar(Shots &shots);
void shootTopBarMenus(Shots &shots);
void shootNavigation(Shots &shots);
void shootSky(Shots &shots);

} // namespace Kasumiba::Screenshots
