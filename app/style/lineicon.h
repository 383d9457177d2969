#pragma once

#include <QByteArray>
#include <QColor>
#include <QPixmap>
#include <QStringView>

#include <optional>

class QPainter;
class QRectF;

namespace Kasumiba {

enum class Icon {
    Pointer,
    Hand,
    Line,
    Arrow,
    Plus,
    Lanes,
    Card,
    Undo,
    Redo,
    More,
    Minus,
    Fit,
    Close,
    Swap,
    Trash,
    Duplicate,
    Check,
    Warning,
    Dot,
    Keyboard,
    Folder,
    File,
    Spinner,
    Sun,
    Filter,
    ChevronUp,
    ChevronDown,
};
inline constexpr int ICON_COUNT = int(Icon::ChevronDown) + 1;

// The shared line icons: drawn on a 24-unit grid scaled to the requested size, 1.8-unit round
// strokes in one colour. Rendered pixmaps are cached per icon, size, colour and pixel ratio.
class LineIcon
{
public:
    static constexpr int DEFAULT_SIZE = 18;

    static QPixmap pixmap(Icon icon, int size, const QColor &color, qreal devicePixelRatio = 1);
    // Draws the icon centred in rect at the painter's pixel ratio; size 0 takes the rect's.
    static void paint(QPainter &painter, const QRectF &rect, Icon icon, const QColor &color,
                      int size = 0);

    // The icon as an SVG document in the given colour.
    static QByteArray svg(Icon icon, const QColor &color);

    static QStringView name(Icon icon);
    static std::optional<Icon> byName(QStringView name);

    static int cachedCount();
    static void clearCache();
};

} // namespace Kasumiba
