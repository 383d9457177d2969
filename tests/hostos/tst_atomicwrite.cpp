/*
 * Checks that saving a file leaves either the old or the new version, and a whole backup when one
 * is asked for. writeTextAtomic() and writeBytesAtomic() take the target, the content, whether to
 * keep a backup, and an optional hook called at each WriteStep. A non-zero number from the hook
 * stands for a system error at that step; tests also use it to damage the temporary file or kill
 * the process. The names in play are the target, its .tmp-save, its .bak and the .bak.tmp-save the
 * backup is built in. Tests that need fork, modes, links or mounts are left out on Windows.
 */
#include "host/os/atomicwrite.h"
#include "host/os/base64.h"
#include "host/os/oserror.h"
#include "tests/hostos/check.h"
#include "tests/hostos/tempdir.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Kasumiba::HostOs;
using namespace Kasumiba::HostOs::Check;
namespace fs = std::filesystem;

namespace {

const std::string FOLDER_MISSING = "保存先のフォルダが見つかりません。";
const std::string SAVE_FAILED = "保存できませんでした（";

// SAVE_FAILED ends with an opening full-width bracket that is closed here: "verify failed" becomes
// 保存できませんでした（verify failed）.
std::string saveFailed(const std::string &description)
{
    return SAVE_FAILED + description + "）";
}

#ifdef _WIN32
constexpr int IO_ERROR = 1117; // ERROR_IO_DEVICE
#else
// Each system has its own number for a device error, and describeOsError() expects the local one.
constexpr int IO_ERROR = EIO;
#endif

bool present(const fs::path &path)
{
    std::error_code error;
    // symlink_status() does not follow links, so a link that leads nowhere still counts as
    // present. An error counts as absent.
    return fs::exists(fs::symlink_status(path, error));
}

} // namespace

TEST_CASE(firstAndSecondSave)
{
    TempDir dir;
    const fs::path target = dir / "plot.kasumiba";

    const WriteResult first = writeTextAtomic(target, "初版", true);
    CHECK(first.ok);
    CHECK_EQ(first.message, std::string());
    CHECK_EQ(readBytes(target), std::string("初版"));
    CHECK(!present(dir / "plot.kasumiba.bak")); // nothing to back up yet
    CHECK(!present(dir / "plot.kasumiba.tmp-save"));

    CHECK(writeTextAtomic(target, "第二版", true).ok);
    CHECK_EQ(readBytes(target), std::string("第二版"));
    CHECK_EQ(readBytes(dir / "plot.kasumiba.bak"), std::string("初版"));
    CHECK(!present(dir / "plot.kasumiba.tmp-save"));

    // Empty text is a valid save. The backup moves on by one version each time, so it now holds
    // the second text and no longer the first.
    CHECK(writeTextAtomic(target, "", true).ok);
    CHECK_EQ(readBytes(target), std::string());
    CHECK_EQ(readBytes(dir / "plot.kasumiba.bak"), std::string("第二版"));
}

TEST_CASE(sessionWriteKeepsNoBackup)
{
    TempDir dir;
    const fs::path target = dir / "session.json";
    CHECK(writeTextAtomic(target, "{\"a\":1}", false).ok);
    CHECK(writeTextAtomic(target, "{\"a\":2}", false).ok);
    CHECK_EQ(readBytes(target), std::string("{\"a\":2}"));
    CHECK(!present(dir / "session.json.bak"));
    CHECK(!present(dir / "session.json.tmp-save"));
}

TEST_CASE(missingFolderTouchesNothing)
{
    TempDir dir;
    fs::create_directory(dir / "gone");
    // One folder never existed and the other has been deleted; the write must create neither.
    const fs::path rows[] = {
        dir / "never" / "plot.kasumiba",
        dir / "gone" / "plot.kasumiba", // removed after the path was chosen
    };
    fs::remove(dir / "gone");
    for (const fs::path &target : rows) {
        const WriteResult result = writeTextAtomic(target, "x", true);
        CHECK(!result.ok);
        CHECK_EQ(result.message, FOLDER_MISSING);
        CHECK(!present(target.parent_path()));
    }
}

