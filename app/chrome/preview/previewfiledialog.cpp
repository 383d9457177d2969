/*
 * Shows the preview's own file dialog and hands the chosen path, or nothing on cancel, to a
 * callback. request() stores the request and its callback, fill() builds the list and the name row
 * for it, and the buttons, the items, Return and Escape all end in answer(), which clears that
 * state, hides the dialog and then calls back. The dialog is reused from one request to the next,
 * so fill() must reset whatever the last one left. After a click that opens a file, an
 * application-wide event filter takes the rest of a possible double click.
 */
#include "app/chrome/preview/previewfiledialog.h"

#include "app/model/plottext.h"
#include "app/style/accessibility.h"
#include "app/style/button.h"
#include "app/style/fonts.h"
#include "app/style/labels.h"
#include "app/style/lineicon.h"
#include "app/style/painting.h"
#include "app/style/style.h"
#include "app/style/textfield.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyleHints>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr int ICON_PX = 16;
constexpr int FOLDER_GAP = 6;
constexpr int FOLDER_HINT_GAP = 4;
constexpr int FOLDER_ABOVE = 6;
constexpr int FOLDER_BELOW = 8;
constexpr double FOLDER_TEXT_PX = 13;
constexpr int LIST_HEIGHT = 200;
constexpr int LIST_PADDING = 4;
constexpr qreal LIST_RADIUS = 10;
constexpr int EMPTY_PADDING = 20;
constexpr double EMPTY_TEXT_PX = 13;
constexpr int ITEM_HEIGHT = 34;
constexpr int ITEM_SIDE_PADDING = 8;
constexpr qreal ITEM_RADIUS = 7;
constexpr int ITEM_GAP = 8;
constexpr double TIME_PX = 12;
constexpr int NAME_ROW_ABOVE = 12;
constexpr int NAME_ROW_GAP = 10;
constexpr double NAME_LABEL_PX = 13;

// A line icon at 16 pixels, in a token colour.
class IconMark : public QWidget
{
public:
    IconMark(Icon icon, ColorToken color, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
        , m_color(color)
    {
        setFixedSize(ICON_PX, ICON_PX);
        // The colour is looked up at paint time, so a repaint is all that a change of style family
        // needs.
        connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        LineIcon::paint(p, QRectF(rect()), m_icon, Style::color(this, m_color), ICON_PX);
    }

private:
    Icon m_icon;
    ColorToken m_color;
};

// The box of the file list (fd-list): border, corners and the inner background; the scrolling
// part lies inside its border.
class FileListBox : public QWidget
{
public:
    explicit FileListBox(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"fd-list"_s);
        setFixedHeight(LIST_HEIGHT);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
    }

    // The width is nominal, as the size policy lets the box take whatever the panel offers; the
    // height is fixed.
    QSize sizeHint() const override { return {200, LIST_HEIGHT}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The mask is the box less its 1-pixel border on each side, in the scroll area's own
        // coordinates: a box of 400 by 200 gives 398 by 198 with corners of radius 9 instead of
        // 10. It depends on the size and is therefore made anew on every resize.
        QWidget::resizeEvent(event);
        // The scroll bar keeps inside the rounded corners.
        for (QWidget *child : findChildren<QScrollArea *>(Qt::FindDirectChildrenOnly)) {
            QPainterPath inner;
            inner.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size()) - QSizeF(2, 2)),
                                 LIST_RADIUS - 1, LIST_RADIUS - 1);
            child->setMask(QRegion(inner.toFillPolygon().toPolygon()));
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        p.fillPath(roundedRect(box, LIST_RADIUS), Style::color(this, ColorToken::BgCardInner));
        p.setPen(QPen(Style::color(this, ColorToken::BorderDefault), 1));
        p.setBrush(Qt::NoBrush);
        // A 1-pixel pen is centred on its path. Half a pixel inwards, the stroke fills the
        // outermost pixel ring exactly; on the edge itself half of it would be cut off and the
        // rest blurred. The radius shrinks by the same half pixel.
        p.drawPath(roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), LIST_RADIUS - 0.5));
    }
};

