/*
 * Keeps the one platform pointer that the whole process shares, and gives each file kind its texts
 * for the file dialogs. setPlatform() has to run before getPlatform(), while findPlatform() and
 * hasPlatform() may be called at any time.
 */
#include "app/platform/platform.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {
Platform *g_platform = nullptr;
} // namespace

void setPlatform(Platform *platform)
{
    g_platform = platform;
}

Platform &getPlatform()
{
    if (!g_platform)
        throw std::logic_error(PLATFORM_NOT_INITIALISED);
    return *g_platform;
}

Platform *findPlatform()
{
    return g_platform;
}

bool hasPlatform()
{
    return g_platform != nullptr;
}

QString fileFilterName(FileKind kind)
{
    // Without a default case, compilers can warn when a new kind has no name here.
    switch (kind) {
    case FileKind::Plot:
        return u"Kasumiba プロット"_s;
    case FileKind::Backup:
        return u"Kasumiba バックアップ"_s;
    case FileKind::Png:
        return u"PNG 画像"_s;
    case FileKind::Svg:
        return u"SVG 画像"_s;
    case FileKind::Pdf:
        return u"PDF 文書"_s;
    case FileKind::Canvas:
        return u"JSON Canvas"_s;
    case FileKind::Markdown:
        return u"Markdown テキスト"_s;
    }
    return {};
}

QString fileExtensionWithoutDot(FileKind kind)
{
    // Skips the leading dot, so ".kasumiba" gives "kasumiba".
    return fileExtension(kind).mid(1).toString();
}

} // namespace Kasumiba
