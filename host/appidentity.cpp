/*
 * Answers the version question from plain arguments and constants, without an application object,
 * and gives a running application its names and window icon.
 */
#include "host/appidentity.h"

#include "host/hostconfig.h"

#include <QGuiApplication>

#include <cstring>

namespace Kasumiba::Host {

using namespace Qt::StringLiterals;

QString versionText()
{
    return QString::fromLatin1(PRODUCT_NAME) + u' ' + QString::fromLatin1(PRODUCT_VERSION);
}

bool versionRequested(int argc, char **argv)
{
    // Starts past the program name, and only the exact word counts.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

QIcon applicationIcon()
{
    QIcon icon;
    // The size fills both %1 places and the identifier %2, so 48 would look in hicolor/48x48/apps.
    for (const int size : ICON_SIZES)
        icon.addFile(u":/icons/hicolor/%1x%1/apps/%2.png"_s.arg(size).arg(
                         QString::fromLatin1(APPLICATION_ID)),
                     QSize(size, size));
    return icon;
}

void applyApplicationIdentity()
{
    QGuiApplication::setApplicationName(QString::fromLatin1(PRODUCT_NAME));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(PRODUCT_VERSION));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(APPLICATION_ID));
    QGuiApplication::setWindowIcon(applicationIcon());
}

} // namespace Kasumiba::Host
