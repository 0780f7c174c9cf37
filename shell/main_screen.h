// The main screen: the archive panel on the left, the calculator panel on the right, the column
// of command buttons between them, the title row and the status row.
#pragma once

#include <cstdint>
#include <string>

#include "ui/buttons.h"

namespace kelmo {

struct Program;

// The command codes of the main button bar: a button's slot is its code.
namespace main_command {
inline constexpr uint8_t kToArchive = 1, kToCalc = 2, kDelete = 3, kRename = 5, kEditText = 10,
                         kDirectory = 11, kScreenDump = 12, kPort = 13, kLoad = 14, kSave = 15,
                         kExit = 16;
}  // namespace main_command

inline constexpr const char* kMainTitle = "   Kelmo! v1.1   01/31/98";
inline constexpr int kMainTitleColumn = 26;

// The arrows carry the hot key FFh, which a keyboard gives only through Alt and the keypad.
inline constexpr Button kArchiveArrowsButton = MakeButton(31, 3, "{74}<{70}<<"_ct, kNoHotKey);
inline constexpr Button kCalcArrowsButton = MakeButton(45, 3, "{70}>>{74}>"_ct, kNoHotKey);
inline constexpr Button kDeleteArrowsButton = MakeButton(31, 5, "{74}<{70}<<"_ct, kNoHotKey);
inline constexpr Button kRenameArrowsButton = MakeButton(31, 7, "{74}<{70}<<"_ct, kNoHotKey);
inline constexpr Button kEditTextButton = MakeButton(33, 11, "  {74}E{70}dit text  "_ct, 'E');
inline constexpr Button kDirectoryButton = MakeButton(33, 9, "  {74}T{70}I92  dir  "_ct, 'T');
inline constexpr Button kScreenDumpButton = MakeButton(33, 13, " Screen {74}D{70}ump "_ct, 'D');
inline constexpr Button kLoadButton = MakeButton(33, 17, "    {74}L{70}oad     "_ct, 'L');
inline constexpr Button kSaveButton = MakeButton(33, 19, "    {74}S{70}ave     "_ct, 'S');
inline constexpr Button kExitButton = MakeButton(33, 21, "    E{74}x{70}it     "_ct, 'X');

// The Port button's caption for port n: "  {74}P{70}ort " with the port's name and two blanks.
std::string PortCaption(uint8_t n);

// The Port button with the caption that names the current port. The caption must outlive it.
constexpr Button PortButton(ColourText caption) {
    return MakeButton(33, 15, caption, 'P');
}

// The main bar with the given Port button, which must outlive the bar.
constexpr ButtonBar MainButtonBar(const Button& port) {
    using namespace main_command;
    return BarOf({{kToArchive, &kArchiveArrowsButton},
                  {kToCalc, &kCalcArrowsButton},
                  {kDelete, &kDeleteArrowsButton},
                  {kRename, &kRenameArrowsButton},
                  {kEditText, &kEditTextButton},
                  {kDirectory, &kDirectoryButton},
                  {kScreenDump, &kScreenDumpButton},
                  {kPort, &port},
                  {kLoad, &kLoadButton},
                  {kSave, &kSaveButton},
                  {kExit, &kExitButton}});
}

// Paints every cell of the main screen, shows the pointer and arms the idle countdown.
void DrawMainScreen(Program& p);
// Draws the main button bar with the program's current Port caption.
void DrawMainButtonBar(Program& p);
// The code of the main button that a left press at (x, y) (key 0) or the key chooses; 0 if none.
uint8_t HitMainButtonBar(Program& p, int x, int y, uint8_t key);
// The main button of the code shows its press; the code, or 0 for none.
uint8_t PressMainButton(Program& p, uint8_t code);

}  // namespace kelmo
