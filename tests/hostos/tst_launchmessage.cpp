/*
 * Checks the launch message format at two levels: a folder and its arguments as NUL-separated
 * text, and that text framed for a byte stream. Intact frames come from frameLaunchMessage, while
 * header() builds a tag and length by hand, so a stated length can disagree with what follows. A
 * reader carries its state from one feed to the next, so each piece size and each row gets a new
 * one.
 */
#include "host/os/launchmessage.h"
#include "tests/hostos/check.h"

using namespace Kasumiba::HostOs;
using Strings = std::vector<std::string>;
using State = LaunchMessageReader::State;

namespace {

// Gives the tag and then the length as four bytes, highest first: 258 becomes 00 01 shifted into
// place as 00 00 01 02.
std::string header(std::uint32_t length)
{
    std::string frame(LAUNCH_FRAME_TAG);
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    return frame;
}

} // namespace

TEST_CASE(textForm)
{
    const LaunchMessage message{"/home/me/D", {"/usr/bin/kasumiba", "story.kasumiba", "霞"}};
    const std::string text = encodeLaunchText(message);
    // The explicit size keeps the text from ending at its first NUL: 10 + 1 + 17 + 1 + 14 + 1 + 3
    // = 47, the last character being three bytes.
    CHECK_EQ(text, std::string("/home/me/D\0/usr/bin/kasumiba\0story.kasumiba\0霞", 47));
    const auto parsed = parseLaunchText(text);
    CHECK(parsed.has_value());
    CHECK_EQ(parsed->workingFolder, message.workingFolder);
    CHECK_EQ(parsed->arguments, message.arguments);

    const auto folderOnly = parseLaunchText("only/the/folder");
    CHECK(folderOnly && folderOnly->arguments.empty());
    // Every NUL starts an argument, even an empty one, so two of them after the folder give two
    // empty arguments.
    const auto emptyArguments = parseLaunchText(std::string("f\0\0", 3));
    CHECK(emptyArguments && emptyArguments->arguments == (Strings{"", ""}));
    CHECK(!parseLaunchText("bad \xFF text").has_value());
}

TEST_CASE(readerTakesAFrameInAnyPieces)
{
    const LaunchMessage message{"/w", {"kasumiba", "a.kasumiba"}};
    const std::string frame = frameLaunchMessage(message);
    for (size_t piece = 1; piece <= frame.size(); ++piece) {
        LaunchMessageReader reader;
        State state = State::NeedMore;
        for (size_t at = 0; at < frame.size(); at += piece) {
            // Complete must not come before the last piece; substr shortens that piece when the
            // frame is not a multiple of the size.
            CHECK(state == State::NeedMore);
            state = reader.feed(std::string_view(frame).substr(at, piece));
        }
        CHECK(state == State::Complete);
        CHECK_EQ(reader.message().workingFolder, std::string("/w"));
        CHECK_EQ(reader.message().arguments, message.arguments);
    }
}

TEST_CASE(readerRefusesMalformedFrames)
{
    struct Row
    {
        const char *name;
        std::string bytes;
        State state;
    };
    // Both length rows are refused from the header alone, before any text arrives. With a stated
    // length of 2, "abc" is one byte too many when it comes in the same feed.
    const Row rows[] = {
        {"wrong tag", "HTTP/1.1 200", State::Invalid},
        {"wrong tag at first byte", "X", State::Invalid},
        {"oversized length", header(MAX_LAUNCH_TEXT + 1), State::Invalid},
        {"huge length", header(0xFFFFFFFFu), State::Invalid},
        {"bytes after the end", header(2) + "abc", State::Invalid},
        {"not UTF-8", header(2) + "\xC3\x28", State::Invalid},
        {"header only so far", header(5), State::NeedMore},
        {"tag only so far", "KSB", State::NeedMore},
        {"empty text", header(0), State::Complete},
        {"largest allowed", header(MAX_LAUNCH_TEXT) + std::string(MAX_LAUNCH_TEXT, 'a'),
         State::Complete},
    };
    for (const Row &row : rows) {
        LaunchMessageReader reader;
        if (reader.feed(row.bytes) != row.state)
            Kasumiba::HostOs::Check::fail(__FILE__, __LINE__, std::string("row: ") + row.name);
        // Once decided, more bytes change nothing.
        if (row.state != State::NeedMore)
            CHECK(reader.feed("more") == row.state);
    }
}

CHECK_MAIN()
