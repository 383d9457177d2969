#include "cli/clicommands.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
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
#endif
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    try {
        return Kasumiba::Cli::run(args);
    } catch (const std::bad_alloc &) {
        // A file too large for this machine's memory is a refusal, not a crash.
        std::fputs("メモリが足りないため、ファイルを扱えませんでした。\n", stderr);
        return Kasumiba::Cli::Unreadable;
    }
}
