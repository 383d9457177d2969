#include "tools/screenshots/shots.h"

#include "app/style/fonts.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using namespace Kasumiba::Screenshots;

// Draws every picture of the interface in both colour families into one folder: the one named
// on the command line, or a new one in the temporary folder. Prints the folder.
int main(int argc, char **argv)
{
    // Pictures are drawn the same on every machine, with or without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QString folder;
    const QStringList args = QApplication::arguments();
    if (args.size() > 2 || (args.size() == 2 && args.at(1).startsWith(u'-'))) {
        std::fprintf(stderr, "usage: screenshots [folder]\n");
        return 2;
    }
    if (args.size() == 2) {
        folder = QDir(args.at(1)).absolutePath();
    } else {
        QTemporaryDir made(QDir::temp().filePath(u"kasumiba-screenshots-XXXXXX"_s));
        made.setAutoRemove(false);
        folder = made.path();
    }
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        std::fprintf(stderr, "screenshots: cannot make the folder %s\n", qPrintable(folder));
        return 1;
    }
    if (!registerEmbeddedFonts())
        std::fprintf(stderr, "screenshots: the interface font is missing\n");
    // Everything at rest at once; the one picture of a motion sets its own moment.
    Style::instance().setReducedMotion(true);

    Shots shots(folder);
    for (const Family family : {Family::Light, Family::Dark}) {
        shots.setFamily(family);
        shootBoard(shots);
        shootSample(shots);
        shootLanes(shots);
        shootFrame(shots);
        shootDialogs(shots);
        shootFileDialog(shots);
        shootNotices(shots);
        shootGallery(shots);
        shootTags(shots);
        shootPopovers(shots);
        shootFind(shots);
        shootAlreadyRunning(shots);
        shootTopBar(shots);
        shootTopBarMenus(shots);
        shootNavigation(shots);
        shootSky(shots);
    }

    for (const QString &file : shots.failures())
        std::fprintf(stderr, "screenshots: could not draw %s\n", qPrintable(file));
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(folder)));
    return shots.failures().isEmpty() ? 0 : 1;
}
