// The test rig: a fresh program on the headless host with a virtual clock, a script of keys,
// mouse actions and waits, and the text page read back for golden screens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless_frontend.h"
#include "shell/program.h"

namespace kelmo::test {

// Keystrokes as the BIOS gives them: character and scan code.
inline constexpr Keystroke kEnter{0x0D, 0x1C}, kEsc{0x1B, 0x01}, kBackspace{0x08, 0x0E},
    kTab{0x09, 0x0F};
constexpr Keystroke Extended(uint8_t scan_code) { return {0, scan_code}; }
constexpr Keystroke FunctionKey(int n) {
    return Extended(static_cast<uint8_t>(n <= 10 ? scan::kF1 + n - 1 : scan::kF11 + n - 11));
}
Keystroke Alt(char letter);

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const noexcept { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// While it lives, a test that runs as root runs with the rights of the user "nobody", so that
// file permissions apply to it; Active() is false when the rights cannot be dropped.
class OrdinaryUser {
public:
    OrdinaryUser();
    ~OrdinaryUser();
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;
    bool Active() const noexcept { return active_; }

private:
    bool dropped_ = false;
    bool active_ = false;
};

class TestProgram {
public:
    // The program's current directory is `cwd`, or a temporary folder of its own.
    explicit TestProgram(std::string cwd = {});

    // Script: each input is handed over at the script's time, which Wait moves on. Time passes
    // for the program only while it waits, and a scripted input never arrives before its time.
    TestProgram& Key(Keystroke k);
    TestProgram& Keys(std::string_view typed);  // characters as typed, in code page 437
    TestProgram& Utf8Keys(std::string_view typed);  // as a terminal sends them, in UTF-8
    TestProgram& Press(int column, int row, uint8_t buttons = 1);
    TestProgram& Release();
    TestProgram& MoveTo(int column, int row);
    TestProgram& Click(int column, int row, uint8_t buttons = 1);  // press and release at once
    // The wheel turned over the cell, notches away from the user negative; the pointer stays.
    TestProgram& Wheel(int column, int row, int notches);
    TestProgram& Wait(uint16_t ticks);
    // The script's time catches up with the program's clock, for scripts written as it runs.
    TestProgram& Now();

    uint64_t Ticks() const { return TimerTicksAt(clock.Now()); }
    Nanos ScriptTime() const { return script_time_; }

    VirtualClock clock;
    HeadlessFrontend frontend{clock};
    CapturedConsole console;
    std::unique_ptr<TempDir> own_dir;
    Host host;
    Program program;

private:
    TestProgram& Schedule(std::variant<Keystroke, MouseReport, WheelReport> input);

    Nanos script_time_ = 0;
    MouseReport mouse_{320, 100, 0};
};

// The program as it is before its command loop starts: timer, mouse, background, status line,
// and both lists initialised (not drawn).
void PrepareLists(ListsContext& lists);

// Reads n bytes off the cable; stops at the first link error, which then stays in its LinkError.
std::vector<uint8_t> ReceiveBytes(Machine& m, Cable& cable, size_t n);

// What a shell command prints on its standard output.
std::string ShellOutput(const std::string& command);

// The page as 25 lines of glyphs (UTF-8), and as 25 lines of attributes in hex.
std::string ScreenText(const TextPage& page);
std::string ScreenAttributes(const TextPage& page);
// One row's glyphs, trailing blanks kept; or `width` cells of it from `column`.
std::string RowText(const TextPage& page, int row);
std::string RowText(const TextPage& page, int row, int column, int width);

// Compares the page with tests/golden/NAME.txt and fails with a readable diff. With the
// environment variable KELMO_UPDATE_GOLDEN=1 the golden file is written instead.
void ExpectScreen(const TextPage& page, std::string_view name);

}  // namespace kelmo::test
