/*
 * Checks that a text file is read whole and unchanged or refused with an exact message. The file
 * cases put their input in a TempDir of their own, pass a path to readTextFile, and compare the ok
 * flag, the text and the message of the result. Messages that carry a reason are put together from
 * the shared prefix, the reason and a closing full-width bracket. The UTF-8 check and the wording
 * of system errors are also tested directly, without a file.
 */
#include "host/os/oserror.h"
#include "host/os/textfile.h"
#include "tests/hostos/check.h"
#include "tests/hostos/tempdir.h"

#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Kasumiba::HostOs;
using namespace Kasumiba::HostOs::Check;
namespace fs = std::filesystem;

namespace {

// The bracket is left open here: whoever uses this prefix appends the reason and the closing
// bracket.
const std::string READ_FAILED = "ファイルを読み込めませんでした（";
const std::string NOT_UTF8 = "ファイルの文字コードが正しくありません。";
const std::string TOO_LARGE = "ファイルが大きすぎます。";
// Built from READ_FAILED, so it has to stay below it: objects of one source file are initialised
// in the order they are defined.
const std::string NOT_REGULAR = READ_FAILED + "not a regular file）";

bool endsWith(const std::string &text, const std::string &tail)
{
    // The size test must come first. With a shorter text the unsigned subtraction would wrap round
    // and compare would throw.
    return text.size() >= tail.size()
           && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST_CASE(readsBytesUnchanged)
{
    TempDir dir;
    struct Row
    {
        const char *name;
        std::string bytes;
    };
    // The last row gives its length, 3, because a string built from the bare literal would end at
    // the NUL and hold just "a".
    const Row rows[] = {
        {"empty file", ""},
        {"byte-order mark kept", "\xEF\xBB\xBF{\"a\":1}"},
        {"line endings kept", "a\r\nb\rc\n"},
        {"japanese", "霞場のプロット\n"},
        {"nul byte", std::string("a\0b", 3)},
    };
    for (const Row &row : rows) {
        const auto path = dir / "file.txt";
        writeBytes(path, row.bytes);
        const ReadResult result = readTextFile(path);
        CHECK(result.ok);
        CHECK_EQ(result.text, row.bytes);
        CHECK_EQ(result.message, std::string());
        // The checks above do not say which row they were on, so the name is printed for a refused
        // one.
        if (!result.ok)
            std::fprintf(stderr, "  row: %s\n", row.name);
    }
}

TEST_CASE(refusesNonUtf8)
{
    TempDir dir;
    // The second row starts with good text, yet the result's text must be empty: a refusal hands
    // back no readable part.
    const std::string rows[] = {
        "\x83\x76\x83\x8D\x83\x62\x83\x67", // Shift_JIS
        "ok then \xFF",
        "\xC0\xAF",     // overlong
        "\xED\xA0\x80", // surrogate
        "\xE3\x81",     // cut short at the end
    };
    for (const std::string &bytes : rows) {
        writeBytes(dir / "sjis.txt", bytes);
        const ReadResult result = readTextFile(dir / "sjis.txt");
        CHECK(!result.ok);
        CHECK_EQ(result.message, NOT_UTF8);
        CHECK_EQ(result.text, std::string());
    }
}

TEST_CASE(utf8Validation)
{
    struct Row
    {
        const char *bytes;
        bool valid;
    };
    // Rows sit on both sides of each length limit. E0 A0 80 gives 0x20 << 6 = U+0800, the first
    // character that needs three bytes; E0 9F BF gives U+07FF, which fits in two and is therefore
    // overlong.
    const Row rows[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC2\x80", true},          // U+0080
        {"\xDF\xBF", true},          // U+07FF
        {"\xE0\xA0\x80", true},      // U+0800
        {"\xED\x9F\xBF", true},      // U+D7FF
        {"\xEE\x80\x80", true},      // U+E000
        {"\xEF\xBF\xBF", true},      // U+FFFF
        {"\xF0\x90\x80\x80", true},  // U+10000
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xC1\xBF", false},         // overlong two bytes
        {"\xE0\x9F\xBF", false},     // overlong three bytes
        {"\xF0\x8F\xBF\xBF", false}, // overlong four bytes
        {"\xED\xA0\x80", false},     // high surrogate
        {"\xED\xBF\xBF", false},     // low surrogate
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\xF5\x80\x80\x80", false}, // lead byte out of range
        {"\x80", false},             // lone continuation
        {"\xE3\x81\x41", false},     // bad continuation
        {"\xF0\x90\x80", false},     // truncated
    };
    for (const Row &row : rows) {
        if (isValidUtf8(row.bytes) != row.valid) {
            Kasumiba::HostOs::Check::fail(__FILE__, __LINE__,
                                          std::string("isValidUtf8 wrong for row of length ")
                                              + std::to_string(std::string(row.bytes).size()));
        }
    }
}

TEST_CASE(missingFileNamesTheSystemError)
{
    TempDir dir;
    const ReadResult result = readTextFile(dir / "nothing-here.kasumiba");
    CHECK(!result.ok);
    // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
    CHECK_EQ(result.message, READ_FAILED + describeOsError(2) + "）");
    CHECK(endsWith(result.message, " (os error 2)）"));
#ifndef _WIN32
    // The check above takes its expected text from describeOsError itself, so a mistake there
    // could go unseen. Here the whole message is spelled out.
    CHECK_EQ(
        result.message,
        std::string("ファイルを読み込めませんでした（No such file or directory (os error 2)）"));
#endif
}

// A folder is reported with the system's own error, not with NOT_REGULAR: 5 is access denied on
// Windows, 21 is EISDIR.
TEST_CASE(folderIsNotAFile)
{
    TempDir dir;
    const ReadResult result = readTextFile(dir.path());
    CHECK(!result.ok);
#ifdef _WIN32
    CHECK_EQ(result.message, READ_FAILED + describeOsError(5) + "）");
#else
    CHECK_EQ(result.message, READ_FAILED + describeOsError(21) + "）");
#endif
}

// A device or a pipe would never end or never answer; only regular files are read.
TEST_CASE(refusesWhatIsNotARegularFile)
{
    TempDir dir;
    std::vector<fs::path> rows;
#ifdef _WIN32
    rows.push_back("NUL");
#else
    CHECK(::mkfifo((dir / "fifo").c_str(), 0600) == 0);
    rows.push_back(dir / "fifo"); // no writer: opening it would wait for ever
    // The link has an ordinary file name, so the refusal has to depend on what the path leads to.
    fs::create_symlink("/dev/zero", dir / "zero.kasumiba");
    rows.push_back(dir / "zero.kasumiba"); // endless
    rows.push_back("/dev/null");
    // Whatever blocks fails the run instead of hanging it.
    ::alarm(20);
#endif
    for (const fs::path &path : rows) {
        const ReadResult result = readTextFile(path);
        CHECK(!result.ok);
        CHECK_EQ(result.message, NOT_REGULAR);
    }
#ifndef _WIN32
    ::alarm(0);
#endif
}

TEST_CASE(refusesFilesPastTheLimit)
{
    TempDir dir;
    writeBytes(dir / "ten.txt", "0123456789");
    // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with 9.
    CHECK(readTextFile(dir / "ten.txt", 10).ok);
    CHECK_EQ(readTextFile(dir / "ten.txt", 9).message, TOO_LARGE);

    // Sparse, so that it takes no room; refused without reading it.
    const fs::path huge = dir / "huge.kasumiba";
    writeBytes(huge, "");
    // One byte past the constant, read without a second argument, so this also ties the default
    // limit to MAX_TEXT_FILE_BYTES.
    fs::resize_file(huge, MAX_TEXT_FILE_BYTES + 1);
    const ReadResult result = readTextFile(huge);
    CHECK(!result.ok);
    CHECK_EQ(result.message, TOO_LARGE);
}

TEST_CASE(pathWithNulIsRefused)
{
    TempDir dir;
    // The file "a" exists so that a path cut at the NUL would open it and succeed, which the
    // checks below would catch.
    writeBytes(dir / "a", "the file before the NUL");
    const ReadResult result = readTextFile(dir.path() / fs::path(std::string("a\0b", 3)));
    CHECK(!result.ok);
    CHECK_EQ(result.message, READ_FAILED + "path contains a NUL character）");
}

TEST_CASE(osErrorDescription)
{
    const std::string text = describeOsError(2);
    CHECK(endsWith(text, " (os error 2)"));
    // Longer than the suffix alone, so some system text must stand before the number.
    CHECK(text.size() > std::string(" (os error 2)").size());
    // The system text never carries its own line break into the message.
    CHECK(text.find('\n') == std::string::npos);
    CHECK(text.find('\r') == std::string::npos);
}

CHECK_MAIN()
