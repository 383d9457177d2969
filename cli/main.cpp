#include "cli/clicommands.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

int main(int argc, char **argv)
{
#ifdef _WIN32
    // Plot text goes out byte for byte, and messages in UTF-8 as the console expects.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#else
    // A closed pipe or a file-size limit then fails the write, which is reported, instead of
    // ending the process without a word.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Drawing needs a graphical application, which the tool runs on Qt's offscreen platform so
    // that it needs no display; the other commands make do with the core one.
    // A canvas file gives each card the height it is drawn with, which needs the card layout.
    const bool draws
        = argc > 1 && (std::strcmp(argv[1], "render") == 0 || std::strcmp(argv[1], "canvas") == 0);
    std::unique_ptr<QCoreApplication> app;
    if (draws) {
        // Qt's own notes about the session (no runtime folder, no display) are not the tool's
        // output: its error output carries only its reports.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        });
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QByteArrayList args;
#ifdef _WIN32
    const QStringList wide = QCoreApplication::arguments();
    for (qsizetype i = 1; i < wide.size(); ++i)
        args << wide[i].toUtf8();
#else
    // File names are bytes here and need not be UTF-8: they are kept as given.
    for (int i = 1; i < argc; ++i)
        args << QByteArray(argv[i]);
#endif
    try {
        return Kasumiba::Cli::run(args);
    } catch (const std::bad_alloc &) {
        // A file too large for this machine's memory is a refusal, not a crash.
        std::fputs("メモリが足りないため、ファイルを扱えませんでした。\n", stderr);
        return Kasumiba::Cli::Unreadable;
    }
}
