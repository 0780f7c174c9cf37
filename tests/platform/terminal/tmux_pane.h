// The built program in a real terminal: a tmux server of its own with one pane, driven with
// keys and raw bytes and read back. The tests of a binary that defines KELMO_BINARY and
// KELMO_DEMO_BINARY use it.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/rig/rig.h"

namespace kelmo::test {

inline std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline bool TmuxPresent() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct PaneSetup {
    std::string binary = KELMO_DEMO_BINARY;
    int columns = 80;
    int rows = 25;
    std::string env = "LANG=C.UTF-8";
    std::string ini;  // kelmo!.ini in the folder the program starts in, when not empty
    std::string folder;  // where the program starts; a folder of the pane's own when empty

    PaneSetup& In(std::string f) { return folder = std::move(f), *this; }
    PaneSetup& Size(int c, int r) { return columns = c, rows = r, *this; }
    PaneSetup& Env(std::string e) { return env = std::move(e), *this; }
    PaneSetup& Program(std::string ini_text) {
        return binary = KELMO_BINARY, ini = std::move(ini_text), *this;
    }
};

// One tmux server of its own, with one pane running the program in a folder of its own (or the
// one given), between two snapshots of the terminal's settings.
class TmuxPane {
  public:
    explicit TmuxPane(const PaneSetup& setup)
        : socket_("kelmo-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial_)),
          folder_(setup.folder.empty() ? own_dir_.path() : std::filesystem::path(setup.folder)) {
        if (!setup.ini.empty()) std::ofstream(folder_ / "kelmo!.ini") << setup.ini;
        const std::string here = folder_.string();
        const std::string script = "ulimit -c 0; cd " + here + "; stty -g > " + In("before") +
                                   "; env XDG_STATE_HOME=" + here + " " + setup.env + " " +
                                   setup.binary + " & echo $! > " + In("pid") +
                                   "; wait $!; rc=$?; stty -g > " + In("after") +
                                   "; echo KELMO_EXIT=$rc; sleep 30";
        Tmux("-f /dev/null new-session -d -x " + std::to_string(setup.columns) + " -y " +
             std::to_string(setup.rows) + " " + Quoted("sh -c " + Quoted(script)));
    }
    ~TmuxPane() { Tmux("kill-server"); }

    std::string Tmux(const std::string& args) const {
        // tmux itself runs without the test's preloaded libraries; a pane's program that needs
        // them is given them in PaneSetup::env.
        return ShellOutput("env -u TMUX -u LD_PRELOAD tmux -L " + socket_ + " " + args + " 2>&1");
    }
    std::string Capture() const { return Tmux("capture-pane -p"); }
    void Keys(const std::string& keys) const { Tmux("send-keys " + keys); }
    // Raw bytes, as a terminal sends them for a mouse report.
    void Bytes(const std::string& bytes) const {
        std::string hex;
        char buffer[4];
        for (unsigned char b : bytes) {
            std::snprintf(buffer, sizeof buffer, "%02x ", b);
            hex += buffer;
        }
        Tmux("send-keys -H " + hex);
    }
    // Polls the pane until the text shows, for at most a few seconds.
    bool WaitFor(const std::string& text) const {
        return PollUntil([&] { return Capture().find(text) != std::string::npos; });
    }
    bool WaitUntilShown(const std::function<bool(const std::string& shown)>& done) const {
        return PollUntil([&] { return done(Capture()); });
    }
    bool Until(const std::function<bool()>& done) const { return PollUntil(done); }
    // Polls the pane until the text is gone.
    bool WaitForGone(const std::string& text) const {
        return PollUntil([&] { return Capture().find(text) == std::string::npos; });
    }
    bool WaitForFlags(const std::string& flags) const {
        return PollUntil([&] { return Flags() == flags; });
    }
    std::string Flags() const {
        return Tmux(
            "display -p '#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}'");
    }
    std::string SettingsBefore() const { return ReadFile(In("before")); }
    std::string SettingsAfter() const { return ReadFile(In("after")); }
    std::string Pid() const { return ReadFile(In("pid")); }
    std::string Log() const { return ReadFile(In("kelmo/kelmo.log")); }
    // A file of the folder the program runs in.
    std::string FileText(const std::string& name) const { return ReadFile(In(name)); }
    std::string Cursor() const { return Tmux("display -p '#{cursor_flag} #{cursor_x},#{cursor_y}'"); }
    // The folder the program runs in.
    const std::filesystem::path& Folder() const noexcept { return folder_; }

  private:
    static bool PollUntil(const std::function<bool()>& done) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < give_up) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string In(const std::string& name) const { return (folder_ / name).string(); }

    static inline int serial_ = 0;
    TempDir own_dir_;
    std::string socket_;
    std::filesystem::path folder_;
};

}  // namespace kelmo::test
