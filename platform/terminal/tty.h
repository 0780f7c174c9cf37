// The controlling terminal: raw mode, the alternate screen, mouse reports and bracketed paste
// while the program runs, and the terminal as it was on every way out: a normal exit, the
// signals that end a program, crashes, and around a stop by job control.
#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/screen_writer.h"

namespace kelmo {

// Turned on at start: the alternate screen, mouse reports of presses, drags and motion in the
// SGR form, bracketed paste; the cursor hidden until the page places it.
inline constexpr std::string_view kEnterSequence =
    "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h\x1b[?2004h";
inline constexpr std::string_view kLeaveSequence =
    "\x1b[?2004l\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";

class Tty {
  public:
    // Opens the controlling terminal and takes it over; on failure says why in `error`.
    static std::unique_ptr<Tty> Open(std::string& error);
    ~Tty();
    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;

    int fd() const noexcept { return fd_; }
    // Readable when a signal has been noted.
    int signal_fd() const noexcept { return signal_pipe_[0]; }

    // Writes every byte (the terminal may take them in parts).
    void Write(std::string_view bytes);
    // What the terminal has sent so far; never blocks.
    std::string ReadAvailable();
    // The signals noted since the last call, oldest first.
    std::vector<int> TakeSignals();
    TerminalSize Size() const;

    // Raw mode and the program's terminal modes; again after the program was stopped.
    void Enter();
    // Back to the terminal as it was: modes off, pending mouse reports drained, settings back.
    void Leave();

  private:
    Tty(int fd, const termios& saved);
    void DrainInput();

    int fd_;
    termios saved_;
    termios raw_;
    int signal_pipe_[2] = {-1, -1};
    bool entered_ = false;
};

// Standard error goes to kelmo.log in the user's state folder, never onto the page; the
// descriptor of what it was before is returned (-1 when it could not be kept).
int RedirectStandardErrorToLog();

// The user's locale speaks UTF-8 (LC_ALL, else LC_CTYPE, else LANG).
bool LocaleIsUtf8();

}  // namespace kelmo
