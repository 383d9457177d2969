#pragma once

#include <QSize>
#include <QString>

#include <array>

namespace Kasumiba::Host {

inline constexpr char PRODUCT_NAME[] = "Kasumiba";
// Both from the build (the project's version and its application identifier).
inline constexpr char PRODUCT_VERSION[] = KASUMIBA_VERSION;

// Names the single-instance lock and receiver, the desktop entry and the icon.
inline constexpr char APPLICATION_ID[] = KASUMIBA_APP_ID;
// The sizes the icon is drawn in, as files of an icon theme.
inline constexpr std::array ICON_SIZES{16, 22, 24, 32, 48, 64, 128, 256, 512};
// The identifier of earlier releases, whose roaming folder may still hold a session.
inline constexpr char LEGACY_APPLICATION_ID[] = "com.velmora.kasumiba.desktop";

inline constexpr char QA_DIR_VARIABLE[] = "KASUMIBA_QA_DIR";
inline constexpr char OPEN_FILES_EVENT[] = "open-files";

inline constexpr QSize WINDOW_SIZE{1440, 900};
inline constexpr QSize WINDOW_MINIMUM_SIZE{900, 600};

} // namespace Kasumiba::Host
