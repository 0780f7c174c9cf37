// The Port command: the eight ports and the USB cable as buttons, of which only the present
// ones can be pressed; the chosen one is the link port until the program ends.
#pragma once

#include "ui/buttons.h"

namespace kelmo {

struct Program;

inline constexpr Button kPortButtons[9] = {
    MakeButton(32, 7, " COM{74}1{70} "_ct, '1'),  MakeButton(32, 9, " COM{74}2{70} "_ct, '2'),
    MakeButton(32, 11, " C{74}O{70}M3 "_ct, 'O'), MakeButton(32, 13, " CO{74}M{70}4 "_ct, 'M'),
    MakeButton(41, 7, " {74}L{70}PT1 "_ct, 'L'),  MakeButton(41, 9, " L{74}P{70}T2 "_ct, 'P'),
    MakeButton(41, 11, " LPT{74}3{70} "_ct, '3'), MakeButton(41, 13, " LPT{74}4{70} "_ct, '4'),
    MakeButton(37, 15, " {74}U{70}SB "_ct, 'U'),
};
inline constexpr Button kCancelButton = MakeButton(35, 17, " {74}C{70}ancel "_ct, 'C');
inline constexpr int kCancelSlot = 10;

void ChoosePort(Program& p);

}  // namespace kelmo
