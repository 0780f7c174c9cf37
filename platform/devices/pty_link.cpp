/*
 * Runs a byte-level peer behind a pseudo-terminal. Open creates the two ends, LinkAs can give the
 * slave a stable name, and ServePeer then loops on the master end: it queues the peer's due bytes,
 * sleeps in poll, and writes the queue out or hands received bytes to the peer. StopSignals must
 * exist before the loop starts, since the loop reads SIGINT and SIGTERM from its descriptor.
 * Failures travel as text in the caller's error string.
 */
#include "platform/devices/pty_link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace kelmo {
namespace {

// Reads errno, so it must run before any call that can change it; Open builds its message first
// and closes the descriptors afterwards.
std::string Reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

bool MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

timespec Timeout(Nanos now, Nanos due) {
    // A due time already past gives a zero timeout, so poll returns at once; 1 500 000 000 ns
    // ahead becomes 1 s and 500 000 000 ns.
    const Nanos wait = std::max<Nanos>(0, due - now);
    return {static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
}

// Moves the bytes that have come due from the peer to the line's output.
void TakeDueBytes(LinkPeer& peer, Nanos now, std::vector<uint8_t>& out) {
    while (const auto byte = peer.PendingByte(now)) {
        out.push_back(*byte);
        // PendingByte repeats the same byte until this call, so without it the loop would not end.
        peer.ByteTaken(now);
    }
}

bool WriteSome(int fd, std::vector<uint8_t>& out, std::string& error) {
    const ssize_t n = write(fd, out.data(), out.size());
    if (n < 0 && errno != EAGAIN && errno != EINTR) return error = Reason("write"), false;
    // After a short write only the accepted bytes leave the queue; the rest, or the whole queue
    // after EAGAIN or EINTR, waits for the next round.
    if (n > 0) out.erase(out.begin(), out.begin() + n);
    return true;
}

bool ReadSome(int fd, LinkPeer& peer, const Clock& clock, std::string& error) {
    uint8_t buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return error = Reason("read"), false;
    // Bytes from one read share one arrival time. When read gave -1 with EAGAIN or EINTR, the loop
    // below does not run.
    const Nanos now = clock.Now();
    for (ssize_t i = 0; i < n; ++i) peer.ReceiveByte(buf[i], now);
    return true;
}

}  // namespace

std::optional<PseudoTerminal> PseudoTerminal::Open(std::string& error) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) return error = Reason("posix_openpt"), std::nullopt;
    const char* name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
    const int slave = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave < 0 || !MakeRaw(slave)) {
        error = Reason("pseudo-terminal slave");
        if (slave >= 0) close(slave);
        close(master);
        return std::nullopt;
    }
    return PseudoTerminal(master, slave, name);
}

// The source is left with -1 descriptors and an empty link path, so its destructor neither closes
// the line nor removes the link. Open relies on this when its temporary is moved into the
// optional.
PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : master_(std::exchange(other.master_, -1)),
      slave_(std::exchange(other.slave_, -1)),
      slave_path_(std::move(other.slave_path_)),
      link_path_(std::move(other.link_path_)),
      link_identity_(other.link_identity_) {
    other.link_path_.clear();
}

PseudoTerminal::~PseudoTerminal() {
    RemoveOwnLink();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

bool PseudoTerminal::LinkAs(const std::string& link_path, std::string& error) {
    std::error_code ec;
    // symlink_status looks at the link itself and not at its target, so a dangling link can still
    // be replaced.
    const auto status = std::filesystem::symlink_status(link_path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_symlink(status)) {
        error = link_path + " exists and is not a symbolic link";
        return false;
    }
    std::filesystem::remove(link_path, ec);
    // This call overwrites ec, so a removal that failed shows up here, as a link that cannot be
    // created.
    std::filesystem::create_symlink(slave_path_, link_path, ec);
    if (ec) return error = link_path + ": " + ec.message(), false;
    struct stat made {};
    if (lstat(link_path.c_str(), &made) != 0)
        return error = link_path + ": " + std::strerror(errno), false;
    link_path_ = link_path;
    link_identity_ = {made.st_dev, made.st_ino};
    return true;
}

// Removes the link only while it is the one LinkAs made (the same inode and target): a file
// or link put there since stays.
void PseudoTerminal::RemoveOwnLink() {
    if (link_path_.empty()) return;
    struct stat now {};
    if (lstat(link_path_.c_str(), &now) != 0 || !S_ISLNK(now.st_mode)) return;
    if (std::pair{now.st_dev, now.st_ino} != link_identity_) return;
    // A freed inode number comes back soon: the link's target tells a new link from this one.
    std::error_code ec;
    if (std::filesystem::read_symlink(link_path_, ec) != slave_path_ || ec) return;
    unlink(link_path_.c_str());
}

StopSignals::StopSignals() {
    const sigset_t set = StopSet();
    // Blocking comes before signalfd: an unblocked SIGINT or SIGTERM would take its normal action
    // instead of waiting to be read from the descriptor.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

StopSignals::~StopSignals() {
    if (fd_ >= 0) close(fd_);
    const sigset_t set = StopSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

int ServePeer(PseudoTerminal& pty, LinkPeer& peer, const Clock& clock,
              const std::function<Nanos()>& next_byte_time, const StopSignals& stop,
              std::string& error) {
    if (stop.fd() < 0) return error = "cannot watch for SIGINT and SIGTERM", 0;
    std::vector<uint8_t> out;
    for (;;) {
        TakeDueBytes(peer, clock.Now(), out);
        // POLLOUT is requested only while bytes are queued; otherwise a writable line would wake
        // poll on every pass.
        pollfd fds[2] = {
            {pty.master_fd(), static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0},
            {stop.fd(), POLLIN, 0}};
        // Queued output needs no timer, because POLLOUT ends the wait. kNever becomes a null
        // timeout, which waits without limit.
        const Nanos due = out.empty() ? next_byte_time() : kNever;
        const timespec timeout = Timeout(clock.Now(), due);
        if (ppoll(fds, 2, due == kNever ? nullptr : &timeout, nullptr) < 0 && errno != EINTR) {
            return error = Reason("poll"), 0;
        }
        // Tested before the line, so steady traffic cannot hold up a stop.
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (read(stop.fd(), &info, sizeof info) == sizeof info) {
                return static_cast<int>(info.ssi_signo);
            }
        }
        // A hang-up reported together with readable input does not end the loop yet: the remaining
        // bytes are read first.
        if ((fds[0].revents & (POLLERR | POLLNVAL | POLLHUP)) && !(fds[0].revents & POLLIN)) {
            return error = "the pseudo-terminal hung up", 0;
        }
        if ((fds[0].revents & POLLOUT) && !WriteSome(pty.master_fd(), out, error)) return 0;
        if ((fds[0].revents & POLLIN) && !ReadSome(pty.master_fd(), peer, clock, error)) return 0;
    }
}

}  // namespace kelmo
