/*
 * Reads the calculator's directory into a list of entries. Once the ready check has run, the
 * model's traits pick one of two conversations: a single request answered by one entry a packet,
 * or one listing for the folders and another for each folder. Both stop at the first failed step,
 * leave the cause in the cable's link_error and return what they had gathered.
 */
#include "link/directory.h"

#include "machine/machine.h"
#include "link/packet.h"

#include <string>
#include <string_view>

namespace kelmo {
namespace {

// The packet has already passed its checksum here, so an entry that does not parse must set the
// error itself.
bool TakeEntry(Link link, std::vector<DirectoryEntry>& entries, const Packet& packet) {
    const auto entry = ParseDirectoryEntry(packet.data.bytes());
    if (!entry) {
        link.cable.link_error = link_error::kUnexpectedData;
        return false;
    }
    entries.push_back(*entry);
    return true;
}

enum class Next : uint8_t { Entry, End, Stop };

Next ReadEntry(Link link, std::vector<DirectoryEntry>& entries) {
    Packet packet;
    // This ACK answers what came before: the variable header on the first call, the kCont header
    // on later ones.
    if (!SendAck(link) || !SendCts(link, 0xFFFF) || !ExpectHeader(link, link_command::kAck) ||
        !GetDataPacket(link, packet, Progress::Hidden, ChecksumCheck::Verify) ||
        !TakeEntry(link, entries, packet)) {
        return Next::Stop;
    }
    packet.data.Release();
    if (!SendAck(link)) return Next::Stop;
    const uint8_t command = GetHeader(link);
    // Tested before the command, which means nothing after a failed read; otherwise the final case
    // would overwrite a time-out with "unexpected data".
    if (!LinkOk(link)) return Next::Stop;
    if (command == link_command::kCont) return Next::Entry;
    if (command == link_command::kEot) return Next::End;
    // Anything else is a damaged header: the listing would look whole with entries missing.
    link.cable.link_error = link_error::kUnexpectedData;
    return Next::Stop;
}

// One listing exchange of the family: the request, the calculator's variable header (not used),
// and the one data packet of entries.
bool ReadListing(Link link, uint8_t what, std::string_view folder, Packet& answer) {
    const auto request = EncodeVarHeader({ListingRequestSize(what), listing::kRequestType,
                                          std::string(folder)});
    return SendDataPacket(link, {link_command::kReq, request}, Progress::Hidden) &&
           ExpectHeader(link, link_command::kAck) && SkipDataPacket(link) && SendAck(link) &&
           SendHeader(link, link_command::kCts) && ExpectHeader(link, link_command::kAck) &&
           GetDataPacket(link, answer, Progress::Hidden, ChecksumCheck::Verify) &&
           SendAck(link) && ExpectHeader(link, link_command::kEot) && SendAck(link);
}

std::string FolderName(const VarName& name) {
    std::string text = NameText(name);
    // "main" padded with two blanks gives 3 + 1 = 4 characters; for an all-blank name npos + 1
    // wraps to 0, giving an empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The folders, then each folder's entry and its variables, as the TI-92's listing orders them.
std::vector<DirectoryEntry> ReadFamilyDirectory(Link link) {
    std::vector<DirectoryEntry> entries;
    const size_t entry_bytes = Traits(LinkModel(link)).listing_entry_bytes;
    Packet answer;
    if (!ReadListing(link, listing::kFolders, "", answer)) return entries;
    std::vector<DirectoryEntry> folders = ParseListing(answer.data.bytes(), entry_bytes);
    std::erase_if(folders, [](const DirectoryEntry& e) { return e.type != var_type::kFolder; });
    for (const DirectoryEntry& folder : folders) {
        // Added before its contents are requested, so a folder whose listing fails still appears,
        // without variables.
        entries.push_back(folder);
        Packet contents;
        if (!ReadListing(link, listing::kFolderContents, FolderName(folder.name), contents)) break;
        const auto listed = ParseListing(contents.data.bytes(), entry_bytes);
        // The first entry of the answer is left out, since the folder was added above; an empty
        // answer has no begin() + 1.
        if (!listed.empty()) entries.insert(entries.end(), listed.begin() + 1, listed.end());
    }
    return entries;
}

}  // namespace

// The calculator's first answer is a variable header for the whole listing; it is not used.
std::vector<DirectoryEntry> ReadCalcDirectory(Link link) {
    std::vector<DirectoryEntry> entries;
    ResetLines(link.machine, link.cable);
    // Without the ready check the model is the configured one, else one found earlier, else the
    // TI-92.
    if (!link.machine.config.skip_ti_reset && !ReadyCheck(link)) return entries;
    if (Traits(LinkModel(link)).directory == DirectoryMethod::FolderByFolder) {
        return ReadFamilyDirectory(link);
    }
    if (!SendDataPacket(link, DirectoryRequest, Progress::Hidden) ||
        !ExpectHeader(link, link_command::kAck) || !SkipDataPacket(link)) {
        return entries;
    }
    Next next = Next::Entry;
    while (next == Next::Entry) next = ReadEntry(link, entries);
    // The closing kEot still needs its ACK; after an error nothing more is sent.
    if (next == Next::End) SendAck(link);
    return entries;
}

}  // namespace kelmo