// Returns the nearest scroll area above the widget, not counting the widget itself, or null when
// there is none.
QScrollArea *ancestorScrollArea(QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w))
            return area;
    }
    return nullptr;
}

} // namespace

PreviewFileItem::PreviewFileItem(const PreviewFileEntry &entry, QWidget *parent)
    : StyledControl(parent)
    , m_entry(entry)
    , m_time(PreviewFileDialog::timeText(entry.modified))
{
    setObjectName(u"fd-item"_s);
    setText(entry.name);
    setAccessibleName(entry.name);
    // The time is painted by hand and is not part of the button's text, so assistive tools learn
    // of it through the description.
    setAccessibleDescription(m_time);
    setFont(uiFont(BASE_FONT_PX, 400));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PreviewFileItem::sizeHint() const
{
    return {200, ITEM_HEIGHT};
}

// A minimum width of 0 lets the list squeeze an item below its hint. The list has no horizontal
// scroll bar, so a long name must be elided in paintEvent() and not widen the content.
QSize PreviewFileItem::minimumSizeHint() const
{
    return {0, ITEM_HEIGHT};
}

void PreviewFileItem::focusInEvent(QFocusEvent *event)
{
    // Tab may reach an item scrolled out of the list's view.
    if (QScrollArea *area = ancestorScrollArea(this))
        area->ensureWidgetVisible(this, 0, 0);
    StyledControl::focusInEvent(event);
}

void PreviewFileItem::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Not a second press: the first one has clicked already, and this one means the file.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Not passed on to the base class: Qt's default turns a double click into another press, and
    // its release would emit clicked() a second time.
    event->accept();
    Q_EMIT doubleClicked();
}

void PreviewFileItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (isHovered() || hasFocus())
        p.fillPath(roundedRect(box, ITEM_RADIUS), Style::color(this, ColorToken::BgSelected));

    const QColor textColor = Style::color(this, ColorToken::TextMain);
    qreal x = ITEM_SIDE_PADDING;
    LineIcon::paint(p, QRectF(x, (box.height() - ICON_PX) / 2, ICON_PX, ICON_PX), Icon::File,
                    textColor, ICON_PX);
    x += ICON_PX + ITEM_GAP;

    // The time is measured first and set against the right edge, and the name gets what is left.
    // In an item 400 wide with a time of 110, the icon takes 8 to 24, the name starts at 32, the
    // time at 282, and the name may be 242 wide.
    const QFont timeFont = uiFont(TIME_PX, 400);
    const QFontMetricsF timeMetrics(timeFont);
    const qreal timeWidth = std::ceil(timeMetrics.horizontalAdvance(m_time));
    const qreal timeLeft = box.width() - ITEM_SIDE_PADDING - timeWidth;
    p.setFont(timeFont);
    p.setPen(Style::color(this, ColorToken::TextMuted));
    // One pixel more than measured leaves room for rounding, so that the last digit is not
    // clipped.
    p.drawText(QRectF(timeLeft, 0, timeWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_time);

    // In a very narrow item the time and the gaps can use up everything; the name's width then
    // stops at 0 instead of turning negative.
    const qreal nameWidth = std::max<qreal>(0, timeLeft - ITEM_GAP - x);
    const QFontMetricsF nameMetrics(font());
    p.setFont(font());
    p.setPen(textColor);
    p.drawText(QRectF(x, 0, nameWidth, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               nameMetrics.elidedText(m_entry.name, Qt::ElideRight, nameWidth));
}

const QString PreviewFileDialog::HEADING_SAVE = u"名前を付けて保存"_s;
const QString PreviewFileDialog::HEADING_SAVE_BACKUP = u"バックアップを書き出す"_s;
const QString PreviewFileDialog::HEADING_OPEN = u"プロットを開く"_s;
const QString PreviewFileDialog::HEADING_OPEN_BACKUP = u"バックアップを読み込む"_s;
const QString PreviewFileDialog::FOLDER_HINT = u"（プレビューではブラウザ内に保存されます）"_s;
const QString PreviewFileDialog::EMPTY = u"ファイルはまだありません"_s;
const QString PreviewFileDialog::NAME_LABEL = u"ファイル名"_s;
const QString PreviewFileDialog::CANCEL = u"キャンセル"_s;
const QString PreviewFileDialog::SAVE = u"保存"_s;

QString PreviewFileDialog::headingFor(const PreviewFileRequest &request)
{
    const bool backup = request.fileKind == FileKind::Backup;
    if (request.kind == PreviewFileRequest::Kind::Save)
        return backup ? HEADING_SAVE_BACKUP : HEADING_SAVE;
    return backup ? HEADING_OPEN_BACKUP : HEADING_OPEN;
}

// Returns nothing for a blank name, which is what keeps Save disabled. A name that already ends in
// the extension, in upper or lower case, keeps its spelling; the extension is appended to others.
// The name alone is lower-cased for the comparison, so fileExtension() has to be in lower case.
std::optional<QString> PreviewFileDialog::finalNameFor(const QString &text, FileKind kind)
{
    const QString name = trimText(text);
    if (name.isEmpty())
        return std::nullopt;
    const QStringView extension = fileExtension(kind);
    if (name.toLower().endsWith(extension))
        return name;
    return name + extension;
}

QString PreviewFileDialog::timeText(qint64 msSinceEpoch)
{
    // Local time with no leading zero in month, day and hour but two digits for minutes and
    // seconds, such as 9:07:02.
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch)
        .toLocalTime()
        .toString(u"yyyy/M/d H:mm:ss"_s);
}

