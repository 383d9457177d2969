/*
 * Checks the parts that talk to the operating system: process list, power profile, environment,
 * data folders, instance lock, peer identity and, on Windows, the program icon. Parsers get fixed
 * text where possible, and the rest runs against the live system with platform branches for what
 * differs. Environment changes made through setVariable affect the whole process, so they outlast
 * the line that makes them unless undone.
 */
#include "host/os/environment.h"
#include "host/os/folders.h"
#include "host/os/instancelock.h"
#include "host/os/power.h"
#include "host/os/processes.h"
#include "tests/hostos/check.h"
#include "tests/hostos/tempdir.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Kasumiba::HostOs;
using namespace Kasumiba::HostOs::Check;
namespace fs = std::filesystem;

namespace {

// Sets a variable for this process, or removes it when the value is null.
void setVariable(const char *name, const char *value)
{
#ifdef _WIN32
    // The Windows runtime removes a variable that is given an empty value, so null and "" have the
    // same effect here.
    _putenv_s(name, value ? value : "");
#else
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}

} // namespace

TEST_CASE(processListRows)
{
    struct Row
    {
        const char *name;
        const char *output;
        bool other;
    };
    // The first field is the image name and the second the process id. A row counts as another
    // copy when the name matches in any letter case and the id is not 42. The whole id is
    // compared, so 420 and 4 are both different processes, and a row without an id does not count.
    const Row rows[] = {
        {"own row only", "\"Kasumiba.exe\",\"42\",\"Console\",\"1\",\"80,000 K\"\r\n", false},
        {"another copy", "\"Kasumiba.exe\",\"42\",\"Console\"\r\n\"Kasumiba.exe\",\"7\",\"C\"\r\n",
         true},
        {"other letter case", "\"KASUMIBA.EXE\",\"7\"\n", true},
        {"other image", "\"notepad.exe\",\"7\"\n", false},
        {"information line", "INFO: No tasks are running which match the specified criteria.\r\n",
         false},
        {"longer id", "\"Kasumiba.exe\",\"420\"\n", true},
        {"shorter id", "\"Kasumiba.exe\",\"4\"\n", true},
        {"quotes stripped repeatedly", "\"\"Kasumiba.exe\"\",\"\"42\"\"\n", false},
        {"no line break at the end", "\"Kasumiba.exe\",\"9\"", true},
        {"empty", "", false},
        {"one field", "\"Kasumiba.exe\"\n", false},
        {"bytes that are not text", "\"Kasumiba.exe\xFF\",\"9\"\n", false},
    };
    for (const Row &row : rows) {
        if (processListShowsOther(row.output, "Kasumiba.exe", "42") != row.other)
            fail(__FILE__, __LINE__, std::string("row: ") + row.name);
    }
}

TEST_CASE(liveProcessListExcludesThisProcess)
{
    // Whatever this test program is called, its own row is never "another copy".
#ifdef _WIN32
    CHECK(!otherProcessRunning("hostos_tst_system.exe"));
#else
    CHECK(!otherProcessRunning("hostos_tst_system"));
#endif
    CHECK(!otherProcessRunning("no-such-program-here"));
#ifndef _WIN32
    // A second process of the same program is found, whatever the letter case asked for.
    int hold[2];
    // The pipe keeps the child alive for as long as the parent holds the write end open.
    CHECK(::pipe(hold) == 0);
    // Empties the output buffers so that the child does not inherit a copy of pending text.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // The child closes its own copy of the write end first; otherwise its read would never see the
    // end of the pipe. It leaves through _exit, so no exit handlers or remaining tests run in it.
    if (child == 0) {
        ::close(hold[1]);
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(hold[0], &byte, 1); // until the parent is done
        ::_exit(0);
    }
    ::close(hold[0]);
    // The child has not called exec, so it still bears this program's name. That name has 17
    // characters, while Linux keeps only 15 in the short command name, so comparing against the
    // short one alone would miss it. The parent must close its write end before waitpid, or both
    // would wait forever.
    CHECK(otherProcessRunning("hostos_tst_system"));
    CHECK(otherProcessRunning("HOSTOS_TST_SYSTEM"));
    ::close(hold[1]);
    ::waitpid(child, nullptr, 0);
#endif
    CHECK(equalsIgnoringAsciiCase("Kasumiba.exe", "kASUMIBA.EXE"));
    // A matching beginning is not enough; the lengths must agree too.
    CHECK(!equalsIgnoringAsciiCase("Kasumiba.exe", "Kasumiba.ex"));
}

