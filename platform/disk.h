// The file system as the program sees it: a current directory of its own, folder listings with
// the old wildcard masks and attribute bytes, and whole-file reads and safe writes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelmo {

// Attribute bits of a listing entry, as the old file system gave them.
namespace file_attr {
inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;
}  // namespace file_attr

// How a whole-file read ended. Only regular files are read: a pipe, a device or a folder in a
// file's place is refused before a byte is taken, so that nothing can block or feed the program
// without end, and a file larger than its reader can hold is refused at its size.
enum class ReadFailure : uint8_t { kNone, kMissing, kNotRegular, kTooLarge, kSystem };

struct FileRead {
    std::vector<uint8_t> bytes;
    ReadFailure failure = ReadFailure::kNone;
    int error = 0;         // the system's errno for kSystem
    uint64_t limit = 0;    // the size limit it was read with
    bool ok() const noexcept { return failure == ReadFailure::kNone; }
};

// Why a read failed, in a few words for the status line ("not a regular file", "larger than
// 65536 bytes", the system's own reason); the empty text for a read that succeeded.
std::string ReadFailureText(const FileRead& read);

// What the program reads when the reader names no limit of its own.
inline constexpr uint64_t kDefaultReadLimit = 16u << 20;

struct DirEntry {
    std::string name;
    uint8_t attributes = 0;
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since the epoch
    // For an entry that cannot be followed (a symbolic link in a loop or to nothing), the
    // system's errno for it; such an entry is listed as a file of size 0.
    int unreachable = 0;
    friend bool operator==(const DirEntry&, const DirEntry&) = default;
};

// The old wildcards: "*" any run of characters, "?" any one character; letters match without
// regard to case. "*.*" matches every name, with or without a dot.
bool WildcardMatch(std::string_view mask, std::string_view name) noexcept;

// How a write ended: error 0, or the errno of the step that failed.
struct WriteResult {
    int error = 0;
    explicit operator bool() const noexcept { return error == 0; }
    std::string Reason() const;  // the system's own words for the error
};
// The other disk operations (folder changes, renames, listings) end the same way.
using DiskStatus = WriteResult;

// A folder's entries and how the reading went: a folder that cannot be opened gives no entries
// and its reason; one whose entries could be read only in part gives those and the reason. An
// entry that cannot be followed is listed (with its reason) and does not count as unread; the
// temporary files of writes, finished or cut short, are never listed.
// Whether a listing names the folders too (and ".." first, but in the root).
enum class FolderEntries : uint8_t { Omitted, Listed };

struct Listing {
    std::vector<DirEntry> entries;
    DiskStatus status;
};

// Whether a write may take the place of a file that exists under its name. Never: the write
// fails with EEXIST, even for a file that appears while it is written, so that no file is
// replaced unasked. Allowed: the file is replaced, keeping its permission bits (and its owner
// and group where this user may give them), unless this user may not write it.
enum class Replace : uint8_t { Never, Allowed };

// For tests: asked before each piece written to the temporary file, with the bytes written so
// far; an answer other than 0 fails the write with that errno, as a full disk would.
using WriteProbe = std::function<int(size_t bytes_written)>;

class Disk {
public:
    // Starts in the process's current directory.
    Disk();
    explicit Disk(std::string current_directory);

    const std::string& CurrentDirectory() const noexcept { return cwd_; }
    // An absolute path for a path relative to the current directory.
    std::string Resolve(std::string_view path) const;
    DiskStatus ChangeDirectory(std::string_view path);
    DiskStatus MakeDirectory(std::string_view path);
    DiskStatus RemoveDirectory(std::string_view path);
    DiskStatus DeleteFile(std::string_view path);
    // Never replaces an entry that exists under the new name (EEXIST then).
    DiskStatus Rename(std::string_view from, std::string_view to);
    bool Exists(std::string_view path) const;
    bool IsDirectory(std::string_view path) const;

    // The entries of a folder whose names match the mask, sorted by name; ".." first in every
    // folder but the root. Folders are listed with FolderEntries::Listed, whatever the mask.
    std::optional<std::vector<DirEntry>> List(std::string_view folder, std::string_view mask,
                                              FolderEntries folders) const;
    // The same listing, with what went wrong while it was read.
    Listing ReadListing(std::string_view folder, std::string_view mask,
                        FolderEntries folders) const;
    // The bytes that this user may still write on the file system holding the path.
    std::optional<uint64_t> FreeSpace(std::string_view path) const;
    // For tests: every file system reports this much free space (nullopt: cannot tell).
    void FixFreeSpace(std::optional<uint64_t> bytes) { fixed_free_space_ = bytes; }
    // The user's home folder (HOME when the disk was made); "" when there is none.
    const std::string& HomeDirectory() const noexcept { return home_; }
    void SetHomeDirectory(std::string home) { home_ = std::move(home); }

    // The whole of a regular file of at most `max_bytes` bytes, or why it could not be read.
    FileRead ReadLimited(std::string_view path, uint64_t max_bytes) const;
    // The same without the reason: no value for a file that is missing or refused.
    std::optional<std::vector<uint8_t>> ReadFile(std::string_view path,
                                                 uint64_t max_bytes = kDefaultReadLimit) const;
    // At most max_bytes from the start of the file; fewer when the file is shorter.
    std::optional<std::vector<uint8_t>> ReadFileStart(std::string_view path, size_t max_bytes) const;
    // Crash-safe: writes a temporary file of a short name of its own beside the target, flushes
    // it to the device, renames it into the target's place and flushes the folder, so that at
    // every moment the target is the old file or the new one, whole. A failure leaves the old
    // file and no temporary behind, and says why; the temporaries that a killed program left in
    // the folder are removed by the next write there. A symbolic link to a file is written
    // through: the file it leads to is replaced, and the link stays.
    WriteResult WriteFile(std::string_view path, const std::vector<uint8_t>& bytes,
                          Replace replace) const;
    void SetWriteProbe(WriteProbe probe) { write_probe_ = std::move(probe); }

private:
    int WriteAll(int fd, const std::vector<uint8_t>& bytes) const;

    std::string cwd_;
    WriteProbe write_probe_;
    std::string home_;
    std::optional<std::optional<uint64_t>> fixed_free_space_;
};

}  // namespace kelmo
