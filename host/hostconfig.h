#pragma once

#include <QSize>
#include <QString>

namespace Kasumiba::Host {

inline constexpr char PRODUCT_NAME[] = "Kasumiba";
inline constexpr char PRODUCT_VERSION[] = "1.1.0";

// Names the single-instance lock and receiver.
inline constexpr char APPLICATION_ID[] = "com.velmora.kasumiba";
// The identifier of earlier releases, whose roaming folder may still hold a session.
inline constexpr char LEGACY_APPLICATION_ID[] = "com.velmora.kasumiba.desktop";

inline constexpr char QA_DIR_VARIABLE[] = "KASUMIBA_QA_DIR";
inline constexpr char OPEN_FILES_EVENT[] = "open-files";

inline constexpr QSize WINDOW_SIZE{1440, 900};
inline constexpr QSize WINDOW_MINIMUM_SIZE{900, 600};

} // namespace Kasumiba::Host