PreviewFileDialog::PreviewFileDialog(QWidget *parent)
    : PreviewFileDialog(registeredPreviewFiles(), parent)
{}

// m_scroll is created as a child of m_list, so m_list has to be declared before it in the class:
// members are initialised in the order of declaration, not in the order written here. files may be
// null; the list then stays empty and nothing is registered.
PreviewFileDialog::PreviewFileDialog(PreviewFiles *files, QWidget *parent)
    : Modal(parent)
    , m_platform(files)
    , m_folderRow(new QWidget)
    , m_list(new FileListBox(nullptr))
    , m_scroll(new QScrollArea(m_list))
    , m_nameRow(new QWidget)
    , m_name(new TextField)
{
    setPanelWidth(WIDTH);
    panel()->setProperty("styleClass", u"modal file-dialog"_s);

    m_folderRow->setObjectName(u"fd-folder"_s);
    auto *folder = new QHBoxLayout(m_folderRow);
    folder->setContentsMargins(0, 0, 0, 0);
    folder->setSpacing(0);
    folder->addWidget(new IconMark(Icon::Folder, ColorToken::TextSub, m_folderRow));
    folder->addSpacing(FOLDER_GAP);
    folder->addWidget(new TextLabel(PREVIEW_FOLDER.toString(), FOLDER_TEXT_PX, 400,
                                    ColorToken::TextSub, BASE_LINE_HEIGHT, m_folderRow));
    // The hint has a margin of its own on top of the row's gap, 6 + 4 = 10 pixels in all.
    folder->addSpacing(FOLDER_GAP + FOLDER_HINT_GAP);
    auto *hint = new Hint(FOLDER_HINT, m_folderRow);
    hint->setWordWrap(false);
    folder->addWidget(hint);
    folder->addStretch(1);
    panel()->addBlock(m_folderRow, FOLDER_ABOVE, FOLDER_BELOW);

    // The scrolling part fills the box inside its 1-pixel border.
    auto *inside = new QVBoxLayout(m_list);
    inside->setContentsMargins(1, 1, 1, 1);
    inside->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the scroll area out of the Tab order, so that Tab goes straight to the items, which
    // scroll themselves into view.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Lets the background that FileListBox paints show through.
    m_scroll->viewport()->setAutoFillBackground(false);
    panel()->addBlock(m_list, 0, 0);

    m_nameRow->setObjectName(u"fd-name-row"_s);
    auto *nameRow = new QHBoxLayout(m_nameRow);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(NAME_ROW_GAP);
    nameRow->addWidget(new TextLabel(NAME_LABEL, NAME_LABEL_PX, 400, ColorToken::TextSub,
                                     BASE_LINE_HEIGHT, m_nameRow));
    nameRow->addWidget(m_name, 1);
    m_name->setAccessibleName(NAME_LABEL);
    panel()->addBlock(m_nameRow, NAME_ROW_ABOVE, 0);

    m_cancel = panel()->addAction(CANCEL, Button::Look::Ghost);
    m_save = panel()->addAction(SAVE, Button::Look::Primary);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { answer(std::nullopt); });
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<QString> name = finalName())
            answer(PREVIEW_FOLDER + *name);
    });
    connect(m_name, &QLineEdit::textChanged, this, &PreviewFileDialog::syncSaveButton);
    // Return reaches this even while the Save button is disabled, so the name has to be checked
    // here too; with a blank one nothing happens.
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (const std::optional<QString> name = finalName())
            answer(PREVIEW_FOLDER + *name);
    });
    // Escape counts as Cancel, but only while a request is open.
    connect(this, &Modal::escapePressed, this, [this] {
        if (isPending())
            answer(std::nullopt);
    });

    if (m_platform)
        m_platform->setDialog(this);
}

