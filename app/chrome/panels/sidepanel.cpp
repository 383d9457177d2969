/*
 * Builds a fixed-width column inside a floating panel: a heading row, a one-pixel rule, and a
 * scroll area that takes the height left over. Callers put entries into the list layout, and the
 * first added action creates a row of its own above the scroll area. The close button and plain
 * Escape both end in closeRequested, so hiding or deleting the panel is up to whoever listens.
 */
#include "app/chrome/panels/sidepanel.h"

#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/style/style.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr qreal PANEL_RADIUS = 14;
constexpr int PADDING = 14;
constexpr int LIST_GAP = 2;

// The line under the heading.
class Rule : public QWidget
{
public:
    explicit Rule(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Style::color(ColorToken::BorderDefault));
    }
};

} // namespace

SidePanel::SidePanel(const QString &heading, QWidget *parent)
    : FloatingPanel(PANEL_RADIUS, Content::None, parent)
    , m_heading(new TextLabel(heading, 14, 700, ColorToken::TextMain, 1.4, this))
    , m_close(new Button(SIDE_PANEL_CLOSE.toString(), Button::Look::Ghost, this))
    , m_scroll(new QScrollArea(this))
    , m_list(new QWidget)
    , m_listLayout(new QVBoxLayout(m_list))
{
    setProperty("sidePanel", true);
    setFixedWidth(SIDE_PANEL_WIDTH);
    m_heading->setWordWrap(true);
    m_heading->setObjectName(u"panel-heading"_s);
    m_close->setLineIcon(Icon::Close);
    m_close->setIconPixelSize(14);
    m_close->setAccessibleName(SIDE_PANEL_CLOSE.toString());
    m_close->setToolTip(u"閉じる (Esc)"_s);
    connect(m_close, &QAbstractButton::clicked, this, &SidePanel::closeRequested);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, PADDING - 4, 0, 0);
    column->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(PADDING, 0, PADDING - 6, 8);
    head->setSpacing(8);
    head->addWidget(m_heading, 1, Qt::AlignVCenter);
    // Aligned to the top so that the button stays level with the first line when a long heading
    // wraps.
    head->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(new Rule(this));

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_listLayout->setContentsMargins(6, 6, 6, 10);
    m_listLayout->setSpacing(LIST_GAP);
    // Keeps a short list at the top of the view. Entries go in before this stretch; one appended
    // after it would sink to the bottom.
    m_listLayout->addStretch(1);
    // Takes ownership of m_list, which has no parent until now. It also turns the widget's
    // background fill on, so turning that off has to come afterwards.
    m_scroll->setWidget(m_list);
    // The panel's own background shows through; the scroll area would fill it in.
    m_list->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
}

QString SidePanel::heading() const
{
    return m_heading->text();
}

void SidePanel::setHeading(const QString &heading)
{
    if (m_heading->text() != heading)
        m_heading->setText(heading);
}

void SidePanel::addAction(QWidget *action)
{
    if (!m_actions) {
        m_actions = new QWidget(this);
        m_actions->setObjectName(u"panel-actions"_s);
        auto *row = new QHBoxLayout(m_actions);
        row->setContentsMargins(PADDING - 4, 6, PADDING - 4, 6);
        row->setSpacing(8);
        row->addStretch(1);
        // The constructor leaves the heading row at 0, the rule at 1 and the scroll area at 2;
        // inserting at 2 and 3 moves the scroll area to 4. Another item added above it there would
        // shift these indices.
        auto *column = static_cast<QVBoxLayout *>(layout());
        // Under the heading's rule, above the list.
        column->insertWidget(2, m_actions);
        column->insertWidget(3, new Rule(this));
    }
    auto *row = static_cast<QHBoxLayout *>(m_actions->layout());
    // The last item is the stretch, so actions stay left of it in call order: the first goes in at
    // 0, the second at 1.
    row->insertWidget(row->count() - 1, action);
}

void SidePanel::keyPressEvent(QKeyEvent *event)
{
    // Escape with a modifier held is left to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Q_EMIT closeRequested();
        return;
    }
    FloatingPanel::keyPressEvent(event);
}

} // namespace Kasumiba
