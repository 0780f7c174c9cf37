#include "platform/terminal/tty_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelmo {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

// A signal handler can reach nothing but what is stored here: the one piece of process-wide
// state the terminal needs. It is written before the handlers are installed and cleared after
// they are removed.
struct HandlerState {
    int tty_fd = -1;
    int pipe_fd = -1;
    termios saved{};
    char leave[128] = {};
    size_t leave_length = 0;
};
HandlerState g_handler_state;

void WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t written = write(fd, data, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        n -= static_cast<size_t>(written);
    }
}

void RestoreTerminalNow() {
    const HandlerState& s = g_handler_state;
    if (s.tty_fd < 0) return;
    // CAN ends whatever sequence the program was in the middle of writing.
    WriteAll(s.tty_fd, "\x18", 1);
    WriteAll(s.tty_fd, s.leave, s.leave_length);
    tcsetattr(s.tty_fd, TCSAFLUSH, &s.saved);
}

void NoteSignal(int signal_number) {
    const int saved_errno = errno;
    const char byte = static_cast<char>(signal_number);
    if (g_handler_state.pipe_fd >= 0) {
        [[maybe_unused]] const ssize_t ignored = write(g_handler_state.pipe_fd, &byte, 1);
    }
    errno = saved_errno;
}

void OnCrash(int signal_number) {
    RestoreTerminalNow();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void OnStop(int) {
    const int saved_errno = errno;
    RestoreTerminalNow();
    // SIGSTOP cannot be caught: the program stops here, and SIGCONT (noted on the pipe) makes
    // the main loop take the terminal back.
    kill(getpid(), SIGSTOP);
    errno = saved_errno;
}

void Install(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallTtySignalHandlers(int tty_fd, const termios& saved, int pipe_write_fd,
                              std::string_view leave) {
    HandlerState& s = g_handler_state;
    s.saved = saved;
    s.pipe_fd = pipe_write_fd;
    s.leave_length = std::min(leave.size(), sizeof s.leave);
    std::memcpy(s.leave, leave.data(), s.leave_length);
    s.tty_fd = tty_fd;
    for (int sig : kNotedSignals) Install(sig, NoteSignal, SA_RESTART);
    for (int sig : kCrashSignals) Install(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
    Install(SIGTSTP, OnStop, SA_RESTART);
    Install(SIGTTOU, SIG_IGN, 0);  // writes from the background must not stop us mid-restore
}

void RemoveTtySignalHandlers() {
    for (int sig : kNotedSignals) Install(sig, SIG_DFL, 0);
    for (int sig : kCrashSignals) Install(sig, SIG_DFL, 0);
    Install(SIGTSTP, SIG_DFL, 0);
    Install(SIGTTOU, SIG_DFL, 0);
    g_handler_state = HandlerState{};
}

}  // namespace kelmo
