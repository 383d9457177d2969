/*
 * Handles paths purely as text, never asking the file system. The style is a parameter, so Windows
 * rules can be applied on any system. Joining ends in normPath(), and comparing starts with it, so
 * both agree on separators.
 */
#include "app/platform/paths.h"

#include "app/model/constants.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Kasumiba {

QString normPath(const QString &path, PathStyle style)
{
    if (style == PathStyle::Posix)
        return path;
    QString result = path;
    result.replace(u'/', u'\\');
    return result;
}

bool samePathText(const QString &a, const QString &b, PathStyle style)
{
    if (style == PathStyle::Posix)
        return a == b;
    // "C:/A.txt" and "c:\a.txt" both become "c:\a.txt" and match.
    return normPath(a, style).toLower() == normPath(b, style).toLower();
}

QString plotBaseName(const QString &path, PathStyle style)
{
    // Without a separator this is -1, and mid(slash + 1) then keeps the whole text.
    qsizetype slash = path.lastIndexOf(u'/');
    if (style == PathStyle::Windows)
        slash = std::max(slash, path.lastIndexOf(u'\\'));
    QString name = path.mid(slash + 1);
    const QStringView extension = fileExtension(FileKind::Plot);
    if (name.endsWith(extension, Qt::CaseInsensitive))
        name.chop(extension.size());
    return name;
}

QString joinPath(const QString &folder, const QString &name, PathStyle style)
{
    const QChar separator = style == PathStyle::Windows ? u'\\' : u'/';
    // A final "/" counts on Windows too, since normPath() turns it: "C:/a/" and "b" give "C:\a\b",
    // with no doubled separator.
    if (folder.endsWith(separator) || folder.endsWith(u'/'))
        return normPath(folder + name, style);
    return normPath(folder + separator + name, style);
}

QString safeFileName(const QString &name)
{
    // Characters are replaced one for one, so the length stays: "a/b:c" becomes "a_b_c", and an
    // empty name stays empty.
    QString result = name;
    for (QChar &c : result) {
        // A NUL would end the name early; the other control characters no file system takes.
        if (c.category() == QChar::Other_Control) {
            c = u'_';
            continue;
        }
        switch (c.unicode()) {
        case u'\\':
        case u'/':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            c = u'_';
            break;
        default:
            break;
        }
    }
    return result;
}

} // namespace Kasumiba