TEST_CASE(powerProfile)
{
    // The argument type chooses the overload: a string_view is the content itself, a path names a
    // file to read. The key counts only inside the [State] section, with either kind of line
    // break.
    CHECK(powerProfileIsSaver(std::string_view("[State]\nProfile=power-saver\n")));
    CHECK(powerProfileIsSaver(std::string_view("[State]\r\nProfile=power-saver\r\n")));
    CHECK(!powerProfileIsSaver(std::string_view("[State]\nProfile=balanced\n")));
    CHECK(!powerProfileIsSaver(std::string_view("[Other]\nProfile=power-saver\n")));
    CHECK(!powerProfileIsSaver(std::string_view("")));
    // A state file that cannot be found means the saver is off, not an error.
    CHECK(!powerProfileIsSaver(fs::path("/no/such/state.ini")));
    (void)powerSaverOn(); // answers without failing on any machine
}

TEST_CASE(environmentValues)
{
    setVariable("KASUMIBA_TEST_VALUE", "abc");
    CHECK(environmentVariable("KASUMIBA_TEST_VALUE").has_value());
    CHECK_EQ(environmentVariable("KASUMIBA_TEST_VALUE")->text, std::string("abc"));
    setVariable("KASUMIBA_TEST_VALUE", nullptr);
#ifndef _WIN32
    // An empty value counts as present (on Windows _putenv_s with "" removes the variable).
    setVariable("KASUMIBA_TEST_EMPTY", "");
    CHECK(environmentVariable("KASUMIBA_TEST_EMPTY").has_value());
    setVariable("KASUMIBA_TEST_BYTES", "a\xFF"
                                       "b");
    // The text form replaces the invalid byte with U+FFFD, which is EF BF BD in UTF-8, so it can
    // always be handled as text.
    CHECK_EQ(environmentVariable("KASUMIBA_TEST_BYTES")->text, std::string("a\xEF\xBF\xBD"
                                                                           "b"));
    // The path form keeps the original byte, since a file name outside Windows need not be UTF-8
    // and the replaced text would name a different file.
    CHECK_EQ(environmentVariable("KASUMIBA_TEST_BYTES")->path.native(), std::string("a\xFF"
                                                                                    "b"));
#endif
    CHECK(!environmentVariable("KASUMIBA_TEST_NEVER_SET").has_value());
    CHECK_EQ(toValidUtf8("ok \xE3\x81\x82"), std::string("ok \xE3\x81\x82"));
    // A sequence cut short gets one replacement for each of its bytes, here two, not one for the
    // whole sequence.
    CHECK_EQ(toValidUtf8("\xE3\x81"), std::string("\xEF\xBF\xBD\xEF\xBF\xBD"));
    CHECK_EQ(pathToUtf8(pathFromUtf8("霞/場")), std::string("霞/場"));
}

TEST_CASE(dataFolders)
{
    // Asked before the variables are overridden below, so these two results come from the
    // environment the test was started with.
    FolderResult local = localDataFolder();
    FolderResult roaming = roamingDataFolder();
    CHECK(local.ok);
    CHECK(roaming.ok);
    CHECK(local.path.is_absolute());
#ifndef _WIN32
    setVariable("XDG_DATA_HOME", "/xdg/data");
    setVariable("XDG_CONFIG_HOME", "relative/ignored");
    setVariable("HOME", "/home/someone");
    // An absolute XDG value is used as it stands, with nothing appended.
    CHECK_EQ(localDataFolder().path, fs::path("/xdg/data"));
    // The relative XDG_CONFIG_HOME is passed over, so the folder falls back to .config under HOME.
    CHECK_EQ(roamingDataFolder().path, fs::path("/home/someone/.config"));
    setVariable("XDG_DATA_HOME", nullptr);
    CHECK_EQ(localDataFolder().path, fs::path("/home/someone/.local/share"));
#endif
}

