#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace Kasumiba::HostOs {

// The points of an atomic write, in the order they run.
enum class WriteStep {
    Create,
    Write,
    Flush,
    Close,
    Verify,
    Backup,
    BackupRename,
    Rename,
    FolderFlush
};

// Called before each step. Returns 0 to go on, or an error code that the step then fails with.
// Tests use it to inject faults and to stop a writing process at every point.
using WriteFault = std::function<int(WriteStep step, const std::filesystem::path &temporary)>;

struct WriteResult
{
    bool ok = false;
    std::string message; // the UTF-8 failure text
};

// Replaces a file's content through a flushed and verified temporary sibling and one rename.
// With keepBackup the previous content is copied to the ".bak" sibling first, through a flushed
// temporary copy of its own and one rename. The target is never
// opened for writing, so after any failure it holds what it held before.
WriteResult writeTextAtomic(const std::filesystem::path &path, std::string_view text,
                            bool keepBackup, const WriteFault &fault = {});

// The description of bytes refused because their base64 text is damaged.
inline constexpr char NOT_BASE64[] = "the data is not valid base64";

// The same write for the bytes of a binary file sent as standard padded base64. A damaged text
// is refused before anything is written.
WriteResult writeBytesAtomic(const std::filesystem::path &path, std::string_view base64,
                             bool keepBackup, const WriteFault &fault = {});

} // namespace Kasumiba::HostOs
