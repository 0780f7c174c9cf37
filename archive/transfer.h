// The two commands of the Transfer row: fetch the selected calculator variables into the
// archive, and send the selected archive variables to the calculator. Each takes either the
// selected folders of its source panel with all their variables (the panel at its list of
// folders) or the selected variables of the folder the panel shows; ".." is never taken.
#pragma once

#include <cstdint>
#include <string>

#include "lists/var_list.h"
#include "ui/buttons.h"
#include "ui/colour_text.h"

namespace kelmo {

struct UiContext;
struct ArchiveContext;

struct ConflictAnswer {
    Conflict outcome = Conflict::None;
    VarName new_name{};  // for Rename: lower case, blank-padded
};

// What a name already taken leads to: the question, or overwriting without one.
enum class OnConflict : uint8_t { Overwrite, Ask };
// The *_OVERWRITE_CONFIRM setting's answer.
constexpr OnConflict OnConflictWhen(bool confirm) noexcept {
    return confirm ? OnConflict::Ask : OnConflict::Overwrite;
}

// The variables of table `folder` of `list` (".." aside) are searched for `name`. When one has
// it and the user is asked, they choose Overwrite, Rename (typing names until one is free, an
// empty name or Esc skipping) or Skip; otherwise it is overwritten.
ConflictAnswer ResolveNameConflict(UiContext& ui, ColourText title, const VarName& name,
                                   const VarList& list, int folder, OnConflict on_conflict);

// Makes the archive folder current (creating it when missing) and shows it in its panel. A
// 33rd folder is refused with a message: false.
bool EnterArchiveFolder(ArchiveContext& p, const VarName& name);

inline constexpr ColourText kFetchTitle = " TI92->PC transfer ";
inline constexpr ColourText kSendTitle = " PC->TI92 transfer ";

void TransferToArchive(ArchiveContext& p);
void TransferToCalc(ArchiveContext& p);

}  // namespace kelmo
