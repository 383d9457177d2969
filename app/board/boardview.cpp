#include "app/board/boardview.h"

#include "app/style/style.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QWheelEvent>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// Each dot is centred this far right of and below its cell's corner, in pixels.
constexpr double DOT_OFFSET = 1;
constexpr double DOT_SOLID_RADIUS = 1.1;
constexpr double DOT_OUTER_RADIUS = 1.3;

// Qt reports either exact pixels (touchpads that have them) or wheel angles in eighths of a
// degree, 120 to a notch. A notch scrolls the system's number of lines (3 unless the user set
// otherwise), which the board then reads at 16 pixels a line. Qt's deltas are positive for
// scrolling up and left, the board's for down and right, hence the signs.
WheelTurn wheelTurnOf(const QWheelEvent &event)
{
    WheelTurn turn;
    if (!event.pixelDelta().isNull()) {
        turn.delta = -QPointF(event.pixelDelta());
        turn.unit = WheelTurn::Unit::Pixels;
    } else {
        const double lines = QGuiApplication::styleHints()->wheelScrollLines();
        turn.delta = -QPointF(event.angleDelta()) / 120.0 * lines;
        turn.unit = WheelTurn::Unit::Lines;
    }
    turn.ctrl = event.modifiers() & Qt::ControlModifier;
    turn.meta = event.modifiers() & Qt::MetaModifier;
    turn.shift = event.modifiers() & Qt::ShiftModifier;
    turn.pointer = event.position();
    return turn;
}

// The dots, each one evaluated at the pixel centres around it so that they stay crisp and keep
// their size at every zoom; `dpr` device pixels make one canvas pixel.
void paintDots(QImage &image, const ViewState &view, qreal dpr, const QColor &color)
{
    const double cell = GRID_SPACING * view.zoom * dpr;
    const double solid = DOT_SOLID_RADIUS * dpr;
    const double outer = DOT_OUTER_RADIUS * dpr;
    const double originX = (view.x + DOT_OFFSET) * dpr;
    const double originY = (view.y + DOT_OFFSET) * dpr;
    const int width = image.width();
    const int height = image.height();
    const double alpha = color.alphaF();

    const auto firstIndex = [&](double origin) {
        return std::ceil((-outer - origin) / cell);
    };
    const auto lastIndex = [&](double origin, int extent) {
        return std::floor((extent + outer - origin) / cell);
    };
    const double i0 = firstIndex(originX), i1 = lastIndex(originX, width);
    const double j0 = firstIndex(originY), j1 = lastIndex(originY, height);
    for (double j = j0; j <= j1; ++j) {
        const double cy = originY + j * cell;
        const int py0 = std::max(0, int(std::floor(cy - outer)));
        const int py1 = std::min(height - 1, int(std::ceil(cy + outer)));
        for (int py = py0; py <= py1; ++py) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const double dy = py + 0.5 - cy;
            for (double i = i0; i <= i1; ++i) {
                const double cx = originX + i * cell;
                const int px0 = std::max(0, int(std::floor(cx - outer)));
                const int px1 = std::min(width - 1, int(std::ceil(cx + outer)));
                for (int px = px0; px <= px1; ++px) {
                    const double dx = px + 0.5 - cx;
                    const double d = std::sqrt(dx * dx + dy * dy);
                    if (d >= outer)
                        continue;
                    const double t = d <= solid ? 1.0 : (outer - d) / (outer - solid);
                    const int a = int(std::lround(255 * alpha * t));
                    line[px] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
                }
            }
        }
    }
}

} // namespace

QRect BoardView::canvasRectInStage(const QRect &stage)
{
    return stage.adjusted(STAGE_INSET_SIDES, STAGE_INSET_TOP, -STAGE_INSET_SIDES,
                          -STAGE_INSET_SIDES);
}

