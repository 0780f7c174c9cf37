#include "platform/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kelmo {
namespace {

char LowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool MatchFrom(std::string_view mask, std::string_view name) noexcept {
    size_t m = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
            ++m, ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

bool IsHiddenName(std::string_view name) noexcept {
    return name.size() > 1 && name[0] == '.' && name != "..";
}

uint8_t AttributesOf(const struct stat& st, std::string_view name, bool writable) {
    const bool hidden = IsHiddenName(name);
    if (S_ISDIR(st.st_mode)) return file_attr::kDirectory | (hidden ? file_attr::kHidden : 0);
    uint8_t a = file_attr::kArchive;
    if (!writable) a |= file_attr::kReadOnly;
    if (hidden) a |= file_attr::kHidden;
    return a;
}

mode_t CurrentUmask() noexcept {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

DiskStatus StatusOf(bool worked) noexcept { return {worked ? 0 : errno}; }

std::string HomeFromEnvironment() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

// rename without replacing. A file system that cannot promise that is given a hard link
// (which never replaces either); one without hard links is asked first.
int RenameNoReplace(const char* from, const char* to) noexcept {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st{};
    if (lstat(from, &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (link(from, to) == 0) return unlink(from) == 0 ? 0 : errno;
        if (errno != EPERM && errno != EOPNOTSUPP) return errno;
    }
    if (lstat(to, &st) == 0) return EEXIST;
    return rename(from, to) == 0 ? 0 : errno;
}

bool SameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The temporary of a write: a short name of its own, so that it fits wherever the target's
// name fits, hidden, and told apart from the user's files by its exact shape.
constexpr std::string_view kTemporaryPrefix = ".kelmo-", kTemporarySuffix = ".part";
constexpr size_t kTemporaryNameLength = kTemporaryPrefix.size() + 6 + kTemporarySuffix.size();

bool IsTemporaryName(std::string_view name) noexcept {
    return name.size() == kTemporaryNameLength && name.starts_with(kTemporaryPrefix) &&
           name.ends_with(kTemporarySuffix);
}

// A writer holds the lock on its temporary from its making to its end; one that can be locked
// was left by a writer that was killed, and goes.
void RemoveIfAbandoned(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held{};
    struct stat named{};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        lstat(path.c_str(), &named) == 0 && SameFile(held, named)) {
        unlink(path.c_str());
    }
    close(fd);
}

void RemoveAbandonedTemporaries(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return;
    while (const dirent* e = readdir(d)) {
        if (IsTemporaryName(e->d_name)) RemoveIfAbandoned(folder + "/" + e->d_name);
    }
    closedir(d);
}

// The temporary file of one write, locked while it lives; removed unless it was published.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& folder) {
        // A file locked between its making and the lock may have been taken for an abandoned
        // one; a new one is made then.
        for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) MakeLocked(folder);
        if (fd_ < 0 && error_ == 0) error_ = EEXIST;
    }
    ~TemporaryFile() {
        if (fd_ < 0) return;
        if (!published_) unlink(path_.c_str());
        close(fd_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const noexcept { return fd_; }
    int error() const noexcept { return error_; }
    const std::string& path() const noexcept { return path_; }
    void Published() noexcept { published_ = true; }

  private:
    void MakeLocked(const std::string& folder) {
        path_ =
            folder + "/" + std::string(kTemporaryPrefix) + "XXXXXX" + std::string(kTemporarySuffix);
        const int fd =
            mkostemps(path_.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            return;
        }
        // Where the file system gives no locks, no remover can take the lock either.
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat held{};
        struct stat named{};
        if (fstat(fd, &held) == 0 && lstat(path_.c_str(), &named) == 0 && SameFile(held, named)) {
            fd_ = fd;
            return;
        }
        close(fd);
    }

    int fd_ = -1;
    int error_ = 0;
    std::string path_;
    bool published_ = false;
};

// A replacing file takes the old one's owner and group where this user may give them (root
// may; a member of the group may give the group), then its permission bits: the set-id bits
// only with the owner and group kept.
bool GiveOwner(int fd, uid_t owner, gid_t group) noexcept {
    return fchown(fd, owner, group) == 0;
}

int TakeOwnerAndMode(int fd, const struct stat& old) {
    const bool kept = GiveOwner(fd, old.st_uid, old.st_gid);
    if (!kept) GiveOwner(fd, static_cast<uid_t>(-1), old.st_gid);
    return fchmod(fd, old.st_mode & (kept ? 07777 : 0777)) == 0 ? 0 : errno;
}

std::string Normalise(const std::filesystem::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The rename lives in the folder: flushing it makes the new name last through a power cut.
int FlushFolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;  // EINVAL: nothing to flush
    close(fd);
    return error;
}

}  // namespace

bool WildcardMatch(std::string_view mask, std::string_view name) noexcept {
    if (mask == "*.*") return true;
    return MatchFrom(mask, name);
}

Disk::Disk() : cwd_(Normalise(std::filesystem::current_path())), home_(HomeFromEnvironment()) {}

Disk::Disk(std::string current_directory)
    : cwd_(Normalise(std::move(current_directory))), home_(HomeFromEnvironment()) {}

std::string Disk::Resolve(std::string_view path) const {
    const std::filesystem::path p(path);
    if (p.is_absolute()) return Normalise(p);
    return Normalise(std::filesystem::path(cwd_) / p);
}

DiskStatus Disk::ChangeDirectory(std::string_view path) {
    const std::string target = Resolve(path);
    struct stat st{};
    if (stat(target.c_str(), &st) != 0) return {errno};
    if (!S_ISDIR(st.st_mode)) return {ENOTDIR};
    // With the effective rights, which are the ones that the later opens run with.
    if (faccessat(AT_FDCWD, target.c_str(), X_OK, AT_EACCESS) != 0) return {errno};
    cwd_ = target;
    return {};
}

DiskStatus Disk::MakeDirectory(std::string_view path) {
    return StatusOf(mkdir(Resolve(path).c_str(), 0777) == 0);
}

DiskStatus Disk::RemoveDirectory(std::string_view path) {
    return StatusOf(rmdir(Resolve(path).c_str()) == 0);
}

DiskStatus Disk::DeleteFile(std::string_view path) {
    const std::string p = Resolve(path);
    if (IsDirectory(p)) return {EISDIR};
    return StatusOf(unlink(p.c_str()) == 0);
}

DiskStatus Disk::Rename(std::string_view from, std::string_view to) {
    return {RenameNoReplace(Resolve(from).c_str(), Resolve(to).c_str())};
}

bool Disk::Exists(std::string_view path) const {
    struct stat st{};
    return stat(Resolve(path).c_str(), &st) == 0;
}

bool Disk::IsDirectory(std::string_view path) const {
    struct stat st{};
    return stat(Resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::vector<DirEntry>> Disk::List(std::string_view folder, std::string_view mask,
                                               FolderEntries folders) const {
    Listing listing = ReadListing(folder, mask, folders);
    if (listing.status.error != 0 && listing.entries.empty()) return std::nullopt;
    return std::move(listing.entries);
}

namespace {

// An entry that stat cannot follow: a link in a loop or to nothing is listed as a file with its
// reason; a file gone meanwhile is simply not there; anything else could not be read.
void AddUnreachable(Listing& listing, const std::string& full, std::string_view name,
                    std::string_view mask) {
    const int error = errno;
    struct stat link{};
    if (lstat(full.c_str(), &link) != 0) {
        if (errno != ENOENT) listing.status = {errno};
        return;
    }
    if (!WildcardMatch(mask, name)) return;
    DirEntry entry{std::string(name), AttributesOf(link, name, true), 0, link.st_mtime};
    entry.unreachable = error;
    listing.entries.push_back(std::move(entry));
}

}  // namespace

Listing Disk::ReadListing(std::string_view folder, std::string_view mask,
                          FolderEntries folders) const {
    const bool include_folders = folders == FolderEntries::Listed;
    const std::string dir = Resolve(folder);
    Listing listing;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        listing.status = {errno};
        return listing;
    }
    std::vector<DirEntry>& entries = listing.entries;
    for (;;) {
        errno = 0;
        const dirent* e = readdir(d);
        if (e == nullptr) {
            if (errno != 0) listing.status = {errno};
            break;
        }
        const std::string_view name = e->d_name;
        if (name == "." || name == ".." || IsTemporaryName(name)) continue;
        const std::string full = dir + "/" + std::string(name);
        struct stat st{};
        if (stat(full.c_str(), &st) != 0) {
            AddUnreachable(listing, full, name, mask);
            continue;
        }
        const bool is_dir = S_ISDIR(st.st_mode);
        if (is_dir ? !include_folders : !WildcardMatch(mask, name)) continue;
        const bool writable = access(full.c_str(), W_OK) == 0;
        entries.push_back({std::string(name), AttributesOf(st, name, writable),
                           is_dir ? 0 : static_cast<uint64_t>(st.st_size), st.st_mtime});
    }
    closedir(d);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    if (include_folders && dir != "/") entries.insert(entries.begin(), {"..", file_attr::kDirectory, 0, 0});
    return listing;
}

std::optional<uint64_t> Disk::FreeSpace(std::string_view path) const {
    if (fixed_free_space_) return *fixed_free_space_;
    struct statvfs vfs{};
    if (statvfs(Resolve(path).c_str(), &vfs) != 0) return std::nullopt;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

std::string ReadFailureText(const FileRead& read) {
    switch (read.failure) {
        case ReadFailure::kNone:
            return {};
        case ReadFailure::kMissing:
            return "not found";
        case ReadFailure::kNotRegular:
            return "not a regular file";
        case ReadFailure::kTooLarge:
            return "larger than " + std::to_string(read.limit) + " bytes";
        case ReadFailure::kSystem:
            return std::strerror(read.error);
    }
    return {};
}

namespace {

FileRead Failed(ReadFailure failure, int error, uint64_t limit) {
    FileRead r;
    r.failure = failure;
    r.error = error;
    r.limit = limit;
    return r;
}

FileRead FailedWithErrno(uint64_t limit) {
    const int error = errno;
    const bool missing = error == ENOENT || error == ENOTDIR;
    return Failed(missing ? ReadFailure::kMissing : ReadFailure::kSystem, error, limit);
}

// Reads at most one byte more than the limit, so that a file that grew past it is noticed.
FileRead ReadOpenFile(int fd, uint64_t limit) {
    FileRead r;
    r.limit = limit;
    uint8_t chunk[65536];
    for (;;) {
        const uint64_t room = limit + 1 - r.bytes.size();
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, room));
        const ssize_t n = read(fd, chunk, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FailedWithErrno(limit);
        if (n == 0) return r;
        r.bytes.insert(r.bytes.end(), chunk, chunk + n);
        if (r.bytes.size() > limit) return Failed(ReadFailure::kTooLarge, 0, limit);
    }
}

}  // namespace

namespace {

// A regular file opened for reading, or why it was not: non-blocking, so that a pipe with no
// writer returns at once, and never anything but a regular file, so that no device (a link to
// /dev/zero) can feed a reader without end.
struct OpenedFile {
    int fd = -1;
    uint64_t size = 0;
    FileRead failure;
};

OpenedFile OpenRegularFile(const std::string& path, uint64_t limit) {
    OpenedFile f;
    f.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f.fd < 0) {
        f.failure = FailedWithErrno(limit);
        return f;
    }
    struct stat st{};
    if (fstat(f.fd, &st) != 0) {
        f.failure = FailedWithErrno(limit);
    } else if (!S_ISREG(st.st_mode)) {
        f.failure = Failed(ReadFailure::kNotRegular, 0, limit);
    } else {
        f.size = static_cast<uint64_t>(st.st_size);
        return f;
    }
    close(f.fd);
    f.fd = -1;
    return f;
}

}  // namespace

FileRead Disk::ReadLimited(std::string_view path, uint64_t max_bytes) const {
    const OpenedFile f = OpenRegularFile(Resolve(path), max_bytes);
    if (f.fd < 0) return f.failure;
    FileRead r = f.size > max_bytes ? Failed(ReadFailure::kTooLarge, 0, max_bytes)
                                    : ReadOpenFile(f.fd, max_bytes);
    close(f.fd);
    return r;
}

std::optional<std::vector<uint8_t>> Disk::ReadFile(std::string_view path,
                                                   uint64_t max_bytes) const {
    FileRead r = ReadLimited(path, max_bytes);
    if (!r.ok()) return std::nullopt;
    return std::move(r.bytes);
}

std::string WriteResult::Reason() const { return std::strerror(error); }

std::optional<std::vector<uint8_t>> Disk::ReadFileStart(std::string_view path,
                                                        size_t max_bytes) const {
    const int fd = OpenRegularFile(Resolve(path), max_bytes).fd;
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> bytes(max_bytes);
    size_t done = 0;
    while (done < max_bytes) {
        const ssize_t n = read(fd, bytes.data() + done, max_bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(done);
    return bytes;
}

int Disk::WriteAll(int fd, const std::vector<uint8_t>& bytes) const {
    constexpr size_t kPiece = 16384;
    size_t done = 0;
    while (done < bytes.size()) {
        if (write_probe_) {
            if (const int error = write_probe_(done)) return error;
        }
        const ssize_t n = write(fd, bytes.data() + done, std::min(kPiece, bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<size_t>(n);
    }
    return fsync(fd) == 0 ? 0 : errno;
}

namespace {

// A symbolic link to a file is written through: the file it names is replaced and the link stays.
std::string FollowedLink(const std::string& path) {
    struct stat link{};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    std::error_code error;
    const std::filesystem::path followed = std::filesystem::canonical(path, error);
    return error ? path : followed.string();
}

}  // namespace

WriteResult Disk::WriteFile(std::string_view path, const std::vector<uint8_t>& bytes,
                            Replace replace) const {
    const std::string target = FollowedLink(Resolve(path));
    struct stat old{};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        return {S_ISDIR(old.st_mode) ? EISDIR : EPERM};  // never a folder or a device
    }
    if (exists && replace == Replace::Never) return {EEXIST};
    // The folder's write right would let the file be replaced; the file's own is asked for.
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return {errno};
    const std::string folder = std::filesystem::path(target).parent_path().string();
    RemoveAbandonedTemporaries(folder);
    TemporaryFile temp(folder);
    if (temp.fd() < 0) return {temp.error()};
    int error = exists ? TakeOwnerAndMode(temp.fd(), old)
                       : (fchmod(temp.fd(), 0666 & ~CurrentUmask()) == 0 ? 0 : errno);
    if (error == 0) error = WriteAll(temp.fd(), bytes);
    if (error == 0) {
        error = replace == Replace::Allowed
                    ? (rename(temp.path().c_str(), target.c_str()) == 0 ? 0 : errno)
                    : RenameNoReplace(temp.path().c_str(), target.c_str());
    }
    if (error != 0) return {error};
    temp.Published();
    return {FlushFolderOf(target)};
}

}  // namespace kelmo
