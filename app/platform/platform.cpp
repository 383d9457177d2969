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
    return kind == FileKind::Plot ? u"Kasumiba プロット"_s : u"Kasumiba バックアップ"_s;
}

QString fileExtensionWithoutDot(FileKind kind)
{
    return fileExtension(kind).mid(1).toString();
}

} // namespace Kasumiba
