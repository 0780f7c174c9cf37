#include "archive/transfer.h"

#include <functional>
#include <string>

#include "archive/archive_context.h"
#include "archive/calc_directory.h"
#include "archive/variable.h"
#include "machine/mouse.h"
#include "machine/timer.h"
#include "link/packet.h"
#include "lists/panel.h"
#include "lists/status_message.h"
#include "ui/buttons.h"
#include "ui/input_line.h"
#include "ui/screen.h"
#include "formats/ti_chars.h"
#include "ui/text.h"

namespace kelmo {
namespace {

constexpr int kLastColumn = 79;
constexpr ColourText kSkipHint = "{74}ESC{70} to skip variable"_ct;
constexpr ColourText kRenameTitle = " Rename variable "_ct;

// Folder-list walk: every variable of each selected folder. Current-folder walk: the selected
// variables of the folder the source panel shows.
enum class Walk : uint8_t { Folders, CurrentFolder };
// Stop: ESC ended the walk.
enum class Next : uint8_t { GoOn, Stop };

// The progress bar is on the status row: the pointer stays above it while a variable moves.
class MouseOffStatusRow {
  public:
    explicit MouseOffStatusRow(Machine& m) : m_(m) {
        SetMouseWindow(m_, 0, 0, kLastColumn, kStatusRow - 1);
    }
    ~MouseOffStatusRow() { SetMouseWindow(m_, 0, 0, kLastColumn, kStatusRow); }
    MouseOffStatusRow(const MouseOffStatusRow&) = delete;
    MouseOffStatusRow& operator=(const MouseOffStatusRow&) = delete;