BoardView::BoardView(WorkspaceStore &store, UiStore &ui, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_ui(ui)
    , m_view(
          store, [](const WorkspaceState &state) { return state.active()->doc->view; },
          [this](const ViewState &) {
              update();
              Q_EMIT viewChanged();
          })
    , m_tool(
          ui, [](const UiState &state) { return state.effectiveTool(); },
          [this](Tool) { updateToolLook(); })
{
    setObjectName(u"canvas"_s);
    // The ambient background shows through everything the canvas leaves unpainted.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    updateToolLook();
    connect(&Style::instance(), &Style::familyChanged, this, [this] { update(); });
}

BoardView::~BoardView() = default;

QTransform BoardView::worldTransform() const
{
    const ViewState v = view();
    return QTransform(v.zoom, 0, 0, v.zoom, v.x, v.y);
}

QSizeF BoardView::canvasSize() const
{
    if (!isVisible() && window() != this)
        return window()->size();
    return size();
}

void BoardView::updateToolLook()
{
    const Tool tool = m_tool.value();
    setProperty("toolClass", QString(u"tool-"_s + toolName(tool)));
    if (m_pan)
        setCursor(Qt::ClosedHandCursor);
    else if (tool == Tool::Hand)
        setCursor(Qt::OpenHandCursor);
    else if (tool == Tool::Arrow || tool == Tool::Line)
        setCursor(Qt::CrossCursor);
    else
        setCursor(Qt::ArrowCursor);
}

const QImage &BoardView::gridImage()
{
    const qreal dpr = devicePixelRatioF();
    const QColor color = Style::color(ColorToken::Grid);
    const GridKey key{view(), size(), dpr, color.rgba()};
    if (m_gridKey == key)
        return m_grid;
    m_gridKey = key;

    QImage dots(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    dots.fill(Qt::transparent);
    paintDots(dots, key.view, dpr, color);
    dots.setDevicePixelRatio(dpr);

    // Cut the dots to the rounded corners, with a smooth edge.
    m_grid = QImage(dots.size(), QImage::Format_ARGB32_Premultiplied);
    m_grid.setDevicePixelRatio(dpr);
    m_grid.fill(Qt::transparent);
    QPainter painter(&m_grid);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(rect()), R_TRAY, R_TRAY);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.drawImage(QPointF(0, 0), dots);
    return m_grid;
}

void BoardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Style::color(ColorToken::BgCanvasVeil));
    painter.drawRoundedRect(QRectF(rect()), R_TRAY, R_TRAY);
    painter.drawImage(QPointF(0, 0), gridImage());
}

void BoardView::wheelEvent(QWheelEvent *event)
{
    const bool zoomKey = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (!zoomKey && m_textScrollsFirst && m_textScrollsFirst(event->position())) {
        event->ignore();
        return;
    }
    event->accept();
    m_store.setView(viewAfterWheel(view(), wheelTurnOf(*event), height()));
}

void BoardView::mousePressEvent(QMouseEvent *event)
{
    if (m_pan) {
        // A second button during a pan changes nothing.
        event->accept();
        return;
    }
    PanKind kind;
    if (event->button() == Qt::MiddleButton) {
        kind = PanKind::Middle;
    } else if (event->button() == Qt::LeftButton) {
        if (m_ui.get().effectiveTool() == Tool::Hand)
            kind = PanKind::Hand;
        else if (!m_emptyBoardAt || m_emptyBoardAt(event->position()))
            kind = PanKind::EmptyBoard;
        else {
            event->ignore();
            return;
        }
    } else {
        event->ignore();
        return;
    }
    // Qt keeps sending moves and the release here until the button goes up, also from outside
    // the canvas, so the implicit grab is the pointer capture the pan needs.
    m_pan = Pan{kind, event->button(), event->globalPosition(), view(),
                m_store.active()->key};
    event->accept();
    updateToolLook();
}

void BoardView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pan) {
        event->ignore();
        return;
    }
    event->accept();
    // The release went elsewhere (a window that took the pointer): the pan is over.
    if (!(event->buttons() & m_pan->button)) {
        endPan();
        return;
    }
    // Another tab came forward mid-pan (a shortcut, a hand-over): its view is not this pan's.
    if (m_store.active()->key != m_pan->tabKey) {
        m_pan->moved = true;
        endPan();
        return;
    }
    const QPointF delta = event->globalPosition() - m_pan->startGlobal;
    if (std::abs(delta.x()) + std::abs(delta.y()) > PAN_CLICK_SLOP)
        m_pan->moved = true;
    m_store.setView(pannedView(m_pan->startView, delta));
}

void BoardView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pan || event->button() != m_pan->button) {
        event->ignore();
        return;
    }
    event->accept();
    endPan();
}

void BoardView::endPan()
{
    const Pan pan = *m_pan;
    m_pan.reset();
    updateToolLook();
    if (pan.kind == PanKind::EmptyBoard && !pan.moved) {
        m_store.select(Selection::none());
        m_ui.closePopover();
    }
}

} // namespace Kasumiba
