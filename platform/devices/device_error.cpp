#include "platform/devices/device_error.h"

#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kelmo {
namespace {

// The messages go to the status line after "Error : ", so they are kept to one short line.
std::string Subject(std::string_view port, const std::string& path) {
    return std::string(port) + " " + path;
}

// The group that may use the device, as the system names it; a serial port is usually in
// "dialout", a parallel port in "lp".
std::string DeviceGroup(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    const group* g = getgrgid(st.st_gid);
    return g && g->gr_gid != 0 ? g->gr_name : std::string();
}

std::string PermissionAdvice(const std::string& path) {
    const std::string group = DeviceGroup(path);
    if (group.empty()) return "ask for read and write access";
    return "join group " + group + " and log in again";
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 4711 00:1b:6 0 EOF", the file given as
// major:minor (hex) and inode of the file system it lives on. A waiter's line has "->" after
// the number and holds nothing.
std::string HolderPid(std::string_view proc_locks, const std::string& file_id) {
    std::istringstream lines{std::string(proc_locks)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, id;
        fields >> number >> kind;
        if (kind == "->") continue;
        fields >> mode >> access >> pid >> id;
        if (id == file_id) return pid;
    }
    return {};
}

std::string ProcessName(const std::string& pid) {
    std::string name = ReadWholeFile("/proc/" + pid + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    return name.empty() ? "a process" : name;
}

// Who holds the lock on the device, as "name (pid N)", when the system tells.
std::string HolderIn(std::string_view proc_locks, const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const std::string pid = HolderPid(proc_locks, id);
    if (pid.empty()) return {};
    return ProcessName(pid) + " (pid " + pid + ")";
}

std::string BusyMessage(std::string_view port, const std::string& path) {
    const std::string holder = HolderIn(ReadWholeFile("/proc/locks"), path);
    if (holder.empty()) return Subject(port, path) + " busy: another program is using it";
    return Subject(port, path) + " busy: " + holder + " is using it";
}

}  // namespace

std::string CheckCharacterDevice(int fd, std::string_view port, const std::string& path) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return DeviceOpenError(port, path, errno);
    if (S_ISCHR(st.st_mode)) return {};
    return Subject(port, path) + " is not a device; check " + std::string(port) + "_DEVICE";
}

std::string DeviceOpenError(std::string_view port, const std::string& path, int error) {
    const std::string key = std::string(port) + "_DEVICE";
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return Subject(port, path) + " not found: connect it or set " + key;
        case EACCES:
        case EPERM:
            return Subject(port, path) + ": no access; " + PermissionAdvice(path);
        case EBUSY:
        case EWOULDBLOCK:
            return BusyMessage(port, path);
        default:
            return Subject(port, path) + ": " + std::strerror(error) + "; check " + key;
    }
}

std::string LockDevice(int fd, std::string_view port, const std::string& path) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    return DeviceOpenError(port, path, errno == EWOULDBLOCK ? EBUSY : errno);
}

}  // namespace kelmo