  private:
    Machine& m_;
};

// Whether a variable of that name is in the way.
using NameTaken = std::function<bool(const VarName& name)>;

bool AnySelected(const VarList& list) {
    const int first = list.folder == 0 ? 1 : kFirstVariableSlot;
    for (int slot = first; slot <= SlotCount(list, list.folder); ++slot) {
        if (EntryAt(list, list.folder, slot)->selected) return true;
    }
    return false;
}

ConflictAnswer AskNewName(UiContext& ui, const VarName& name, const NameTaken& taken) {
    const std::string prompt = "New name for " + Quoted(name) + " : ";
    ConflictAnswer answer{Conflict::Skip, {}};
    for (;;) {
        WriteStatusLine(ui, kStatusRow, kSkipHint);
        const std::string typed =
            TrimRight(TiLowerCase(InputLine(ui, kRenameTitle, prompt, kNameLength)));
        if (typed.empty()) break;
        if (typed.find('\\') != std::string::npos) continue;  // it would split folder and name
        const VarName candidate = MakeVarName(typed);
        if (!taken(candidate)) {
            answer = {Conflict::Rename, candidate};
            break;
        }
    }
    WriteStatusLine(ui, kStatusRow, "");
    return answer;
}

ConflictAnswer ResolveConflict(UiContext& ui, ColourText title, const VarName& name,
                               const NameTaken& taken, OnConflict on_conflict) {
    if (!taken(name)) return {Conflict::None, {}};
    if (on_conflict == OnConflict::Overwrite) return {Conflict::Overwrite, {}};
    const Conflict chosen =
        AskConflict(ui, title, "   Variable " + Quoted(name) + " already exists.  ");
    if (chosen != Conflict::Rename) return {chosen, {}};
    return AskNewName(ui, name, taken);
}

void RedrawWithStatus(ArchiveContext& p) {
    WriteStatusLine(p, kStatusRow, "");
    DrawPanel(p, p.archive, PanelPart::WithStatus);
    DrawPanel(p, p.calc, PanelPart::WithStatus);
}

void ShowFolderLists(ArchiveContext& p) {
    for (VarList* list : {&p.archive, &p.calc}) {
        list->folder = 0;
        list->firstVisible = 1;
    }
}

template <class Action>
Next ForEachVariable(VarList& source, Walk walk, Action action) {
    const int folder = source.folder;
    for (int slot = kFirstVariableSlot; slot <= SlotCount(source, folder); ++slot) {
        VarEntry& v = *EntryAt(source, folder, slot);
        if (walk == Walk::CurrentFolder && !v.selected) continue;
        if (action(v) == Next::Stop) return Next::Stop;
    }
    return Next::GoOn;
}

void DeselectTransferred(ArchiveContext& p, VarList& source, VarEntry& v, Walk walk) {
    if (!p.config.auto_deselect) return;
    v.selected = false;
    if (walk == Walk::CurrentFolder) DrawPanel(p, source, PanelPart::ListOnly);
}

void DeselectWalkedFolder(ArchiveContext& p, VarEntry& folder) {
    if (p.config.auto_deselect) folder.selected = false;
}

// Asked before the get, so that a variable with no place in the archive is not fetched.
bool ArchiveHasRoom(ArchiveContext& p, const VarName& name) {
    if (HasRoomForVariable(p.archive, name)) return true;
    const VarName& folder = EntryAt(p.archive, kRootTable, p.archive.folder)->name;
    ShowStatusMessage(p, "Archive folder " + Quoted(folder) +
                             " holds 95 variables: " + Quoted(name) + " not fetched");
    return false;
}

// The new entry would fall below the panel's last row: the panel moves on by one.
void KeepNewEntryInView(VarList& archive) {
    if (SlotCount(archive, archive.folder) + 1 >
        archive.firstVisible + archive.bottomRow - archive.topRow) {
        ++archive.firstVisible;
    }
}

// The archive's copy takes the fetched block itself; the calculator entry keeps none.
VarEntry ArchiveCopy(VarEntry& fetched, const VarName& name, CalcModel model) {
    VarEntry copy;
    copy.size = fetched.size;
    copy.type = fetched.type;
    copy.attribute = fetched.attribute;
    copy.model = model;
    copy.folder = fetched.folder;
    copy.name = name;
    copy.data = std::move(fetched.data);
    return copy;
}

void StoreFetched(ArchiveContext& p, VarEntry& fetched, const VarName& name, Walk walk) {
    DeselectTransferred(p, p.calc, fetched, walk);
    KeepNewEntryInView(p.archive);
    // The room was made sure of before the get.
    static_cast<void>(
        InsertVariable(p.devices.heap, p.archive, ArchiveCopy(fetched, name, LinkModel(p))));
    DrawPanel(p, p.archive, PanelPart::ListOnly);
    p.flags.archive_saved = false;
    Delay(p, p.config.get_interleave_delay);
}

Next ReportFetchError(ArchiveContext& p) {
    const uint16_t error = p.cable.link_error;
    ShowLinkError(p, LinkFailureText(p));
    return error == link_error::kEscPressed ? Next::Stop : Next::GoOn;
}

// What a fetch has passed over, said once at its end.
struct FetchRun {
    Walk walk = Walk::CurrentFolder;
    int applications = 0;  // Flash applications, which are listed only
};

void SayApplicationsPassedOver(ArchiveContext& p, const FetchRun& run) {
    if (run.applications == 1) {
        ShowStatusMessage(p, "A Flash application is listed only: it is not fetched");
    } else if (run.applications > 1) {
        ShowStatusMessage(p, std::to_string(run.applications) +
                                 " Flash applications are listed only: they are not fetched");
    }
}

Next FetchVariable(ArchiveContext& p, VarEntry& v, FetchRun& run) {
    const Walk walk = run.walk;
    if (v.type == var_type::kApplication) {
        ++run.applications;
        return Next::GoOn;
    }
    const ConflictAnswer answer = ResolveNameConflict(
        p, kFetchTitle, v.name, p.archive, p.archive.folder,
        OnConflictWhen(p.config.get_var_overwrite_confirm));
    if (answer.outcome == Conflict::Skip) return Next::GoOn;
    const VarName name = answer.outcome == Conflict::Rename ? answer.new_name : v.name;
    if (!ArchiveHasRoom(p, name)) return Next::GoOn;
    bool fetched = false;
    {
        const MouseOffStatusRow mouse(p);
        fetched = GetVariable(p, v);
    }
    if (!fetched) return ReportFetchError(p);
    StoreFetched(p, v, name, walk);
    return Next::GoOn;
}

Next FetchAll(ArchiveContext& p, FetchRun& run) {
    return ForEachVariable(p.calc, run.walk,
                           [&p, &run](VarEntry& v) { return FetchVariable(p, v, run); });
}

void FetchFolders(ArchiveContext& p) {
    FetchRun run{Walk::Folders};
    Next next = Next::GoOn;
    for (int f = 1; f <= FolderCount(p.calc) && next == Next::GoOn; ++f) {
        VarEntry& folder = *EntryAt(p.calc, kRootTable, f);
        if (!folder.selected || !EnterArchiveFolder(p, folder.name)) continue;
        p.calc.folder = static_cast<uint8_t>(f);
        next = FetchAll(p, run);
        if (next == Next::GoOn) DeselectWalkedFolder(p, folder);
    }
    ShowFolderLists(p);
    if (next == Next::GoOn) SayApplicationsPassedOver(p, run);
}

void FetchCurrentFolder(ArchiveContext& p) {
    if (p.archive.folder == 0 && !EnterArchiveFolder(p, MakeVarName("main"))) return;
    FetchRun run{Walk::CurrentFolder};
    if (FetchAll(p, run) == Next::GoOn) SayApplicationsPassedOver(p, run);
}

struct SendTarget {
    VarName folder{};  // the calculator folder the variables go to
};

struct SendRun {
    Walk walk = Walk::CurrentFolder;
    bool sent = false;  // something reached the calculator
};

// A folder the calculator panel has becomes its current one; one it lacks is made by the send,
// unless the listing was cut before it.
SendTarget FolderTarget(ArchiveContext& p, const VarName& name) {
    const int slot = FindFolder(p.calc, name);
    if (slot != 0 && slot != p.calc.folder) {
        p.calc.folder = static_cast<uint8_t>(slot);
        p.calc.firstVisible = 1;
        DrawPanel(p, p.calc, PanelPart::ListOnly);
    }
    return {name};
}

SendTarget CurrentFolderTarget(ArchiveContext& p) {
    if (p.calc.folder != 0) return {EntryAt(p.calc, kRootTable, p.calc.folder)->name};
    return FolderTarget(p, MakeVarName("main"));
}

// The entry goes out under the calculator folder and the name of the calculator's copy; its
// own fields are put back however the send ends.
class SentAs {
  public:
    SentAs(VarEntry& entry, const VarName& folder, const VarName& name)
        : entry_(entry), folder_(entry.folder), name_(entry.name) {
        entry_.folder = folder;
        entry_.name = name;
    }
    ~SentAs() {
        entry_.folder = folder_;
        entry_.name = name_;
    }
    SentAs(const SentAs&) = delete;
    SentAs& operator=(const SentAs&) = delete;

