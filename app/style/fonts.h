#pragma once

#include <QFont>
#include <QStringList>

namespace Kasumiba {

inline constexpr double BASE_FONT_PX = 14;
inline constexpr double BASE_LINE_HEIGHT = 1.5;

// Registers the embedded faces (400, 500, 700) once; false when one could not be loaded, in
// which case text falls back along uiFontFamilies().
bool registerEmbeddedFonts();

// "Zen Kaku Gothic New" first, then the Japanese system faces, then the system's sans-serif.
QStringList uiFontFamilies();

// The interface font at a pixel size that may be fractional (11.5, 12.5, 13.5) and a CSS weight.
QFont uiFont(double pixelSize = BASE_FONT_PX, int weight = 400);

} // namespace Kasumiba
