// The command loop of the main screen: polls the mouse and the keyboard, runs the command of a
// button or hot key to its end, passes clicks to the panels, and shows the idle mirror, until
// the user confirms Exit.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "ui/buttons.h"

namespace kelmo {

struct Program;
struct VarEntry;
struct VarList;

using CommandHandler = void (*)(Program&);

struct MainCommand {
    CommandHandler run = nullptr;      // none: the button does nothing
    bool needs_calc_dir = false;       // runs only while the calculator panel holds a directory
};

// By command code, 1 to 16; slot 0 stands for no command.
using CommandTable = std::array<MainCommand, kBarSlots + 1>;

// Two entries for one code do not build: kMainCommands is evaluated at compile time.
constexpr CommandTable CommandsOf(std::initializer_list<std::pair<uint8_t, MainCommand>> filled) {
    CommandTable table{};
    for (const auto& [code, command] : filled) {
        if (table[code].run != nullptr) {
            throw "two entries for one command code";
        }
        table[code] = command;
    }
    return table;
}

// The commands of the main buttons. Exit is the loop's own.
extern const CommandTable kMainCommands;

// Runs passes until the user confirms Exit; the caller then shuts the program down.
void MainLoop(Program& p, const CommandTable& commands = kMainCommands);

// The TEXT variable that Edit text opens: with exactly one entry selected in the archive, the
// last selected TEXT entry of the table the archive panel shows; none otherwise.
VarEntry* TextToEdit(const VarList& archive);

// Edits a TEXT variable of the archive; true when it changed.
using TextEditor = bool (*)(Program&, VarEntry&);
// The Edit text command with the given editor.
void EditSelectedText(Program& p, TextEditor edit);

}  // namespace kelmo