  private:
    VarEntry& entry_;
    VarName folder_, name_;
};

// ESC leaves its LinkError for the end of the command; any other error is shown here.
Next SendFailed(ArchiveContext& p) {
    if (p.cable.link_error == link_error::kEscPressed) return Next::Stop;
    ShowLinkError(p, LinkFailureText(p));
    p.cable.link_error = link_error::kNone;
    return Next::GoOn;
}

// A variable of a file or calculator of another model goes only where it fits: a TI-92's to
// a TI-92 Plus or a Voyage 200, a TI-89's to a TI-89 Titanium, and so on.
bool FitsCalculator(ArchiveContext& p, const VarEntry& v) {
    const CalcModel model = LinkModel(p);
    if (!v.model || FileFits(*v.model, model)) return true;
    ShowStatusMessage(p, "Variable " + Quoted(v.name) + " not sent: a " +
                             std::string(Traits(*v.model).name) + " variable does not fit the " +
                             std::string(Traits(model).name));
    return false;
}

Next SendOne(ArchiveContext& p, VarEntry& v, const SendTarget& target, SendRun& run) {
    if (!Sendable(v)) {
        ShowStatusMessage(p, "Variable " + Quoted(v.name) + " not sent: no data, or over 65535 bytes");
        return Next::GoOn;
    }
    if (!FitsCalculator(p, v)) return Next::GoOn;
    // Whatever the calculator listed counts, also what the panel had no room for.
    const NameTaken on_calculator = [&p, &target](const VarName& n) {
        return ListHolds(p.calc, target.folder, n);
    };
    const ConflictAnswer answer = ResolveConflict(
        p, kSendTitle, v.name, on_calculator, OnConflictWhen(p.config.send_var_overwrite_confirm));
    if (answer.outcome == Conflict::Skip) return Next::GoOn;
    const VarName name = answer.outcome == Conflict::Rename ? answer.new_name : v.name;
    bool delivered = false;
    {
        const MouseOffStatusRow mouse(p);
        const SentAs as(v, target.folder, name);
        delivered = SendVariable(p, v);
    }
    if (!delivered) return SendFailed(p);
    run.sent = true;
    DeselectTransferred(p, p.archive, v, run.walk);
    return Next::GoOn;
}

Next SendAll(ArchiveContext& p, const SendTarget& target, SendRun& run) {
    return ForEachVariable(p.archive, run.walk,
                           [&](VarEntry& v) { return SendOne(p, v, target, run); });
}

Next SendFolders(ArchiveContext& p, SendRun& run) {
    for (int f = 1; f <= FolderCount(p.archive); ++f) {
        VarEntry& folder = *EntryAt(p.archive, kRootTable, f);
        if (!folder.selected) continue;
        p.archive.folder = static_cast<uint8_t>(f);
        if (SendAll(p, FolderTarget(p, folder.name), run) == Next::Stop) return Next::Stop;
        DeselectWalkedFolder(p, folder);
    }
    ShowFolderLists(p);
    return Next::GoOn;
}

// The listing may have changed its folders: the index shown before is kept only while the
// new listing has it.
void ReadDirectoryAgain(ArchiveContext& p, Walk walk) {
    const uint8_t shown = p.calc.folder;
    DirectoryCommand(p);
    if (walk == Walk::CurrentFolder && shown <= FolderCount(p.calc)) p.calc.folder = shown;
}

bool HoldsVariableOfAModel(const VarList& archive) {
    for (int f = 1; f <= FolderCount(archive); ++f) {
        for (int slot = kFirstVariableSlot; slot <= SlotCount(archive, f); ++slot) {
            if (EntryAt(archive, f, slot)->model) return true;
        }
    }
    return false;
}

// With AUTO the model is known once the calculator has answered on this port (without the
// ready check, never): variables that must fit it wait for the search.
bool ModelToFind(const ArchiveContext& p) {
    return !p.config.calc_model.model && !p.cable.found_model && !p.config.skip_ti_reset &&
           HoldsVariableOfAModel(p.archive);
}

void SendSelection(ArchiveContext& p) {
    if (ModelToFind(p) && !FindCalculator(p)) return;
    SendRun run{p.archive.folder == 0 ? Walk::Folders : Walk::CurrentFolder};
    const Next next =
        run.walk == Walk::Folders ? SendFolders(p, run) : SendAll(p, CurrentFolderTarget(p), run);
    if (next == Next::Stop) {
        ShowLinkError(p, LinkFailureText(p));
        if (run.walk == Walk::Folders) p.archive.folder = 0;
        return;
    }
    if (run.sent) ReadDirectoryAgain(p, run.walk);
}

}  // namespace


bool EnterArchiveFolder(ArchiveContext& p, const VarName& name) {
    if (EnterFolder(p.devices.heap, p.archive, name)) {
        DrawPanel(p, p.archive, PanelPart::WithStatus);
        return true;
    }
    ShowStatusMessage(p, "The archive holds 32 folders: no room for folder " + Quoted(name));
    return false;
}

ConflictAnswer ResolveNameConflict(UiContext& ui, ColourText title, const VarName& name,
                                   const VarList& list, int folder, OnConflict on_conflict) {
    return ResolveConflict(ui, title, name, [&list, folder](const VarName& n) {
        return FindVariable(list, folder, n) != 0;
    }, on_conflict);
}

void TransferToArchive(ArchiveContext& p) {
    if (AnySelected(p.calc) && FindCalculator(p)) {
        if (p.calc.folder == 0) {
            FetchFolders(p);
        } else {
            FetchCurrentFolder(p);
        }
    }
    RedrawWithStatus(p);
}

void TransferToCalc(ArchiveContext& p) {
    if (AnySelected(p.archive)) SendSelection(p);
    RedrawWithStatus(p);
}

}  // namespace kelmo