// Cut at the NUL, the target, temporary and backup names would all be the same file.
TEST_CASE(pathWithNulIsRefused)
{
    TempDir dir;
    // The length of 12 keeps the NUL and what follows it; without it the name would be just "a".
    const fs::path target = dir.path() / fs::path(std::string("a\0b.kasumiba", 12));
    const WriteResult result = writeTextAtomic(target, "x", true);
    CHECK(!result.ok);
    CHECK_EQ(result.message, saveFailed("path contains a NUL character"));
    CHECK(fs::is_empty(dir.path()));
}

TEST_CASE(staleTemporaryFileIsReplaced)
{
    TempDir dir;
    const fs::path target = dir / "plot.kasumiba";
    writeBytes(target, "old");
    // Far longer than the new text, so bytes left from the old temporary file would show in the
    // result.
    writeBytes(dir / "plot.kasumiba.tmp-save", std::string(100000, 'z'));
    CHECK(writeTextAtomic(target, "new", true).ok);
    CHECK_EQ(readBytes(target), std::string("new"));
    CHECK(!present(dir / "plot.kasumiba.tmp-save"));
}

TEST_CASE(relativePathUsesCurrentFolder)
{
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // A bare file name has an empty parent path, which must mean the current folder and not a
    // missing one.
    const WriteResult result = writeTextAtomic("plot.kasumiba", "here", true);
    // Restored before the folder is removed, because Windows does not delete a process's current
    // folder.
    fs::current_path(before);
    CHECK(result.ok);
    CHECK_EQ(readBytes(dir / "plot.kasumiba"), std::string("here"));
}

TEST_CASE(targetThatIsAFolder)
{
    TempDir dir;
    fs::create_directory(dir / "plot.kasumiba");
    const WriteResult result = writeTextAtomic(dir / "plot.kasumiba", "x", true);
    CHECK(!result.ok);
    // Compares only the start of the message, since the system's own error text differs between
    // platforms.
    CHECK(result.message.rfind(SAVE_FAILED, 0) == 0);
    CHECK(fs::is_directory(dir / "plot.kasumiba"));
    CHECK(!present(dir / "plot.kasumiba.tmp-save"));
    CHECK(!present(dir / "plot.kasumiba.bak"));
}

// A fault at any step fails the write with the error's text, removes the temporary file and
// leaves the target as it was.
TEST_CASE(faultAtEachStepLeavesTargetIntact)
{
    // Backup, BackupRename and FolderFlush are not in this list because their faults end
    // differently: the first two do not stop the save, and the last comes after the target has
    // been replaced.
    const WriteStep steps[] = {WriteStep::Create, WriteStep::Write,  WriteStep::Flush,
                               WriteStep::Close,  WriteStep::Verify, WriteStep::Rename};
    for (const WriteStep failing : steps) {
        TempDir dir;
        const fs::path target = dir / "plot.kasumiba";
        writeBytes(target, "old");
        int calls = 0;
        const WriteResult result
            = writeTextAtomic(target, "new", true, [&](WriteStep step, const fs::path &) {
                  if (step != failing)
                      return 0;
                  ++calls;
                  return IO_ERROR;
              });
        CHECK(!result.ok);
        CHECK_EQ(calls, 1); // a failed flush in particular is never tried again
        CHECK_EQ(result.message, saveFailed(describeOsError(IO_ERROR)));
        CHECK_EQ(readBytes(target), std::string("old"));
        CHECK(!present(dir / "plot.kasumiba.tmp-save"));
    }
}

