#pragma once

#include <QByteArrayList>
#include <QString>

#include <cstdint>
#include <cstdio>

namespace Kasumiba::Cli {

enum ExitCode { Ok = 0, Refused = 1, Unreadable = 2, Usage = 64 };

// Where a command writes: standard output and standard error, swappable for tests.
struct Streams
{
    std::FILE *out = stdout;
    std::FILE *err = stderr;
};

// A text that a command reads, or the message that says why it cannot.
struct TextRead
{
    bool ok = false;
    // The bytes, checked to be UTF-8: the readers take them as they are.
    QByteArray text;
    QString message;
};

// A stream read as the tool reads a file: whole, at most maxBytes, and only when it is UTF-8.
TextRead readInput(std::FILE *in, std::uint64_t maxBytes);

// Runs one command. The arguments are as the system gave them: bytes on Linux, where a file name
// need not be UTF-8, and UTF-8 on Windows.
int run(const QByteArrayList &args, const Streams &streams = {});

// The longest file name, in bytes of UTF-8, that the common file systems take.
inline constexpr qsizetype MAX_FILE_NAME_BYTES = 255;

// A file name for a plot title, without extension: characters that no file system takes
// become "_".
QString plotFileBaseName(const QString &title);

// The file name for the copy-th candidate (" (n)" from the second on) with the plot extension,
// the base cut on a character boundary so that the whole name fits MAX_FILE_NAME_BYTES.
QString plotFileName(const QString &base, int copy);

} // namespace Kasumiba::Cli
