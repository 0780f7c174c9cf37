// The messages a device gives when it cannot be opened: what went wrong, with which device and
// port, and what the user can do about it.
#pragma once

#include <string>
#include <string_view>

namespace kelmo {

// `port` is the port's name (COM1, LPT2), `path` the device, `error` the errno of the failure.
// A busy device names the process that holds its lock when the system tells.
std::string DeviceOpenError(std::string_view port, const std::string& path, int error);

// Refuses what is not a character device (a regular file, a pipe) named as a port's device;
// the empty text when it is one.
std::string CheckCharacterDevice(int fd, std::string_view port, const std::string& path);

// An exclusive-use lock on an open device, so that two programs never share one cable; the
// empty text when it was taken.
std::string LockDevice(int fd, std::string_view port, const std::string& path);

}  // namespace kelmo
