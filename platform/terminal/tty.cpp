/*
 * Runs the controlling terminal through one descriptor, from opening it to giving it back. Opening
 * keeps the settings found and derives raw ones from them; entering applies the raw ones and
 * leaving puts the kept ones back, so the two can alternate around a stop. Signal handlers leave
 * signal numbers on a pipe, which the main loop empties at a time of its own choosing. Two helpers
 * apart from the class send standard error to a log and read the locale from the environment.
 */
#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/terminal/tty_signals.h"

namespace kelmo {
namespace {

// Works on a copy, so the caller's settings stay as they were found and can be put back later.
termios RawOf(termios t) {
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // With OPOST off a newline only moves down: output has to send its own carriage returns or
    // cursor positions.
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // Without ISIG, Ctrl+C and Ctrl+Z reach the program as the keys they are.
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// Opening /dev/tty made a file description of its own, so this flag does not reach the shell's
// standard input.
void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::string EnvOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

constexpr int kDrainQuietMs = 30;   // ms without input after which the reports have stopped
constexpr int kDrainLimitMs = 200;  // ms at most spent draining

}  // namespace

std::unique_ptr<Tty> Tty::Open(std::string& error) {
    const std::string term = EnvOr("TERM", "");
    if (term.empty() || term == "dumb") {
        error = "kelmo needs a full-screen terminal, and TERM is " +
                (term.empty() ? std::string("not set") : "\"" + term + "\"") +
                ". Run kelmo in a terminal such as xterm, GNOME Terminal, kitty or tmux.";
        return nullptr;
    }
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios saved{};
    if (fd < 0 || tcgetattr(fd, &saved) != 0) {
        error = std::string("kelmo needs a terminal to run in, and has none (/dev/tty: ") +
                std::strerror(errno) + ").";
        // Closing comes after the message is built, since it could change errno.
        if (fd >= 0) close(fd);
        return nullptr;
    }
    return std::unique_ptr<Tty>(new Tty(fd, saved));
}

Tty::Tty(int fd, const termios& saved) : fd_(fd), saved_(saved), raw_(RawOf(saved)) {
    // Non-blocking at both ends: a handler cannot hang on a full pipe, and TakeSignals stops once
    // the pipe is empty.
    if (pipe2(signal_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) signal_pipe_[0] = signal_pipe_[1] = -1;
    SetNonBlocking(fd_);
    InstallTtySignalHandlers(fd_, saved_, signal_pipe_[1], kLeaveSequence);
}

// The handlers go before the descriptors they write to are closed; otherwise a late signal could
// write to a closed or reused number.
Tty::~Tty() {
    Leave();
    RemoveTtySignalHandlers();
    for (int end : signal_pipe_) {
        if (end >= 0) close(end);
    }
    close(fd_);
}

void Tty::Enter() {
    tcsetattr(fd_, TCSAFLUSH, &raw_);
    Write(kEnterSequence);
    entered_ = true;
}

void Tty::Leave() {
    if (!entered_) return;
    Write(kLeaveSequence);
    // Drained while still raw, so that late reports are neither echoed nor held back for a
    // newline.
    DrainInput();
    tcsetattr(fd_, TCSAFLUSH, &saved_);
    entered_ = false;
}

void Tty::DrainInput() {
    // Mouse reports already on their way when the modes went off must not reach the shell.
    tcdrain(fd_);
    int spent = 0;
    while (spent < kDrainLimitMs) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, kDrainQuietMs) <= 0) break;
        if (ReadAvailable().empty()) break;
        // Each round counts as a full 30 ms however soon input came, so constant input ends the
        // loop after seven rounds (0, 30, ... 180).
        spent += kDrainQuietMs;
    }
    tcflush(fd_, TCIFLUSH);
}

void Tty::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            return;  // the terminal is gone (hung up): nothing more can be shown
        }
    }
}

// Empty means nothing waiting, end of file or an error alike.
std::string Tty::ReadAvailable() {
    std::string got;
    char buffer[4096];
    while (true) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
        // A read that did not fill the buffer took all there was: no second call to learn so.
        if (n > 0 && static_cast<size_t>(n) < sizeof buffer) return got;
        if (n <= 0 && !(n < 0 && errno == EINTR)) return got;
    }
}

std::vector<int> Tty::TakeSignals() {
    std::vector<int> signals;
    char buffer[64];
    ssize_t n;
    while ((n = read(signal_pipe_[0], buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < n; ++i) signals.push_back(static_cast<unsigned char>(buffer[i]));
    }
    return signals;
}

TerminalSize Tty::Size() const {
    winsize ws{};
    // Without a usable answer the default of 80 x 25 with no pixel size stands in.
    if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return {};
    return {ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
}

int RedirectStandardErrorToLog() {
    namespace fs = std::filesystem;
    const std::string state = EnvOr("XDG_STATE_HOME", "");
    const fs::path folder = !state.empty() ? fs::path(state) / "kelmo"
                                           : fs::path(EnvOr("HOME", "/tmp")) / ".local/state/kelmo";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    int log = open((folder / "kelmo.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) log = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (log < 0) return -1;
    // The copy must be taken before dup2 replaces descriptor 2.
    const int before = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    dup2(log, STDERR_FILENO);
    close(log);
    return before;
}

// The first variable that is not empty decides alone: LC_ALL=C gives false even with
// LANG=en_US.UTF-8.
bool LocaleIsUtf8() {
    std::string locale = EnvOr("LC_ALL", "");
    if (locale.empty()) locale = EnvOr("LC_CTYPE", "");
    if (locale.empty()) locale = EnvOr("LANG", "");
    for (char& c : locale) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
}

}  // namespace kelmo