TEST_CASE(readBackMismatch)
{
    TempDir dir;
    const fs::path target = dir / "plot.kasumiba";
    writeBytes(target, "old");
    // The hook runs before the file is read back. Its text has the same length as the right one,
    // so comparing sizes would not notice the difference.
    const WriteResult result
        = writeTextAtomic(target, "new text", true, [](WriteStep step, const fs::path &temporary) {
              if (step == WriteStep::Verify)
                  writeBytes(temporary, "new texT"); // what a bad disk or driver might give back
              return 0;
          });
    CHECK(!result.ok);
    CHECK_EQ(result.message, std::string("保存できませんでした（verify failed）"));
    CHECK_EQ(readBytes(target), std::string("old"));
    CHECK(!present(dir / "plot.kasumiba.tmp-save"));
}

// A copy that cannot be made leaves the earlier copy as it was, and the write goes on.
TEST_CASE(failedBackupDoesNotStopTheWrite)
{
    // The backup is built under its own temporary name and then renamed, so a fault in either step
    // leaves "older" in place.
    for (const WriteStep failing : {WriteStep::Backup, WriteStep::BackupRename}) {
        TempDir dir;
        const fs::path target = dir / "plot.kasumiba";
        writeBytes(target, "old");
        writeBytes(dir / "plot.kasumiba.bak", "older");
        const WriteResult result
            = writeTextAtomic(target, "new", true, [failing](WriteStep step, const fs::path &) {
                  return step == failing ? IO_ERROR : 0;
              });
        CHECK(result.ok);
        CHECK_EQ(readBytes(target), std::string("new"));
        CHECK_EQ(readBytes(dir / "plot.kasumiba.bak"), std::string("older"));
        CHECK(!present(dir / "plot.kasumiba.bak.tmp-save"));
    }
}

TEST_CASE(base64Decoding)
{
    std::string everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.push_back(static_cast<char>(i));
    // An empty text decodes to an empty string, which is not the same as nullopt for a refused
    // one. In "Zg==" the g is 100000 in bits: two belong to the byte and the other four are zero.
    // The h of "Zh==" is 100001, so a bit is left over and the text is refused.
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"", std::string()},
        {"Zg==", std::string("f")},
        {"Zm8=", std::string("fo")},
        {"Zm9v", std::string("foo")},
        {"AP8A", std::string("\0\xFF\0", 3)},
        {"+/+/", std::string("\xFB\xFF\xBF")},
        {"Zg=", std::nullopt},         // length not a multiple of four
        {"Zg", std::nullopt},          // padding left out
        {"Z===", std::nullopt},        // too much padding
        {"Zg==Zg==", std::nullopt},    // padding inside the text
        {"=Zg=", std::nullopt},        // padding first
        {"Zg=a", std::nullopt},        // data after padding
        {"Zh==", std::nullopt},        // bits past the data
        {"Zm9=", std::nullopt},        // the same with one padding character
        {"Zm9v\n", std::nullopt},      // white space
        {"Zm 9v", std::nullopt},       // white space inside
        {"Zm-_", std::nullopt},        // the address-safe alphabet
        {"Zm9\xC3\xA9", std::nullopt}, // not ASCII
    };
    // An optional cannot be streamed, so a failing row is reported as "(value)".
    for (const auto &[text, bytes] : rows)
        CHECK_EQ(decodeBase64(text), bytes);

    // Every byte value, and every length's padding, through an independent encoding.
    const std::string encoded = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v"
                                "MDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5f"
                                "YGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6P"
                                "kJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/"
                                "wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v"
                                "8PHy8/T19vf4+fr7/P3+/w==";
    // The 256 bytes make 85 groups of three and one left over, so the text ends in padding: "/w=="
    // is the single byte 255.
    CHECK_EQ(decodeBase64(encoded), std::optional<std::string>(everyByte));
}

