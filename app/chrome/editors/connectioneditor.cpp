/*
 * Builds the editing sheet for one connection of the active plot and keeps it in step with the
 * store. The handlers of the controls write to the store under the connection's id. A selector
 * gathers the connection and its two cards into one value, and that value is copied into the
 * widgets, so an edit travels from control to store and back to the sheet. A small label class
 * draws the two ends and the arrow, and cuts long card names only while painting.
 */
#include "app/chrome/editors/connectioneditor.h"

#include "app/chrome/editors/conntypesample.h"
#include "app/chrome/notices/deletenotices.h"
#include "app/style/button.h"
#include "app/style/fonts.h"
#include "app/style/labels.h"
#include "app/style/painting.h"
#include "app/style/segmented.h"
#include "app/style/style.h"
#include "app/style/switch.h"
#include "app/ui/uistore.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr double END_FONT_PX = 12;
constexpr int END_PAD_V = 3;
constexpr int END_PAD_H = 7;

const QString DIRECTED = u"directed"_s;
const QString UNDIRECTED = u"undirected"_s;

// An event number "12" and a title "Dawn" give "12 Dawn"; an empty title is replaced by
// CARD_EMPTY_TITLE. A null card gives an empty text, which leaves its plate blank.
QString endText(const CardRef &card)
{
    if (!card)
        return {};
    return card->eventNo + u' '
           + (card->title.isEmpty() ? CARD_EMPTY_TITLE.toString() : card->title);
}

} // namespace