PreviewFileDialog::~PreviewFileDialog()
{
    if (m_swallowing)
        qApp->removeEventFilter(this);
    // Another dialog may have registered itself since; its registration must stay.
    if (m_platform && m_platform->dialog() == this)
        m_platform->setDialog(nullptr);
    // Whoever waits for the answer must not wait for ever.
    if (Answer pending = std::exchange(m_answer, {}))
        pending(std::nullopt);
}

// The one place that decides whether there is a name to save under: the state of the Save button,
// a click on it and Return all go through it. It gives nothing for an open request, or once
// answer() has cleared the request.
std::optional<QString> PreviewFileDialog::finalName() const
{
    if (!m_request || m_request->kind != PreviewFileRequest::Kind::Save)
        return std::nullopt;
    return finalNameFor(m_name->text(), m_request->fileKind);
}

QList<PreviewFileItem *> PreviewFileDialog::items() const
{
    // The scroll area has no content before the first request. Later this looks at the current
    // list alone, as fill() takes the previous one out before it is deleted.
    if (!m_scroll->widget())
        return {};
    return m_scroll->widget()->findChildren<PreviewFileItem *>();
}

void PreviewFileDialog::request(const PreviewFileRequest &request, Answer answer)
{
    // The new callback and request are in place, and the dialog filled, before the old callback
    // runs. Should that callback make a request in turn, it replaces this one in the ordinary way.
    Answer replaced = std::exchange(m_answer, std::move(answer));
    m_request = request;
    fill();
    // The request it replaces ends as if cancelled, so that nothing waits on it for ever.
    if (replaced)
        replaced(std::nullopt);
}

void PreviewFileDialog::fill()
{
    // Refers into m_request, which has to be set on entry and must not be reset while the
    // reference is in use.
    const PreviewFileRequest &request = *m_request;
    const bool save = request.kind == PreviewFileRequest::Kind::Save;
    setHeading(headingFor(request));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(LIST_PADDING, LIST_PADDING, LIST_PADDING, LIST_PADDING);
    column->setSpacing(0);
    const QStringView extension = fileExtension(request.fileKind);
    const std::vector<PreviewFileEntry> files
        = m_platform ? m_platform->listFiles() : std::vector<PreviewFileEntry>{};
    bool any = false;
    for (const PreviewFileEntry &entry : files) {
        // Files of the other kind are not listed; the extension is compared without regard to case
        // in the file name.
        if (!entry.name.toLower().endsWith(extension))
            continue;
        any = true;
        auto *item = new PreviewFileItem(entry, content);
        // The entry is captured by value, since the list of files is gone by the time of a click.
        connect(item, &QAbstractButton::clicked, this, [this, entry] { itemClicked(entry); });
        // Matters mostly for saving, where the first click only fills in the name and the double
        // click takes the file's path at once. For opening, the first click has answered already,
        // and isPending() keeps the request from being answered twice.
        connect(item, &PreviewFileItem::doubleClicked, this, [this, path = entry.path] {
            if (isPending())
                answer(path);
        });
        column->addWidget(item);
    }
    if (!any) {
        auto *empty = new TextLabel(EMPTY, EMPTY_TEXT_PX, 400, ColorToken::TextMuted,
                                    BASE_LINE_HEIGHT, content);
        empty->setObjectName(u"fd-empty"_s);
        auto *line = new QHBoxLayout;
        line->setContentsMargins(EMPTY_PADDING, EMPTY_PADDING, EMPTY_PADDING, EMPTY_PADDING);
        line->addStretch(1);
        line->addWidget(empty);
        line->addStretch(1);
        column->addLayout(line);
    }
    // Takes up the spare height, so that a short list stays at the top of the box.
    column->addStretch(1);
    m_nameRow->setVisible(save);
    m_save->setVisible(save);
    m_name->setText(save ? request.suggestedName : QString());
    // setText() emits textChanged() only when the text differs. If the same name is suggested
    // again, or the kind of request has changed, the button would otherwise keep its earlier
    // state.
    syncSaveButton();
    panel()->placeContent();
    relayout();
    show();
    // The old list goes with its items, also the one whose click made this request. The new
    // one comes in once the list has its size, which decides the scroll bar.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(content);
    // The scroll area fills what it is given with the window colour; the list has its own.
    content->setAutoFillBackground(false);
    // Saving starts with the name, so its field gets the focus. For opening, that field is hidden
    // and the panel takes the focus instead.
    if (save)
        m_name->setFocus(Qt::OtherFocusReason);
    else
        panel()->setFocus(Qt::OtherFocusReason);
}

