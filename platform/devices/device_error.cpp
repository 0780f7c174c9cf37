#include "platform/devices/device_error.h"

#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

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
            return Subject(port, path) + " busy: another program is using it";
        default:
            return Subject(port, path) + ": " + std::strerror(error) + "; check " + key;
    }
}

std::string LockDevice(int fd, std::string_view port, const std::string& path) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    return DeviceOpenError(port, path, errno == EWOULDBLOCK ? EBUSY : errno);
}

}  // namespace kelmo
