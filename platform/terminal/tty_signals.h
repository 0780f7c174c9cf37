// The signal side of the terminal: handlers that note signals on a pipe for the main loop,
// and that restore the terminal themselves when the program crashes or is stopped.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace kelmo {

// Signals the main loop acts on; each arrives as one byte on the pipe.
inline constexpr int kNotedSignals[] = {SIGWINCH, SIGCONT, SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// Installs the handlers for this terminal; `leave` is written on a crash or a stop.
void InstallTtySignalHandlers(int tty_fd, const termios& saved, int pipe_write_fd,
                              std::string_view leave);
// Puts the default handlers back.
void RemoveTtySignalHandlers();

}  // namespace kelmo
