// A serial line on a pseudo-terminal: its slave end is what a serial driver opens as if it were
// a port, its master end carries a LinkPeer's bytes. The loop that serves the peer sleeps in
// poll until a byte arrives, a byte of the peer comes due, or SIGINT or SIGTERM stops it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/devices/link_peer.h"

namespace kelmo {

class PseudoTerminal {
  public:
    // A new pseudo-terminal with its slave end in raw mode, or none with the reason in error.
    static std::optional<PseudoTerminal> Open(std::string& error);
    PseudoTerminal(PseudoTerminal&& other) noexcept;
    PseudoTerminal& operator=(PseudoTerminal&&) = delete;
    ~PseudoTerminal();

    const std::string& SlavePath() const noexcept { return slave_path_; }
    // Makes link_path a symbolic link to the slave end, replacing an older symbolic link there;
    // it is removed again with the pseudo-terminal, unless what is there by then is not the link
    // made here.
    bool LinkAs(const std::string& link_path, std::string& error);
    int master_fd() const noexcept { return master_; }

  private:
    PseudoTerminal(int master, int slave, std::string path)
        : master_(master), slave_(slave), slave_path_(std::move(path)) {}
    int master_ = -1;
    int slave_ = -1;  // held open so that the line stays up while no driver has it open
    void RemoveOwnLink();

    std::string slave_path_;
    std::string link_path_;
    std::pair<dev_t, ino_t> link_identity_{};  // the link made, as lstat knows it
};

// SIGINT and SIGTERM, blocked and taken as readable events from the moment this is made.
class StopSignals {
  public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();
    int fd() const noexcept { return fd_; }

  private:
    int fd_ = -1;
};

// Serves the peer until a stop signal arrives; returns that signal's number, or 0 with the
// reason in error when the line fails. next_byte_time tells when the peer's next byte is due.
int ServePeer(PseudoTerminal& pty, LinkPeer& peer, const Clock& clock,
              const std::function<Nanos()>& next_byte_time, const StopSignals& stop,
              std::string& error);

}  // namespace kelmo