ElidedLabel::ElidedLabel(ColorToken color, bool plate, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_plate(plate)
{
    setFont(uiFont(END_FONT_PX, 400));
    // Ignored lets the row size a plate without regard to its text, so a long title cannot widen
    // the sheet. The arrow stays at the width of its size hint.
    setSizePolicy(plate ? QSizePolicy::Ignored : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Colours are looked up at each paint, so a change of family needs a repaint and nothing else.
    connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
}

void ElidedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The width hint is measured from the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const
{
    // The height comes from the font size and line height, rounded up, plus 3 pixels above and
    // below. It does not depend on the text, so an empty end is as tall as a filled one.
    const int line = int(std::ceil(END_FONT_PX * BASE_LINE_HEIGHT));
    const int pad = m_plate ? END_PAD_H : 0;
    return {fontMetrics().horizontalAdvance(m_text) + 2 * pad, line + 2 * END_PAD_V};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A plate may shrink to its padding, 2 * 7 = 14 pixels, because its text can be cut. The arrow
    // may not go below its full text.
    return {m_plate ? 2 * END_PAD_H : sizeHint().width(), sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_plate)
        p.fillPath(roundedRect(QRectF(rect()), 6), Style::color(ColorToken::BgCardInner));
    const int pad = m_plate ? END_PAD_H : 0;
    const QRect box = rect().adjusted(pad, 0, -pad, 0);
    p.setPen(Style::color(m_color));
    p.setFont(font());
    // The text is cut against the width the label has now, while m_text stays whole. A wider label
    // therefore shows more again, and text() and the accessible name are never shortened.
    p.drawText(box, Qt::AlignVCenter | (m_plate ? Qt::AlignLeft : Qt::AlignHCenter),
               fontMetrics().elidedText(m_text, Qt::ElideRight, box.width()));
}

ConnectionEditor::ConnectionEditor(WorkspaceStore &store, UiStore &ui,
                                   const PopoverRequest &request, QWidget *parent)
    : PopoverSheet(parent)
    , m_store(store)
    , m_ui(ui)
    , m_connId(request.connId)
{
    setObjectName(u"conn-editor"_s);
    PopSection *settings = addSection();

    auto *ends = new QWidget(settings);
    ends->setObjectName(u"conn-ends"_s);
    auto *endsRow = new QHBoxLayout(ends);
    endsRow->setContentsMargins(0, 0, 0, 0);
    endsRow->setSpacing(6);
    m_from = new ElidedLabel(ColorToken::TextSub, true, ends);
    m_from->setObjectName(u"conn-end"_s);
    m_arrow = new ElidedLabel(ColorToken::TextMuted, false, ends);
    m_arrow->setObjectName(u"conn-arrow"_s);
    m_to = new ElidedLabel(ColorToken::TextSub, true, ends);
    m_to->setObjectName(u"conn-end"_s);
    endsRow->addWidget(m_from, 1);
    endsRow->addWidget(m_arrow, 0);
    endsRow->addWidget(m_to, 1);
    settings->column()->addWidget(ends);

    settings->column()->addWidget(new FieldLabel(u"線の意味"_s, settings));
    QList<SegmentedControl::Segment> types;
    // Relies on the connection types being numbered 0 to 3. Each segment's key is the type's name,
    // which the activated handler below turns back into a type.
    for (int i = 0; i < 4; ++i) {
        const auto type = ConnectionType(i);
        const QString label = connectionTypeLabel(type).toString();
        SegmentedControl::Segment segment{connectionTypeName(type).toString(), label};
        segment.accessibleName = label;
        // The type is captured by value, since the drawing function is called long after this loop
        // has ended.
        segment.drawing = {CONN_TYPE_SAMPLE_SIZE, [type](QPainter &p, const QRectF &box) {
                               paintConnTypeSample(p, box, type);
                           }};
        types << segment;
    }
    m_type = new SegmentedControl(SegmentedControl::Variant::Four, types, settings);
    m_type->setAccessibleName(u"線の意味"_s);
    settings->column()->addWidget(m_type);

    auto *row = new QWidget(settings);
    row->setObjectName(u"row-2"_s);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 0);
    rowLayout->setSpacing(10);
    m_direction = new SegmentedControl(SegmentedControl::Variant::Two,
                                       {{DIRECTED, u"方向あり"_s, {}, {}, u"方向あり"_s},
                                        {UNDIRECTED, u"方向なし"_s, {}, {}, u"方向なし"_s}},
                                       row);
    m_direction->setAccessibleName(u"向き"_s);
    m_disabled = new Switch(u"無効"_s, row);
    m_disabled->setAccessibleName(u"無効"_s);
    rowLayout->addWidget(m_direction);
    rowLayout->addStretch(1);
    rowLayout->addWidget(m_disabled);
    settings->column()->addWidget(row);

    PopActions *actions = addActions();
    m_reverse = new Button(u"方向を反転"_s, Button::Look::Ghost, actions);
    m_reverse->setLineIcon(Icon::Swap);
    m_reverse->setIconPixelSize(16);
    m_reverse->setToolTip(u"方向を反転"_s);
    m_reverse->setAccessibleName(u"方向を反転"_s);
    actions->addStart(m_reverse);
    m_delete = new Button(u"削除"_s, Button::Look::Danger, actions);
    m_delete->setLineIcon(Icon::Trash);
    m_delete->setIconPixelSize(16);
    m_delete->setAccessibleName(u"削除"_s);
    actions->addEnd(m_delete);

    connect(m_type, &SegmentedControl::activated, this, [this](const QString &key) {
        ConnectionChanges changes;
        changes.type = connectionTypeFromName(key);
        // A key that names no type leaves the change empty, and then nothing is written.
        if (changes.type)
            m_store.updateConnection(m_connId, changes);
    });
    connect(m_direction, &SegmentedControl::activated, this, [this](const QString &key) {
        ConnectionChanges changes;
        changes.directed = key == DIRECTED;
        m_store.updateConnection(m_connId, changes);
    });
    // Listens to clicked, which setChecked() does not emit, so display() can set the switch
    // without writing back to the store.
    connect(m_disabled, &QAbstractButton::clicked, this, [this](bool on) {
        ConnectionChanges changes;
        changes.disabled = on;
        m_store.updateConnection(m_connId, changes);
    });
    connect(m_reverse, &QAbstractButton::clicked, this,
            [this] { m_store.reverseConnection(m_connId); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        m_store.deleteConnection(m_connId);
        m_ui.closePopover();
        m_store.notify(NoticeTone::Info, CONNECTION_DELETED_NOTICE);
    });

    // The selecting function keeps its own copy of the id and so needs nothing from the editor.
    const QString id = m_connId;
    m_shown = std::make_unique<Selector<Shown, WorkspaceStore>>(
        m_store,
        [id](const WorkspaceState &s) {
            Shown shown;
            const TabRef tab = s.active();
            if (!tab || !tab->doc)
                return shown;
            shown.conn = tab->doc->connections.find(id);
            // The cards belong to the selected value so that a renamed or renumbered card
            // refreshes its end. They are looked up by the ids the connection holds, hence only
            // once it is found.
            if (shown.conn) {
                shown.from = tab->doc->cards.find(shown.conn->from);
                shown.to = tab->doc->cards.find(shown.conn->to);
            }
            return shown;
        },
        [this](const Shown &shown) { display(shown); });
    // Fills the widgets with the starting value; this must come after they have all been created.
    display(m_shown->value());
}

ConnectionEditor::~ConnectionEditor() = default;

void ConnectionEditor::display(const Shown &shown)
{
    // Once the connection is deleted, or no plot is active, the sheet keeps what it last showed.
    if (!shown.conn)
        return;
    const Connection &c = *shown.conn;
    m_from->setText(endText(shown.from));
    m_to->setText(endText(shown.to));
    m_arrow->setText(c.directed ? u"→"_s : u"—"_s);
    m_type->setCurrentKey(connectionTypeName(c.type).toString());
    m_direction->setCurrentKey(c.directed ? DIRECTED : UNDIRECTED);
    m_disabled->setChecked(c.disabled);
    // An undirected connection has no direction to turn round, so its button is greyed out.
    m_reverse->setEnabled(c.directed);
}

} // namespace Kasumiba
