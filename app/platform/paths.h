#pragma once

#include <QString>

namespace Kasumiba {

// Windows paths use backslashes and ignore letter case; elsewhere paths keep their "/" and
// compare exactly, since those file systems are case-sensitive.
enum class PathStyle { Windows, Posix };

#ifdef Q_OS_WIN
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::Windows;
#else
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::Posix;
#endif

// Windows: every "/" becomes "\". Posix: unchanged.
QString normPath(const QString &path, PathStyle style = NATIVE_PATH_STYLE);
// Whether two paths name the same file by their text alone: nothing is resolved.
bool samePathText(const QString &a, const QString &b, PathStyle style = NATIVE_PATH_STYLE);
// Without folders and without a final ".kasumiba" in any letter case.
QString plotBaseName(const QString &path, PathStyle style = NATIVE_PATH_STYLE);
// Joins a folder and a file name with the style's separator.
QString joinPath(const QString &folder, const QString &name, PathStyle style = NATIVE_PATH_STYLE);
// Every character that a Windows file name cannot hold, control characters included, becomes "_".
QString safeFileName(const QString &name);

} // namespace Kasumiba
