/*
 * Runs a program without a real screen or keyboard and checks what it shows. Scripted keys and
 * mouse actions are stamped with a script time of their own and queued at the frontend, while the
 * program's clock runs separately; the script time is pulled up to that clock before each input.
 * Text pages are turned into plain lines of glyphs and hex attributes, which are compared with
 * stored golden files or written to them. The remaining helpers give tests a temporary folder,
 * reduced rights, bytes off the cable and shell output.
 */
#include "tests/rig/rig.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "machine/mouse.h"
#include "machine/timer.h"
#include "link/cable.h"
#include "lists/var_list.h"
#include "platform/cp437.h"
#include "platform/terminal/input_decoder.h"
#include "ui/screen.h"

namespace kelmo::test {
namespace {

std::filesystem::path GoldenPath(std::string_view name) {
    return std::filesystem::path(KELMO_GOLDEN_DIR) / (std::string(name) + ".txt");
}

// Glyphs and attributes share one file, so a change of colour alone also fails the comparison.
std::string GoldenText(const TextPage& page) {
    return "# text\n" + ScreenText(page) + "# attributes\n" + ScreenAttributes(page);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The differing lines side by side, with a marker under the first differing character.
std::string Diff(const std::string& expected, const std::string& actual) {
    const auto want = Lines(expected), got = Lines(actual);
    std::ostringstream out;
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "<missing>";
        const std::string g = i < got.size() ? got[i] : "<missing>";
        if (w == g) continue;
        out << "line " << i + 1 << ":\n  expected |" << w << "|\n  actual   |" << g << "|\n";
    }
    return out.str();
}

}  // namespace

Keystroke Alt(char letter) { return Extended(scan::OfLetter(letter)); }

TempDir::TempDir() {
    // mkdtemp replaces the X's in place, so it needs a writable string, and the final name is
    // known only after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kelmo-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {
constexpr uid_t kNobody = 65534;
}  // namespace

OrdinaryUser::OrdinaryUser() {
    // Without root, permissions apply already: the object is active, but there is nothing to
    // restore.
    if (geteuid() != 0) {
        active_ = true;
        return;
    }
    // The group goes first, because after the user is changed the process no longer has the right
    // to change its group. If the user cannot be changed, the group is put back, so the rights are
    // never left half dropped.
    if (setegid(kNobody) != 0) return;
    if (seteuid(kNobody) != 0) {
        static_cast<void>(setegid(0));
        return;
    }
    dropped_ = active_ = true;
}

OrdinaryUser::~OrdinaryUser() {
    if (!dropped_) return;
    // Reverse order: root must be regained before the group can be set. This works because only
    // the effective ids were changed.
    static_cast<void>(seteuid(0));
    static_cast<void>(setegid(0));
}

// The temporary folder is made only when no directory is given. It is declared before host and
// program, so it is there when they are built and is removed after they are gone.
TestProgram::TestProgram(std::string cwd)
    : own_dir(cwd.empty() ? std::make_unique<TempDir>() : nullptr),
      host(clock, frontend, console, Disk(cwd.empty() ? own_dir->path().string() : cwd)),
      program(host) {}

TestProgram& TestProgram::Schedule(std::variant<Keystroke, MouseReport, WheelReport> input) {
    // Keeps an input from being stamped in the past: with the script at 0 and the clock at 500, it
    // is due at 500. Inputs with no wait between them can share one time.
    Now();
    frontend.Schedule({script_time_, input});
    return *this;
}

TestProgram& TestProgram::Key(Keystroke k) { return Schedule(k); }

TestProgram& TestProgram::Keys(std::string_view typed) {
    for (char c : typed) Key({static_cast<uint8_t>(c), scan::OfLetter(c)});
    return *this;
}

TestProgram& TestProgram::Utf8Keys(std::string_view typed) {
    while (!typed.empty()) {
        const Utf8Decoded d = DecodeUtf8At(typed);
        // Characters that have no keystroke are skipped. Moving on by at least one byte keeps the
        // loop from hanging on a decoded length of zero.
        if (const auto k = KeystrokeOfCharacter(d.code_point)) Key(*k);
        typed.remove_prefix(std::max<size_t>(d.length, 1));
    }
    return *this;
}

TestProgram& TestProgram::Press(int column, int row, uint8_t buttons) {
    mouse_ = {column * kMouseUnitsPerCell, row * kMouseUnitsPerCell, buttons};
    return Schedule(mouse_);
}

TestProgram& TestProgram::Release() {
    // Position is kept from the last press or move, so the release happens where the pointer is.
    mouse_.buttons = 0;
    return Schedule(mouse_);
}

TestProgram& TestProgram::MoveTo(int column, int row) {
    // The buttons stay as they are: Press, MoveTo, Release makes a drag.
    mouse_.x = column * kMouseUnitsPerCell;
    mouse_.y = row * kMouseUnitsPerCell;
    return Schedule(mouse_);
}

TestProgram& TestProgram::Wheel(int column, int row, int notches) {
    return Schedule(WheelReport{column * kMouseUnitsPerCell, row * kMouseUnitsPerCell, notches});
}

TestProgram& TestProgram::Click(int column, int row, uint8_t buttons) {
    return Press(column, row, buttons).Release();
}

TestProgram& TestProgram::Wait(uint16_t ticks) {
    Now();
    // Goes to the start of a tick, not a full span onwards: from the middle of tick 10, a wait of
    // 1 ends where tick 11 starts, half a tick later.
    script_time_ = TimerTickStart(TimerTicksAt(script_time_) + ticks);
    return *this;
}

TestProgram& TestProgram::Now() {
    // Moves forward only; a script already ahead of the clock keeps its time.
    script_time_ = std::max(script_time_, clock.Now());
    return *this;
}

void PrepareLists(ListsContext& lists) {
    InstallTimer(lists);
    ResetMouse(lists);
    ClearScreen(lists, attr::kBackground);
    // Comes after the clearing, which would wipe it.
    WriteStatusLine(lists, kStatusRow, "");
    InitArchiveList(lists);
    InitCalcList(lists);
}

std::vector<uint8_t> ReceiveBytes(Machine& m, Cable& cable, size_t n) {
    std::vector<uint8_t> got;
    while (got.size() < n) {
        const uint8_t b = GetByte(m, cable);
        // The error is looked at before the byte is stored, so the byte of a failed read is
        // dropped. A result shorter than n tells the caller that the link failed.
        if (cable.link_error != 0) break;
        got.push_back(b);
    }
    return got;
}

std::string ShellOutput(const std::string& command) {
    std::string out;
    // Only standard output is caught, and the exit status is not reported. A pipe that cannot be
    // opened gives empty text.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string RowText(const TextPage& page, int row, int column, int width) {
    std::string text;
    // The range is cut at the right edge of the page. A cell's mark follows its glyph as a second
    // code point, so the text can hold more code points than cells.
    for (int col = column; col < std::min(column + width, kTextColumns); ++col) {
        const VideoCell& cell = page.At(col, row);
        AppendUtf8(text, CellGlyph(cell));
        if (cell.mark != 0) AppendUtf8(text, cell.mark);
    }
    return text;
}

std::string RowText(const TextPage& page, int row) { return RowText(page, row, 0, kTextColumns); }

std::string ScreenText(const TextPage& page) {
    std::string text;
    for (int row = 0; row < kTextRows; ++row) text += RowText(page, row) + "\n";
    return text;
}

std::string ScreenAttributes(const TextPage& page) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (int row = 0; row < kTextRows; ++row) {
        for (int col = 0; col < kTextColumns; ++col) {
            const uint8_t a = page.At(col, row).attr;
            // Two digits a cell, high half first: 0x1F becomes "1F", and column 10 starts at
            // character 20 of its line.
            text += kHex[a >> 4];
            text += kHex[a & 0x0F];
        }
        text += "\n";
    }
    return text;
}

void ExpectScreen(const TextPage& page, std::string_view name) {
    const std::filesystem::path path = GoldenPath(name);
    const std::string actual = GoldenText(page);
    const char* update = std::getenv("KELMO_UPDATE_GOLDEN");
    // Only the value "1" rewrites the file, and then nothing is compared.
    if (update != nullptr && std::string_view(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The failure does not end the test, so one run can report several screens.
        ADD_FAILURE() << "no golden screen " << path
                      << " (run with KELMO_UPDATE_GOLDEN=1 to write it); the screen is:\n"
                      << actual;
        return;
    }
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (expected != actual) ADD_FAILURE() << "screen differs from " << path << "\n" << Diff(expected, actual);
}

}  // namespace kelmo::test