TEST_CASE(bytesAreWrittenLikeText)
{
    TempDir dir;
    const fs::path target = dir / "board.png";
    // Line ends, a zero byte and 0xFF are all in here, so text conversion or a cut at the zero
    // would show.
    const std::string first("\x89PNG\r\n\x1A\n\0\xFF", 10);
    CHECK(writeBytesAtomic(target, "iVBORw0KGgoA/w==", true).ok);
    CHECK_EQ(readBytes(target), first);
    CHECK(!present(dir / "board.png.bak"));

    CHECK(writeBytesAtomic(target, "", true).ok);
    CHECK_EQ(readBytes(target), std::string());
    CHECK_EQ(readBytes(dir / "board.png.bak"), first);
    CHECK(!present(dir / "board.png.tmp-save"));
}

// A damaged text, a folder that is gone and a failing step all leave the previous file and
// its copy as they were, with no temporary file behind.
TEST_CASE(bytesFailuresTouchNothing)
{
    const std::string notBase64 = saveFailed(NOT_BASE64);
    struct Row
    {
        const char *base64;
        // Puts the target into a folder that does not exist, while the files that must stay
        // unchanged lie one level above.
        bool folderGone;
        WriteStep failing;
        std::string message;
    };
    const WriteStep none = WriteStep::FolderFlush; // never reached by a failing write
    // "bmV3" decodes to "new". The last row has its stray padding after sixteen good characters,
    // so a decoder that wrote as it went would already have changed something.
    const Row rows[] = {
        {"bmV3", false, WriteStep::Write, saveFailed(describeOsError(IO_ERROR))},
        {"bmV3", false, WriteStep::Flush, saveFailed(describeOsError(IO_ERROR))},
        {"bmV3", true, none, FOLDER_MISSING},
        {"bmV", false, none, notBase64},
        {"bmV3\r\n", false, none, notBase64},
        {"bmV3bmV3bmV3bmV3b=V3", false, none, notBase64},
    };
    for (const Row &row : rows) {
        TempDir dir;
        const fs::path folder = row.folderGone ? dir / "gone" : dir.path();
        const fs::path target = folder / "board.png";
        writeBytes(dir / "board.png", "old");
        writeBytes(dir / "board.png.bak", "older");
        const WriteResult result
            = writeBytesAtomic(target, row.base64, true, [&](WriteStep step, const fs::path &) {
                  // The second condition keeps rows without a fault from ever injecting one.
                  return step == row.failing && step != none ? IO_ERROR : 0;
              });
        CHECK(!result.ok);
        CHECK_EQ(result.message, row.message);
        CHECK_EQ(readBytes(dir / "board.png"), std::string("old"));
        CHECK_EQ(readBytes(dir / "board.png.bak"), std::string("older"));
        CHECK(!present(dir / "board.png.tmp-save"));
        CHECK(!present(dir / "gone"));
    }
}

#ifndef _WIN32

TEST_CASE(failedFolderFlushIsReported)
{
    TempDir dir;
    const fs::path target = dir / "plot.kasumiba";
    const WriteResult result
        = writeTextAtomic(target, "new", false, [](WriteStep step, const fs::path &) {
              return step == WriteStep::FolderFlush ? EIO : 0;
          });
    // The new file is in place, but the save cannot be promised to survive a power loss.
    CHECK(!result.ok);
    CHECK_EQ(result.message, saveFailed(describeOsError(EIO)));
}

TEST_CASE(permissionsAreKept)
{
    TempDir dir;
    const fs::path target = dir / "private.kasumiba";
    // Replacing a file with a newly created one would give it default permissions, so the save has
    // to carry the old mode over to the new file and to the backup.
    writeBytes(target, "secret");
    ::chmod(target.c_str(), 0600);
    CHECK(writeTextAtomic(target, "still secret", true).ok);
    struct stat info;
    CHECK(::stat(target.c_str(), &info) == 0);
    // The mask drops the file-type bits and leaves the permissions.
    CHECK_EQ(info.st_mode & 0777, 0600u);
    CHECK(::stat((dir / "private.kasumiba.bak").c_str(), &info) == 0);
    CHECK_EQ(info.st_mode & 0777, 0600u);

    ::chmod(target.c_str(), 0640);
    // A second mode shows that permissions follow the file and are not simply set to private.
    CHECK(writeTextAtomic(target, "shared with the group", true).ok);
    CHECK(::stat(target.c_str(), &info) == 0);
    CHECK_EQ(info.st_mode & 0777, 0640u);
}

