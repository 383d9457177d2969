/*
 * Checks that writeNewFile creates a file only under a free name and reports which of three
 * outcomes occurred: Written, Taken or Failed. Each case works in its own TempDir, and the failure
 * case compares the system's error number as well. Outside Windows it also lowers a process-wide
 * file size limit for a single write.
 */
#include "host/os/newfile.h"
#include "tests/hostos/check.h"
#include "tests/hostos/tempdir.h"

#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Kasumiba::HostOs;
using namespace Kasumiba::HostOs::Check;
namespace fs = std::filesystem;

namespace {

using Outcome = NewFileResult::Outcome;

} // namespace

TEST_CASE(writesOnlyWhereNothingIs)
{
    TempDir dir;
    CHECK(writeNewFile(dir / "旅.kasumiba", "new").outcome == Outcome::Written);
    CHECK_EQ(readBytes(dir / "旅.kasumiba"), std::string("new"));

    fs::create_directory(dir / "folder");
    // Starts with a name held by a file and one held by a folder; both must give Taken, not
    // Failed.
    std::vector<fs::path> taken = {dir / "旅.kasumiba", dir / "folder"};
#ifndef _WIN32
    // A link to nothing still holds its name: writing there would create the file it points at.
    fs::create_symlink(dir / "elsewhere", dir / "dangling.kasumiba");
    taken.push_back(dir / "dangling.kasumiba");
#endif
    for (const fs::path &path : taken)
        CHECK(writeNewFile(path, "other").outcome == Outcome::Taken);
    CHECK_EQ(readBytes(dir / "旅.kasumiba"), std::string("new"));
    // The link's target must still be absent, which shows that the link was not followed.
    CHECK(!fs::exists(dir / "elsewhere"));
}

TEST_CASE(failureNamesTheSystemError)
{
    TempDir dir;
    // The parent folder "no" was never created, so this is an error and not a taken name.
    const NewFileResult missing = writeNewFile(dir / "no" / "x.kasumiba", "x");
    CHECK(missing.outcome == Outcome::Failed);
#ifdef _WIN32
    CHECK_EQ(missing.error, 3); // ERROR_PATH_NOT_FOUND
#else
    CHECK_EQ(missing.error, ENOENT);

    // A write cut short leaves no partial file behind.
    rlimit before;
    ::getrlimit(RLIMIT_FSIZE, &before);
    // Only the soft limit drops to 1000 bytes. Keeping the hard limit lets an ordinary process
    // raise the soft one again afterwards.
    const rlimit limit{1000, before.rlim_max};
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // 5000 bytes cannot fit under the limit. SIGXFSZ is ignored meanwhile because its default
    // action ends the process; ignored, the write fails with EFBIG instead.
    const NewFileResult cut = writeNewFile(dir / "big.kasumiba", std::string(5000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, SIG_DFL);
    CHECK(cut.outcome == Outcome::Failed);
    CHECK_EQ(cut.error, EFBIG);
    CHECK(!fs::exists(dir / "big.kasumiba"));
#endif
}

CHECK_MAIN()
