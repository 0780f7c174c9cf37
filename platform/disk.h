// The file system as the program sees it: a current directory of its own, folder listings with
// the old wildcard masks and attribute bytes, and whole-file reads and safe writes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmo {

// Attribute bits of a listing entry, as the old file system gave them.
namespace attr {
inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;
}  // namespace attr

struct DirEntry {
    std::string name;
    uint8_t attributes = 0;
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since the epoch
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
    bool ChangeDirectory(std::string_view path);
    bool MakeDirectory(std::string_view path);
    bool RemoveDirectory(std::string_view path);
    bool DeleteFile(std::string_view path);
    bool Rename(std::string_view from, std::string_view to);
    bool Exists(std::string_view path) const;
    bool IsDirectory(std::string_view path) const;

    // The entries of a folder whose names match the mask, sorted by name; ".." first in every
    // folder but the root. Folders are listed when include_folders is set, whatever the mask.
    std::optional<std::vector<DirEntry>> List(std::string_view folder, std::string_view mask,
                                              bool include_folders) const;
    std::optional<uint64_t> FreeSpace(std::string_view path) const;

    std::optional<std::vector<uint8_t>> ReadFile(std::string_view path) const;
    // Crash-safe: writes a temporary file beside the target, flushes it to the device, renames
    // it over the target and flushes the folder, so that at every moment the target is the old
    // file or the new one, whole. A failure leaves the old file and no temporary behind, and
    // says why.
    WriteResult WriteFile(std::string_view path, const std::vector<uint8_t>& bytes) const;
    void SetWriteProbe(WriteProbe probe) { write_probe_ = std::move(probe); }

private:
    int WriteAll(int fd, const std::vector<uint8_t>& bytes) const;

    std::string cwd_;
    WriteProbe write_probe_;
};

}  // namespace kelmo