TEST_CASE(symbolicLinkIsWrittenThrough)
{
    TempDir dir;
    fs::create_directory(dir / "real");
    writeBytes(dir / "real" / "plot.kasumiba", "old");
    // The link's target is relative to the folder the link is in, not to the current one.
    fs::create_symlink("real/plot.kasumiba", dir / "link.kasumiba");

    // Renaming onto the link would replace the link itself, so the temporary file and the backup
    // must sit beside the real file.
    CHECK(writeTextAtomic(dir / "link.kasumiba", "new", true).ok);
    CHECK(fs::is_symlink(dir / "link.kasumiba"));
    CHECK_EQ(readBytes(dir / "real" / "plot.kasumiba"), std::string("new"));
    CHECK_EQ(readBytes(dir / "real" / "plot.kasumiba.bak"), std::string("old"));
    CHECK(!present(dir / "link.kasumiba.tmp-save"));
    CHECK(!present(dir / "real" / "plot.kasumiba.tmp-save"));
}

TEST_CASE(plantedLinksAreNotFollowed)
{
    TempDir dir;
    writeBytes(dir / "other.txt", "untouched");
    writeBytes(dir / "plot.kasumiba", "old");
    // These are the names a save creates on its own. Opening one of them through its link would
    // overwrite other.txt.
    fs::create_symlink(dir / "other.txt", dir / "plot.kasumiba.tmp-save");
    fs::create_symlink(dir / "other.txt", dir / "plot.kasumiba.bak");
    fs::create_symlink(dir / "other.txt", dir / "plot.kasumiba.bak.tmp-save");
    CHECK(writeTextAtomic(dir / "plot.kasumiba", "new", true).ok);
    CHECK_EQ(readBytes(dir / "plot.kasumiba"), std::string("new"));
    CHECK_EQ(readBytes(dir / "other.txt"), std::string("untouched"));
}

