#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace Kasumiba::Cli {

enum ExitCode { Ok = 0, Refused = 1, Unreadable = 2, Usage = 64 };

// Where a command writes: standard output and standard error, swappable for tests.
struct Streams
{
    std::FILE *out = stdout;
    std::FILE *err = stderr;
};

int run(const QStringList &args, const Streams &streams = {});

// A file name for a plot title: characters that no file system takes become "_".
QString plotFileBaseName(const QString &title);

} // namespace Kasumiba::Cli
