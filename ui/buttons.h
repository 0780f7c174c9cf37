// On-screen buttons, the bars that group them (the slot number is the command code), and the
// modal message box that returns the slot of the answer.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/disk.h"
#include "ui/colour_text.h"

namespace kelmo {

struct UiContext;

inline constexpr uint8_t kNoHotKey = 0xFF;
inline constexpr int kBarSlots = 16;

struct Button {
    uint8_t x = 0;       // column of the caption's first cell
    uint8_t y = 0;       // row of the caption
    uint8_t width = 0;   // cells the caption covers
    ColourText caption;  // "{74}" before the hot-key letter, "{70}" after it
    uint8_t hotKey = kNoHotKey;
};

// The width follows from the caption, so that the two cannot disagree.
constexpr Button MakeButton(uint8_t x, uint8_t y, ColourText caption, uint8_t hotKey) {
    return {x, y, static_cast<uint8_t>(VisibleLength(caption)), caption, hotKey};
}

// Slots 1 to 16; an empty slot holds no button and is skipped.
struct ButtonBar {
    std::array<const Button*, kBarSlots> slots{};
    uint8_t escape_slot = 0;  // the slot Esc chooses in a message box; 0: Esc chooses none
    const Button* Slot(int n) const noexcept { return slots[static_cast<size_t>(n - 1)]; }
};

constexpr ButtonBar BarOf(std::initializer_list<std::pair<int, const Button*>> filled) {
    ButtonBar bar;
    for (const auto& [slot, button] : filled) bar.slots[static_cast<size_t>(slot - 1)] = button;
    return bar;
}

inline constexpr Button kYesButton = MakeButton(30, 13, "  {74}Y{70}es  "_ct, 'Y');
inline constexpr Button kNoButton = MakeButton(43, 13, "  {74}N{70}o  "_ct, 'N');
inline constexpr ButtonBar YesNoBar = BarOf({{1, &kYesButton}, {2, &kNoButton}});
// For a question whose Yes cannot be undone: Esc answers No.
inline constexpr ButtonBar YesNoEscNoBar = [] {
    ButtonBar bar = YesNoBar;
    bar.escape_slot = 2;
    return bar;
}();

inline constexpr Button kOverwriteButton = MakeButton(23, 13, " {74}O{70}verwrite "_ct, 'O');
inline constexpr Button kRenameButton = MakeButton(37, 13, " {74}R{70}ename "_ct, 'R');
inline constexpr Button kSkipButton = MakeButton(49, 13, " {74}S{70}kip "_ct, 'S');
inline constexpr ButtonBar ConflictBar =
    BarOf({{1, &kOverwriteButton}, {2, &kRenameButton}, {3, &kSkipButton}});

void DrawRaisedButton(UiContext& ui, const Button& button);
void DrawPressedButton(UiContext& ui, const Button& button);
void DrawButtonBar(UiContext& ui, const ButtonBar& bar);
// The slot of the button that a left press at cell (x, y) (key 0) or the key chooses, after
// animating it; 0 when none is chosen. A press chooses only when released over its button.
uint8_t HitButtonBar(UiContext& ui, const ButtonBar& bar, int x, int y, uint8_t key);
// The button of the slot shows its press as its hot key shows it; the slot, or 0 when empty.
uint8_t PressBarSlot(UiContext& ui, const ButtonBar& bar, int slot);
// Shows title, text (and a second line below it, when given) and the bar's buttons in a window
// and waits until one of them is chosen; returns its slot. Returns 0, showing nothing, when the
// box cannot be opened (no window left or a text too wide for the screen).
uint8_t MessageBox(UiContext& ui, ColourText title, ColourText text, const ButtonBar& bar,
                   ColourText second_line = {});

// What the user chose for a name already taken: the slots of ConflictBar.
enum class Conflict : uint8_t { None = 0, Overwrite = 1, Rename = 2, Skip = 3 };
// Asks the question with ConflictBar's buttons. A box that cannot be opened answers Skip, so
// that nothing is replaced unasked.
Conflict AskConflict(UiContext& ui, ColourText title, const std::string& question);
// The question for a file that exists already.
Conflict AskFileConflict(UiContext& ui, ColourText title, std::string_view file);

// What may be done with a file about to be written: its answer, and whether the write may
// replace a file of that name.
struct FileAnswer {
    Conflict conflict = Conflict::Overwrite;
    Replace replace = Replace::Never;
};
// Before a file is written. A file not there yet is written without replacing, so that one that
// appears before the write fails it (EEXIST) and is asked about then; an existing file is asked
// about (replaced unasked with FILE_OVERWRITE_CONFIRM off). A folder in the file's place is not
// asked about: the write says why it cannot be.
FileAnswer AskBeforeWriting(UiContext& ui, ColourText title, const std::string& file);

}  // namespace kelmo
