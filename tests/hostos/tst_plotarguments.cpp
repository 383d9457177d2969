/*
 * Checks how command line arguments are sorted into files to open: by extension, without regard to
 * letter case, and in their given order. hasPlotExtension judges a single text, startupFiles picks
 * from a program's own arguments, and handedOverPlotPaths also resolves the picked names against
 * the folder that came with them.
 */
#include "host/os/plotarguments.h"
#include "tests/hostos/check.h"

using namespace Kasumiba::HostOs;
using Strings = std::vector<std::string>;

TEST_CASE(plotExtension)
{
    struct Row
    {
        const char *text;
        bool plot;
    };
    // Letter case is folded beyond ASCII, and the suffix must end the text, so a trailing space
    // spoils it. Two literals are split because a hex escape takes in every hex digit after it:
    // the "a" of "asumiba" would otherwise join \xAA.
    const Row rows[] = {
        {"a.kasumiba", true},
        {"Plot.KASUMIBA", true},
        {".kasumiba", true},
        {"..\\x.kasumiba", true},
        {"霞.Kasumiba", true},
        {"a.\xE2\x84\xAA"
         "asumiba",
         true}, // Kelvin sign lower-cases to k
        {"a.kasum\xC4\xB0"
         "ba",
         false}, // U+0130 lower-cases to i and a combining dot
        {"b.kasumiba-backup", false},
        {"notes.txt", false},
        {"kasumiba", false},
        {"a.kasumiba ", false},
        {"", false},
        {"\xFF.kasumiba", true}, // what is not text stays outside the suffix
    };
    for (const Row &row : rows) {
        if (hasPlotExtension(row.text) != row.plot)
            Kasumiba::HostOs::Check::fail(__FILE__, __LINE__,
                                          std::string("hasPlotExtension wrong for ") + row.text);
    }
}

TEST_CASE(startupFilesKeepTextAndOrder)
{
    // Picked arguments keep their spelling and are not made absolute here.
    CHECK_EQ(startupFiles({"Kasumiba.exe", "notes.txt", "Plot.KASUMIBA", "b.kasumiba-backup",
                           "..\\x.kasumiba"}),
             (Strings{"Plot.KASUMIBA", "..\\x.kasumiba"}));
    // Canvas files are taken at startup too, although hasPlotExtension refuses them, so the two
    // functions do not accept the same set.
    CHECK_EQ(startupFiles({"Kasumiba.exe", "board.canvas", "B.Canvas", "x.canvas.txt"}),
             (Strings{"board.canvas", "B.Canvas"}));
    CHECK(!hasPlotExtension("board.canvas"));
    CHECK_EQ(startupFiles({"Kasumiba.exe"}), Strings{});
    // An empty list has no program path to skip and must still give an empty result.
    CHECK_EQ(startupFiles({}), Strings{});
    // The program path itself is never taken, even when its name looks like a plot.
    CHECK_EQ(startupFiles({"odd.kasumiba"}), Strings{});
}

TEST_CASE(handedOverPathsAreMadeAbsolute)
{
#ifdef _WIN32
    const std::string folder = "C:\\Users\\me\\D";
    const std::string absolute = "E:\\plots\\b.kasumiba";
    const std::string joined = "C:\\Users\\me\\D\\story.kasumiba";
#else
    const std::string folder = "/home/me/D";
    const std::string absolute = "/srv/plots/b.kasumiba";
    const std::string joined = "/home/me/D/story.kasumiba";
#endif
    // The relative name is joined to the folder, the absolute path passes through unchanged, and
    // notes.txt is dropped.
    CHECK_EQ(handedOverPlotPaths(folder, {"kasumiba", "story.kasumiba", "notes.txt", absolute}),
             (Strings{joined, absolute}));
    CHECK_EQ(handedOverPlotPaths(folder, {"kasumiba", "notes.txt"}), Strings{});
    CHECK_EQ(handedOverPlotPaths(folder, {}), Strings{});
}

CHECK_MAIN()