void PreviewFileDialog::syncSaveButton()
{
    m_save->setEnabled(finalName().has_value());
}

void PreviewFileDialog::itemClicked(const PreviewFileEntry &entry)
{
    if (!isPending())
        return;
    // When saving, a click on a file only proposes its name; the dialog stays open for the user to
    // edit or confirm it.
    if (m_request->kind == PreviewFileRequest::Kind::Save) {
        m_name->setText(entry.name);
        return;
    }
    // Answering hides the dialog, so the second press of a double click would go to whatever lies
    // beneath it. The filter is set up after the callback has run, and steps aside if that
    // callback has brought the dialog up again.
    answer(entry.path);
    swallowRestOfClick();
}

void PreviewFileDialog::answer(std::optional<QString> path)
{
    // The order matters. The state is cleared and the dialog hidden before the callback runs, so
    // the callback may call request() at once: the new request is then neither wiped by the reset
    // nor hidden again. Taking the callback out first also means that it is called once at most.
    Answer pending = std::exchange(m_answer, {});
    m_request.reset();
    hide();
    if (pending)
        pending(std::move(path));
}

void PreviewFileDialog::swallowRestOfClick()
{
    // The time starts over with each such click, while the flag keeps the filter from being
    // installed again. The filter sits on the application because the next press can go to any
    // widget.
    m_sinceClick.start();
    if (!m_swallowing) {
        m_swallowing = true;
        qApp->installEventFilter(this);
    }
}

bool PreviewFileDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_swallowing)
        return Modal::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    // An event delivered to a QWindow gives null here and passes through; it is caught when it
    // comes round again for the widget underneath.
    auto *widget = qobject_cast<QWidget *>(watched);
    // The window system's events reach the window first, and the widgets after.
    if (widget && (press || type == QEvent::MouseButtonRelease)) {
        const bool late
            = m_sinceClick.elapsed() > QGuiApplication::styleHints()->mouseDoubleClickInterval();
        // Three cases end the wait without taking the event: the double-click interval is over,
        // the dialog is open again for another request, or the event belongs to a different
        // window. With an interval of 400 ms, a press after 150 ms is taken, while one after 900
        // ms goes through as a click of its own.
        if (late || isVisible() || widget->window() != window()) {
            m_swallowing = false;
            qApp->removeEventFilter(this);
            return Modal::eventFilter(watched, event);
        }
        // The second click of the double click, which would land on the board.
        if (type == QEvent::MouseButtonRelease) {
            m_swallowing = false;
            qApp->removeEventFilter(this);
        }
        // After a press the filter stays on, so that the release belonging to it is taken too and
        // no widget gets a release without its press.
        return true;
    }
    return Modal::eventFilter(watched, event);
}

void PreviewFileDialog::keyPressEvent(QKeyEvent *event)
{
    // Keys that nothing inside the dialog took are no board keys while it is open.
    event->accept();
}

} // namespace Kasumiba
