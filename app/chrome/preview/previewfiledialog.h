#pragma once

#include "app/chrome/dialogs/modal.h"
#include "app/platform/previewfiles.h"
#include "app/style/control.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPointer>

#include <optional>

class QScrollArea;

namespace Kasumiba {

class Button;
class TextField;
class TextLabel;

// One stored file in the preview's file dialog (fd-item): the file icon, its name cut with an
// ellipsis and the time it was last written.
class PreviewFileItem : public StyledControl<QAbstractButton>
{
    Q_OBJECT

public:
    PreviewFileItem(const PreviewFileEntry &entry, QWidget *parent = nullptr);

    const PreviewFileEntry &entry() const { return m_entry; }
    QString timeText() const { return m_time; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void doubleClicked();

protected:
    qreal focusRadius() const override { return 7; }
    void focusInEvent(QFocusEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    PreviewFileEntry m_entry;
    QString m_time;
};

// The file dialog of the preview, drawn in the window since the preview has no native one. It
// is always part of the frame and registers itself with the preview platform, whose save and
// open requests it answers; on the desktop nothing ever asks it anything. It serves one request
// at a time: a new one replaces the pending one, which is answered as cancelled.
class PreviewFileDialog : public Modal, public PreviewFilePicker
{
    Q_OBJECT

public:
    static const QString HEADING_SAVE;
    static const QString HEADING_SAVE_BACKUP;
    static const QString HEADING_OPEN;
    static const QString HEADING_OPEN_BACKUP;
    static const QString FOLDER_HINT;
    static const QString EMPTY;
    static const QString NAME_LABEL;
    static const QString CANCEL;
    static const QString SAVE;
    static constexpr int WIDTH = 560;

    static QString headingFor(const PreviewFileRequest &request);
    // The name a save request ends with: the field's text trimmed, with the kind's extension
    // added unless it is there in any letter case; none for an empty text.
    static std::optional<QString> finalNameFor(const QString &text, FileKind kind);
    // A file's time as the Japanese locale writes a date and time: 2026/1/5 9:05:03.
    static QString timeText(qint64 msSinceEpoch);

    // Registers with the registered platform when that is the preview's.
    explicit PreviewFileDialog(QWidget *parent);
    // Registers with the given files, or with none.
    PreviewFileDialog(PreviewFiles *files, QWidget *parent);
    // A request still pending is answered as cancelled.
    ~PreviewFileDialog() override;

    void request(const PreviewFileRequest &request, Answer answer) override;

    bool isPending() const { return bool(m_answer); }
    std::optional<QString> finalName() const;

    TextField *nameField() const { return m_name; }
    Button *cancelButton() const { return m_cancel; }
    Button *saveButton() const { return m_save; }
    QList<PreviewFileItem *> items() const;
    QWidget *fileList() const { return m_list; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fill();
    void syncSaveButton();
    void itemClicked(const PreviewFileEntry &entry);
    void answer(std::optional<QString> path);
    // Keeps the rest of a double click whose first click closed the dialog from reaching
    // what lay beneath it.
    void swallowRestOfClick();

    PreviewFiles *m_platform = nullptr;
    std::optional<PreviewFileRequest> m_request;
    Answer m_answer;
    QWidget *m_folderRow;
    QWidget *m_list;
    QScrollArea *m_scroll;
    QWidget *m_nameRow;
    TextField *m_name;
    Button *m_cancel;
    Button *m_save;
    QElapsedTimer m_sinceClick;
    bool m_swallowing = false;
};

} // namespace Kasumiba
