/*
 * Turns a table of SVG fragments into icons of a chosen size, colour and pixel ratio. A paint call
 * works out a size and ratio and asks for a pixmap, which comes from a shared cache or is rendered
 * from the icon's SVG text and stored there. Table rows are found by using the enum value as
 * index, so table and enum must keep the same order. The cache has no lock and holds pixmaps, so
 * it belongs to the GUI thread. It empties when full and when the application object goes away.
 */
#include "app/style/lineicon.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

struct IconDef
{
    // Read by iconsInEnumOrder alone; lookups go by the row's position.
    Icon icon;
    const char *name;
    const char *body; // SVG elements on the 24-unit grid; "C" stands for the colour
};

// The dot is filled without a stroke; "more" has filled circles that keep the common stroke.
constexpr std::array<IconDef, ICON_COUNT> ICONS = {{
    {Icon::Pointer, "pointer", R"(<path d="M5 3l14 7.5-6.2 1.6L10 18.5z"/>)"},
    {Icon::Hand, "hand",
     R"(<path d="M8 11V5.5a1.5 1.5 0 0 1 3 0V10m0-1V4.5a1.5 1.5 0 0 1 3 0V10m0-.5V6a1.5 1.5 0 0 1 3 0v7.5A6.5 6.5 0 0 1 10.5 20h-.3a6 6 0 0 1-4.6-2.2L3.3 15a1.6 1.6 0 0 1 2.3-2.2L8 15"/>)"},
    {Icon::Line, "line",
     R"(<circle cx="5" cy="19" r="1.6"/><circle cx="19" cy="5" r="1.6"/><path d="M6.4 17.6L17.6 6.4" stroke-dasharray="3 2.6"/>)"},
    {Icon::Arrow, "arrow", R"(<path d="M5 19L18 6"/><path d="M10 5.5h8.5V14"/>)"},
    {Icon::Plus, "plus", R"(<path d="M12 5v14M5 12h14"/>)"},
    {Icon::Lanes, "lanes",
     R"(<rect x="3" y="4" width="18" height="7" rx="2"/><rect x="3" y="13" width="18" height="7" rx="2"/>)"},
    {Icon::Card, "card",
     R"(<rect x="4" y="4" width="16" height="16" rx="3"/><path d="M8 9h8M8 13h5"/>)"},
    {Icon::Undo, "undo", R"(<path d="M9 14L4 9l5-5"/><path d="M4 9h10a6 6 0 0 1 0 12h-3"/>)"},
    {Icon::Redo, "redo", R"(<path d="M15 14l5-5-5-5"/><path d="M20 9H10a6 6 0 0 0 0 12h3"/>)"},
    {Icon::More, "more",
     R"(<circle cx="6" cy="12" r="1.2" fill="C"/><circle cx="12" cy="12" r="1.2" fill="C"/><circle cx="18" cy="12" r="1.2" fill="C"/>)"},
    {Icon::Minus, "minus", R"(<path d="M5 12h14"/>)"},
    {Icon::Fit, "fit",
     R"(<path d="M4 9V5a1 1 0 0 1 1-1h4M15 4h4a1 1 0 0 1 1 1v4M20 15v4a1 1 0 0 1-1 1h-4M9 20H5a1 1 0 0 1-1-1v-4"/>)"},
    {Icon::Close, "close", R"(<path d="M6 6l12 12M18 6L6 18"/>)"},
    {Icon::Swap, "swap", R"(<path d="M4 8h14l-3-3M20 16H6l3 3"/>)"},
    {Icon::Trash, "trash",
     R"(<path d="M4 7h16M10 11v6M14 11v6M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12M9 7V4h6v3"/>)"},
    {Icon::Duplicate, "duplicate",
     R"(<rect x="8" y="8" width="12" height="12" rx="2"/><path d="M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2"/>)"},
    {Icon::Check, "check", R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)"},
    {Icon::Warning, "warning", R"(<path d="M12 4l9 16H3z"/><path d="M12 10v4M12 17.2v.1"/>)"},
    {Icon::Dot, "dot", R"(<circle cx="12" cy="12" r="4" fill="C" stroke="none"/>)"},
    {Icon::Keyboard, "keyboard",
     R"(<rect x="3" y="6" width="18" height="12" rx="2"/><path d="M7 10h.01M11 10h.01M15 10h.01M7 14h10"/>)"},
    {Icon::Folder, "folder",
     R"(<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>)"},
    {Icon::File, "file",
     R"(<path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/><path d="M14 3v5h5"/>)"},
    {Icon::Spinner, "spinner", R"(<path d="M12 3a9 9 0 1 0 9 9"/>)"},
    {Icon::Sun, "sun",
     R"(<circle cx="12" cy="12" r="4"/><path d="M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4"/>)"},
    {Icon::Filter, "filter", R"(<path d="M4 5h16l-6 7.5V18l-4 2v-7.5z"/>)"},
    {Icon::ChevronUp, "chevron-up", R"(<path d="M6 15l6-6 6 6"/>)"},
    {Icon::ChevronDown, "chevron-down", R"(<path d="M6 9l6 6 6-6"/>)"},
}};

