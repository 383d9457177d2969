/*
 * Finds out whether another copy of the program runs, by looking for its image name under a
 * different process id. otherProcessRunning gets rows from its lister and passes them, with this
 * process's own id, to processListShowsOther. On Windows the rows are what tasklist prints;
 * elsewhere listProcesses builds rows of the same form from /proc, so one parser serves both. A
 * list that cannot be had gives the same answer as a list without another copy: false.
 */
#include "host/os/processes.h"

#include "host/os/environment.h"

#include <string>
#include <vector>

#ifdef _WIN32
#include "host/os/wide.h"
#include <windows.h>
#else
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Kasumiba::HostOs {

namespace {

// Works without the locale, unlike tolower; bytes outside A to Z, those of multi-byte UTF-8
// characters included, pass unchanged.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view stripQuotes(std::string_view field)
{
    while (!field.empty() && field.front() == '"')
        field.remove_prefix(1);
    while (!field.empty() && field.back() == '"')
        field.remove_suffix(1);
    return field;
}

#ifdef _WIN32

// Runs the lister without a console window and captures what it prints.
bool runTasklist(std::string_view imageName, std::string &output)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return false;
    // Both ends were created inheritable; the child needs just the write end, so the read end is
    // taken back out.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    // Kept in a std::wstring because CreateProcessW may write into the command line it is given,
    // so a literal would not do.
    std::wstring commandLine
        = L"tasklist /FI \"IMAGENAME eq " + toWide(imageName) + L"\" /FO CSV /NH";
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    // The child has its own copy by now. While this one stayed open the pipe would not break when
    // the child ends, and the read loop below would wait for ever.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return false;
    }
    char buffer[4096];
    bool readOk = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr)) {
            // A broken pipe is the normal end of the output: the last writer has closed its end.
            // Other errors make the whole list count as failed.
            readOk = GetLastError() == ERROR_BROKEN_PIPE;
            break;
        }
        if (got == 0)
            break;
        output.append(buffer, got);
    }
    CloseHandle(readEnd);
    // Waiting comes after the pipe is drained; a child with more output than the pipe holds would
    // otherwise block on writing while this side waited for it.
    const bool waited = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return readOk && waited;
}

#else

std::string imageOf(const std::string &pidFolder)
{
    char target[PATH_MAX];
    // readlink adds no terminating NUL, so the text is taken by its returned length.
    const ssize_t length = ::readlink((pidFolder + "/exe").c_str(), target, sizeof target - 1);
    if (length > 0) {
        std::string_view exe(target, static_cast<size_t>(length));
        // A replaced executable shows as "path (deleted)"; it is the same program still.
        constexpr std::string_view deleted = " (deleted)";
        if (exe.size() > deleted.size() && exe.substr(exe.size() - deleted.size()) == deleted)
            exe.remove_suffix(deleted.size());
        // For example, "/usr/bin/kasumiba (deleted)" has become "/usr/bin/kasumiba" above, and the
        // part after the last slash gives "kasumiba".
        const size_t slash = exe.rfind('/');
        return std::string(slash == std::string_view::npos ? exe : exe.substr(slash + 1));
    }
    // Other users' processes hide their executable; their short name is still readable.
    const int fd = ::open((pidFolder + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    // The process may have ended since its folder was listed; the empty name then simply fails to
    // match a non-empty image name.
    if (fd < 0)
        return {};
    char name[64];
    const ssize_t got = ::read(fd, name, sizeof name);
    ::close(fd);
    if (got <= 0)
        return {};
    std::string comm(name, static_cast<size_t>(got));
    if (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

// Lists the processes in the lister's row form, so that both systems share one reading.
bool listProcesses(std::string_view imageName, std::string &output)
{
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return false;
    while (const dirent *entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        // Process folders in /proc are named by their decimal id; entries such as "self" or
        // "meminfo" are passed over.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string image = imageOf("/proc/" + pid);
        if (equalsIgnoringAsciiCase(image, imageName))
            output += "\"" + image + "\",\"" + pid + "\"\n";
    }
    ::closedir(proc);
    return true;
}

#endif

} // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

bool processListShowsOther(std::string_view output, std::string_view imageName,
                           std::string_view ownId)
{
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string_view::npos)
            end = output.size();
        std::string_view line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Moved on before the checks below, because each continue would otherwise read the same
        // line again without end.
        start = end + 1;

        const size_t firstComma = line.find(',');
        if (firstComma == std::string_view::npos)
            continue;
        const size_t secondComma = line.find(',', firstComma + 1);
        const std::string_view image = stripQuotes(line.substr(0, firstComma));
        // In "Kasumiba.exe","1234","Console" the commas stand at 14 and 21, so 6 characters are
        // taken and lose their quotes: 1234. Rows from listProcesses have no second comma, and the
        // rest of the line is the id.
        const std::string_view pid = stripQuotes(line.substr(
            firstComma + 1, secondComma == std::string_view::npos ? std::string_view::npos
                                                                  : secondComma - firstComma - 1));
        if (!equalsIgnoringAsciiCase(image, imageName))
            continue;
        // Ids are compared as text, so ownId must be plain decimal, as std::to_string gives it.
        // This process's own row does not end the search.
        if (pid != ownId)
            return true;
    }
    return false;
}

std::optional<std::string> systemProcessList(std::string_view imageName)
{
    std::string output;
#ifdef _WIN32
    if (!runTasklist(imageName, output))
        return std::nullopt;
#else
    if (!listProcesses(imageName, output))
        return std::nullopt;
#endif
    return output;
}

bool otherProcessRunning(std::string_view imageName, const ProcessLister &lister)
{
    const std::optional<std::string> output = lister ? lister(imageName) : std::nullopt;
    if (!output)
        return false;
    return processListShowsOther(*output, imageName, std::to_string(currentProcessId()));
}

} // namespace Kasumiba::HostOs
