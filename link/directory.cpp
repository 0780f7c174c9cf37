#include "link/directory.h"

#include "formats/bytes.h"
#include "link/link_context.h"
#include "link/packet.h"
#include "lists/panel.h"
#include "ui/screen.h"

namespace kelmo {
namespace {

constexpr int kCountSlot = 0;  // root slot 0 counts the folders

struct ListingState {
    VarName current_folder = MakeVarName("");
    bool folder_dropped = false;  // the entries that follow belong to a folder not stored
    bool cut = false;
};

// The list's `folder` counts the folders received while the listing runs; the root count
// follows it, so that the list reads consistently after every entry.
void StoreFolder(LinkContext& link, VarList& list, ListingState& s, const VarName& name) {
    if (list.folder >= kMaxFolders) {
        s.folder_dropped = s.cut = true;
        return;
    }
    const int f = ++list.folder;
    MakeFolderAt(link.devices.heap, list, f, name);
    CountEntry(list, kCountSlot).size = f;
    s.current_folder = name;
    s.folder_dropped = false;
}

// A variable listed before any folder goes into a folder "main" made for it.
void StoreVariable(LinkContext& link, VarList& list, ListingState& s, const DirectoryEntry& e) {
    if (list.folder == 0) StoreFolder(link, list, s, MakeVarName("main"));
    const int f = list.folder;
    const int n = SlotCount(list, f);
    if (s.folder_dropped || n >= kMaxFolderSlots) {
        s.cut = true;
        return;
    }
    Counted<VarEntry> entry = NewEntry(link.devices.heap, e.name, e.type, e.size);
    entry->folder = s.current_folder;
    list.tables[f]->slots[n + 1] = std::move(entry);
    CountEntry(list, f).size = n + 1;
}

bool StoreEntry(LinkContext& link, VarList& list, ListingState& s, const Packet& packet) {
    const auto entry = ParseDirectoryEntry(packet.data.bytes());
    if (!entry) {
        link.cable.link_error = link_error::kUnexpectedData;
        return false;
    }
    if (entry->type == var_type::kFolder) {
        StoreFolder(link, list, s, entry->name);
    } else {
        StoreVariable(link, list, s, *entry);
    }
    return true;
}

// The calculator's first answer is a variable header for the whole listing; it is not used.
bool SkipListingHeader(LinkContext& link) {
    Packet header;
    return GetDataPacket(link, header, false, true);
}

enum class Next : uint8_t { Entry, End, Stop };

Next ReadEntry(LinkContext& link, VarList& list, ListingState& s) {
    Packet packet;
    if (!SendAck(link) || !SendCts(link, 0xFFFF) || !ExpectHeader(link, link_command::kAck) ||
        !GetDataPacket(link, packet, false, true) || !StoreEntry(link, list, s, packet)) {
        return Next::Stop;
    }
    packet.data.Release();
    if (!SendAck(link)) return Next::Stop;
    const uint8_t command = GetHeader(link);
    if (!LinkOk(link)) return Next::Stop;
    return command == link_command::kCont ? Next::Entry : Next::End;
}

void RunListing(LinkContext& link, VarList& list, ListingState& s) {
    ResetLines(link, link.cable);
    if (!link.config.skip_ti_reset && !ReadyCheck(link)) return;
    if (!SendDataPacket(link, DirectoryRequest, false) || !ExpectHeader(link, link_command::kAck) ||
        !SkipListingHeader(link)) {
        return;
    }
    list.folder = 0;
    Next next = Next::Entry;
    while (next == Next::Entry) next = ReadEntry(link, list, s);
    if (next == Next::End) SendAck(link);
}

// Opens the panel at its list of folders, also after an error.
void FinishListing(VarList& list) {
    CountEntry(list, kCountSlot).size = list.folder;
    list.folder = 0;
}

}  // namespace

std::optional<DirectoryEntry> ParseDirectoryEntry(std::span<const uint8_t> data) {
    if (data.size() < directory_entry::kLength) return std::nullopt;
    DirectoryEntry e;
    for (int i = 0; i < kNameLength; ++i) {
        const uint8_t c = data[directory_entry::kNameOffset + i];
        e.name[i] = c == 0 ? ' ' : c;
    }
    e.type = data[directory_entry::kTypeOffset];
    e.size = static_cast<int32_t>(ReadU32(data, directory_entry::kSizeOffset));
    return e;
}

ListingFit ReadCalcDirectory(LinkContext& link, VarList& list) {
    ListingState state;
    RunListing(link, list, state);
    FinishListing(list);
    return state.cut ? ListingFit::Cut : ListingFit::Whole;
}

void DirectoryCommand(LinkContext& link) {
    if (!FindCalculator(link)) return;
    WriteStatusLine(link, kStatusRow, "Retrieving TI92 directory...");
    FreeListRecords(link.calc);
    InitCalcList(link);
    const ListingFit fit = ReadCalcDirectory(link, link.calc);
    link.calc_dir_valid = LinkOk(link);
    if (!link.calc_dir_valid) ShowLinkError(link, LinkFailureText(link));
    WriteStatusLine(link, kStatusRow, "");
    DrawPanel(link, link.calc, true);
    DrawPanelStatus(link, link.archive);
    if (fit == ListingFit::Cut) ShowStatusMessage(link, kListingCut);
}

}  // namespace kelmo