// Checks each row against its index at compile time. A row left out of the table shifts the later
// ones, and rows missing at the end are zero-filled and read as Pointer, which fails at an index
// other than 0.
constexpr bool iconsInEnumOrder()
{
    for (int i = 0; i < ICON_COUNT; ++i) {
        if (int(ICONS[i].icon) != i)
            return false;
    }
    return true;
}
static_assert(iconsInEnumOrder());

struct CacheKey
{
    int icon;
    int size;
    // Includes the alpha, since the opacity is baked into the pixmap.
    QRgb rgba;
    // The ratio in hundredths, 125 for 1.25, so that tiny floating-point differences do not make
    // new entries.
    int ratioPercent;
    friend bool operator==(const CacheKey &, const CacheKey &) = default;
};

size_t qHash(const CacheKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.icon, k.size, k.rgba, k.ratioPercent);
}

// Enough for every icon in a few sizes and colours; cleared rather than evicted piecemeal.
constexpr int CACHE_LIMIT = 1024;

void dropCache();

QHash<CacheKey, QPixmap> &cache()
{
    static QHash<CacheKey, QPixmap> pixmaps;
    // Pixmaps must not outlive the application object.
    static const bool hooked = (qAddPostRoutine(dropCache), true);
    Q_UNUSED(hooked);
    return pixmaps;
}

void dropCache()
{
    cache().clear();
}

} // namespace

QByteArray LineIcon::svg(Icon icon, const QColor &color)
{
    // The name leaves the alpha out; pixmap() applies it while painting.
    const QByteArray rgb = color.name(QColor::HexRgb).toLatin1();
    QByteArray body = ICONS[size_t(icon)].body;
    // The quotes are part of the match, so a capital C used as a curve command inside path data
    // would be left alone.
    body.replace(QByteArray("\"C\""), QByteArray("\"" + rgb + "\""));
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" "
           "height=\"24\" fill=\"none\" stroke=\""
           + rgb + "\" stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
           + body + "</svg>";
}

QPixmap LineIcon::pixmap(Icon icon, int size, const QColor &color, qreal devicePixelRatio)
{
    size = std::max(size, 1);
    const CacheKey key{int(icon), size, color.rgba(), qRound(devicePixelRatio * 100)};
    QHash<CacheKey, QPixmap> &pixmaps = cache();
    if (const auto found = pixmaps.constFind(key); found != pixmaps.cend())
        return *found;
    // Runs only on a miss and before the insert, so the count stays at 1024 or below.
    if (pixmaps.size() >= CACHE_LIMIT)
        pixmaps.clear();

    // The pixmap is sized in device pixels: 18 at a ratio of 1.25 is 22.5, rounded to 23.
    const int device = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pm(device, device);
    pm.fill(Qt::transparent);
    {
        QSvgRenderer renderer(svg(icon, color));
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour's own opacity applies to the icon as a whole, as a faded icon.
        p.setOpacity(color.alphaF());
        renderer.render(&p, QRectF(0, 0, device, device));
    }
    // Set after rendering: set earlier, the painter would work in logical units and the
    // device-sized rectangle would overshoot the pixmap.
    pm.setDevicePixelRatio(devicePixelRatio);
    pixmaps.insert(key, pm);
    return pm;
}

void LineIcon::paint(QPainter &painter, const QRectF &rect, Icon icon, const QColor &color,
                     int size)
{
    // A rectangle of 20 by 16 gives size 16, so the icon fits the shorter side.
    if (size <= 0)
        size = qRound(std::min(rect.width(), rect.height()));
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(icon, size, color, ratio);
    // Worked out in logical units, as the pixmap carries its ratio: size 18 centred on x = 20
    // starts at 11.
    const QPointF topLeft(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0);
    painter.drawPixmap(topLeft, pm);
}

QStringView LineIcon::name(Icon icon)
{
    // The strings are built once and kept for the program's life, because the returned view points
    // into them.
    static const auto names = [] {
        std::array<QString, ICON_COUNT> list;
        for (int i = 0; i < ICON_COUNT; ++i)
            list[i] = QString::fromLatin1(ICONS[i].name);
        return list;
    }();
    return names[size_t(icon)];
}

// A linear search for an exact, case-sensitive match. An unknown or empty name gives nullopt.
std::optional<Icon> LineIcon::byName(QStringView name)
{
    for (int i = 0; i < ICON_COUNT; ++i) {
        if (name == QLatin1StringView(ICONS[i].name))
            return Icon(i);
    }
    return std::nullopt;
}

int LineIcon::cachedCount()
{
    return int(cache().size());
}

// Pixmaps already handed out stay valid, since QPixmap shares its data by reference count; the
// next request renders afresh.
void LineIcon::clearCache()
{
    cache().clear();
}

} // namespace Kasumiba