TEST_CASE(folderCreation)
{
    TempDir dir;
    // An empty string means success; otherwise the result is the error message.
    CHECK_EQ(createFolders(dir / "a" / "b" / "c"), std::string());
    CHECK(fs::is_directory(dir / "a" / "b" / "c"));
    CHECK_EQ(createFolders(dir / "a" / "b" / "c"), std::string()); // already there
    // A plain file in the middle of the path makes the creation fail on every platform.
    writeBytes(dir / "file", "x");
    const std::string failure = createFolders(dir / "file" / "sub");
    CHECK(!failure.empty());
    CHECK(failure.find("(os error ") != std::string::npos);
}

TEST_CASE(instanceLock)
{
    TempDir dir;
    {
        InstanceLock first("org.example.kasumiba-test", dir.path());
        CHECK(first.isFirst());
        // Both locks are held in one process, so the lock has to conflict between two holders
        // there as well. POSIX record locks taken with fcntl would not, as they belong to the
        // process.
        InstanceLock second("org.example.kasumiba-test", dir.path());
        CHECK(!second.isFirst());
        // The name is part of the lock, so different programs can share one folder.
        InstanceLock unrelated("org.example.other", dir.path());
        CHECK(unrelated.isFirst());
    }
    // Released with its holder; a lock file left behind does not block the next start.
    {
        InstanceLock again("org.example.kasumiba-test", dir.path());
        CHECK(again.isFirst());
    }
    // A runtime folder that does not exist never blocks the start either.
    InstanceLock nowhere("org.example.kasumiba-test", dir / "missing");
    CHECK(nowhere.isFirst());
}

TEST_CASE(localPeerOfTheSameUser)
{
#ifdef _WIN32
    const wchar_t *name = L"\\\\.\\pipe\\kasumiba-test-peer";
    HANDLE server
        = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    CHECK(server != INVALID_HANDLE_VALUE);
    // The client opens the pipe before the server waits for it, which lets one thread play both
    // ends.
    HANDLE client
        = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    CHECK(client != INVALID_HANDLE_VALUE);
    // With the client already there, this returns at once and reports ERROR_PIPE_CONNECTED, which
    // still means a working connection; that is why the result is not checked.
    ConnectNamedPipe(server, nullptr);
    // The flag is true for the client's end and false for the server's. Both ends belong to this
    // process, so the user must match either way.
    CHECK(localPeerIsSameUser(reinterpret_cast<std::intptr_t>(client), true));
    CHECK(localPeerIsSameUser(reinterpret_cast<std::intptr_t>(server), false));
    CloseHandle(client);
    CloseHandle(server);
#else
    int ends[2];
    // A socket pair is connected from the start and needs no path, and both ends carry this
    // process's user.
    CHECK(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0);
    CHECK(localPeerIsSameUser(ends[0], true));
    CHECK(localPeerIsSameUser(ends[1], false));
    ::close(ends[0]);
    ::close(ends[1]);
    // Something that is not a socket has no peer to trust.
    CHECK(!localPeerIsSameUser(-1, false));
#endif
}

#ifdef _WIN32
// tools/test-windows links the program's resource script into these test programs: its icon
// compiles, and Windows finds it in every size that a desktop asks for.
TEST_CASE(programIcon)
{
    // A null name gives the module of the running program itself, which is where the resources
    // were linked.
    HMODULE self = GetModuleHandleW(nullptr);
    CHECK(FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14))
          != nullptr); // RT_GROUP_ICON
    for (const int size : {16, 32, 48, 256}) {
        HANDLE icon = LoadImageW(self, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0);
        CHECK(icon != nullptr);
        // The icon was loaded without LR_SHARED, so it belongs to the caller and has to be
        // destroyed here.
        if (icon)
            DestroyIcon(static_cast<HICON>(icon));
    }
}
#endif

CHECK_MAIN()