namespace {

// Runs fn in a child with its own mount namespace, so that it may mount a small file system.
// Answers 0 when the child's checks passed, 1 when they failed, 77 when no namespace was possible.
int inMountNamespace(void (*fn)(const fs::path &), const fs::path &mountPoint)
{
    // Text still in the buffers would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Read before unshare(), because inside a new user namespace the ids are unmapped until
        // the maps are written.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        // With enough rights a mount namespace alone will do; otherwise a user namespace is added
        // to gain the right to mount.
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                ::_exit(77);
            // Linux lets an unprivileged process write gid_map only after setgroups has been
            // denied. A map such as "0 1000 1" makes user 1000 appear as root inside, for that one
            // id.
            writeBytes("/proc/self/setgroups", "deny");
            writeBytes("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            writeBytes("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        // Making every mount private first keeps the new one from spreading to the rest of the
        // system. The size of 64k makes the disk quick to fill.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        // Failures counted in the child stay in its own memory, so the exit status has to carry
        // the outcome to the parent.
        fn(mountPoint);
        // _exit() does not flush the output buffers, so failure messages would be lost without
        // this.
        std::fflush(nullptr);
        ::_exit(failures() == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

void fillDisk(const fs::path &folder)
{
    const fs::path target = folder / "plot.kasumiba";
    writeBytes(target, "old");
    // 1048576 bytes cannot fit into 64k, so the write runs out of space while the old file is
    // still in place.
    const WriteResult result = writeTextAtomic(target, std::string(1 << 20, 'x'), true);
    CHECK(!result.ok);
    CHECK_EQ(result.message,
             std::string("保存できませんでした（No space left on device (os error 28)）"));
    CHECK_EQ(readBytes(target), std::string("old"));
    CHECK(!present(folder / "plot.kasumiba.tmp-save"));
}

void readOnlyFolder(const fs::path &folder)
{
    const fs::path target = folder / "plot.kasumiba";
    writeBytes(target, "old");
    // The first file is written before the file system turns read-only.
    CHECK(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
    const WriteResult result = writeTextAtomic(target, "new", true);
    CHECK(!result.ok);
    CHECK_EQ(result.message, saveFailed(describeOsError(EROFS)));
    CHECK_EQ(readBytes(target), std::string("old"));
}

} // namespace

TEST_CASE(fullDisk)
{
    TempDir dir;
    // The mount exists only in the child's namespace, so the parent still sees an empty folder
    // that it can remove.
    const int outcome = inMountNamespace(&fillDisk, dir.path());
    if (outcome == 77)
        std::printf("SKIP fullDisk: no mount namespace here\n");
    CHECK(outcome == 0 || outcome == 77);
}

TEST_CASE(readOnlyFolders)
{
    TempDir dir;
    const int outcome = inMountNamespace(&readOnlyFolder, dir.path());
    if (outcome == 77)
        std::printf("SKIP read-only mount: no mount namespace here\n");
    CHECK(outcome == 0 || outcome == 77);

    // Root is not held back by mode bits, so this part would prove nothing for it.
    if (::geteuid() != 0) {
        // Without root rights the folder's own mode is enough.
        writeBytes(dir / "plot.kasumiba", "old");
        ::chmod(dir.path().c_str(), 0555);
        // The file itself could still be overwritten in a folder of mode 0555. The save fails
        // because it has to create a temporary file there.
        const WriteResult result = writeTextAtomic(dir / "plot.kasumiba", "new", true);
        ::chmod(dir.path().c_str(), 0755);
        CHECK_EQ(result.message, saveFailed(describeOsError(EACCES)));
        CHECK_EQ(readBytes(dir / "plot.kasumiba"), std::string("old"));

        ::chmod(dir.path().c_str(), 0555);
        const WriteResult bytes = writeBytesAtomic(dir / "plot.kasumiba", "bmV3", true);
        ::chmod(dir.path().c_str(), 0755);
        CHECK_EQ(bytes.message, saveFailed(describeOsError(EACCES)));
        CHECK_EQ(readBytes(dir / "plot.kasumiba"), std::string("old"));
    }
}

// A process killed at any point of a save leaves the old or the new file, never a mix, and a
// whole backup copy: the earlier one or the file that is being replaced.
TEST_CASE(killedAtEveryStep)
{
    const WriteStep steps[] = {WriteStep::Create,       WriteStep::Write,  WriteStep::Flush,
                               WriteStep::Close,        WriteStep::Verify, WriteStep::Backup,
                               WriteStep::BackupRename, WriteStep::Rename, WriteStep::FolderFlush};
    // Different letters and lengths make any mix or cut of two versions visible.
    const std::string olderText(100000, 'e');
    const std::string oldText(200000, 'o');
    const std::string newText(300000, 'n');
    for (const WriteStep dying : steps) {
        TempDir dir;
        const fs::path target = dir / "plot.kasumiba";
        writeBytes(target, oldText);
        writeBytes(dir / "plot.kasumiba.bak", olderText);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            // The hook runs before its step is carried out, so the child dies with that step still
            // undone.
            writeTextAtomic(target, newText, true, [dying](WriteStep step, const fs::path &) {
                if (step == dying)
                    ::raise(SIGKILL);
                return 0;
            });
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Also proves that the step was reached: otherwise the child would have left through
        // _exit(0).
        CHECK(WIFSIGNALED(status));
        const std::string now = readBytes(target);
        // CHECK prints the condition and not the values, which here are hundreds of thousands of
        // characters long.
        CHECK(now == oldText || now == newText);
        // The new text is in place only once the rename is done, and the folder flush is the one
        // step after it.
        CHECK_EQ(now == newText, dying == WriteStep::FolderFlush);
        const std::string backup = readBytes(dir / "plot.kasumiba.bak");
        CHECK(backup == olderText || backup == oldText);
        // The backup is finished before the target is renamed: killed at BackupRename it is still
        // the older text, killed at Rename it already holds the old one.
        CHECK_EQ(backup == oldText, dying == WriteStep::Rename || dying == WriteStep::FolderFlush);
        // The next save goes through all the same.
        CHECK(writeTextAtomic(target, "after", true).ok);
        CHECK_EQ(readBytes(target), std::string("after"));
    }
}

// A save stopped in the middle of copying the previous version (here by a file-size limit,
// which kills the process at a fixed byte) keeps the earlier backup whole.
TEST_CASE(killedWhileCopyingTheBackup)
{
    TempDir dir;
    const fs::path target = dir / "plot.kasumiba";
    const std::string olderText(100000, 'e');
    const std::string oldText(300000, 'o');
    writeBytes(target, oldText);
    writeBytes(dir / "plot.kasumiba.bak", olderText);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // The signal used here would by default write a core file, which this prevents.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // The new text of 100000 bytes stays under the limit, while the backup copy of 300000
        // crosses it at byte 200000. So the process dies in the copy and not in the write before
        // it.
        const rlimit limit{200000, 200000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
        writeTextAtomic(target, std::string(100000, 'n'), true);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    // Sizes are enough to show a cut, and they keep a failure message short.
    CHECK_EQ(readBytes(dir / "plot.kasumiba.bak").size(), olderText.size());
    CHECK_EQ(readBytes(target).size(), oldText.size());

    // The next save replaces the cut-off copy and leaves nothing else behind.
    CHECK(writeTextAtomic(target, "after", true).ok);
    // The target was not replaced in the stopped save, so the old text is what this save backs up.
    CHECK(readBytes(dir / "plot.kasumiba.bak") == oldText);
    CHECK(!present(dir / "plot.kasumiba.bak.tmp-save"));
    CHECK(!present(dir / "plot.kasumiba.tmp-save"));
}

TEST_CASE(killedAtRandomPoints)
{
    TempDir dir;
    const fs::path target = dir / "plot.kasumiba";
    const std::string texts[2] = {std::string(150000, 'a'), std::string(250000, 'b')};
    writeBytes(target, texts[0]);
    std::random_device random;
    for (int round = 0; round < 20; ++round) {
        // The child sends one byte after each finished save, so the parent knows how many are
        // complete before it kills.
        int pipeFds[2];
        CHECK(::pipe(pipeFds) == 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            // Has no end of its own; the loop normally stops when the parent kills the child.
            for (unsigned i = 0;; ++i) {
                writeTextAtomic(target, texts[i % 2], true);
                if (::write(pipeFds[1], "s", 1) != 1)
                    ::_exit(0);
            }
        }
        ::close(pipeFds[1]);
        // Let it finish a few saves, then kill it wherever the next one happens to be.
        const unsigned saves = 1 + random() % 4;
        char byte;
        // Between one and four saves are awaited. A child that dies early closes the pipe, so
        // read() returns and the check fails instead of hanging.
        for (unsigned i = 0; i < saves; ++i)
            CHECK(::read(pipeFds[0], &byte, 1) == 1);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(pipeFds[0]);
        // The child has been waited for, so nothing changes the files any more. What it left
        // behind stays for the next round, whose first save has to cope with it.
        const std::string now = readBytes(target);
        CHECK(now == texts[0] || now == texts[1]);
        if (present(dir / "plot.kasumiba.bak")) {
            const std::string backup = readBytes(dir / "plot.kasumiba.bak");
            // Either text is right, even the same one as in the target: a kill between the two
            // renames leaves the backup equal to the file not yet replaced.
            CHECK(backup == texts[0] || backup == texts[1]);
        }
    }
}

#endif

CHECK_MAIN()
