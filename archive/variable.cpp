/*
 * Moves one variable in either direction by the same path: the entry's folder and name are joined
 * into a full name, the status row announces it, and the link exchange runs with a header of size,
 * type and that name.
 */
#include "archive/variable.h"

#include "archive/link_context.h"
#include "link/packet.h"
#include "link/variable.h"
#include "lists/var_list.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

void WriteTransferStatus(LinkContext& link, std::string_view verb, const VarEntry& entry,
                         std::string_view full_name) {
    const std::string text = std::string(verb) + " \"" + CalcText(full_name) + "\" (" +
                             NumStrSep(entry.size) + " bytes)";
    WriteStatusLine(link, kStatusRow, text);
}

}  // namespace

std::string FullName(const VarEntry& entry) {
    return TrimRight(NameText(entry.folder)) + '\\' + TrimRight(NameText(entry.name));
}

bool GetVariable(LinkContext& link, VarEntry& entry) {
    const std::string name = FullName(entry);
    WriteTransferStatus(link, "Get", entry, name);
    // The request goes out with size 0, unlike a send, which announces the entry's size.
    return GetVariableData(link, {0, entry.type, name}, entry.data);
}

bool Sendable(const VarEntry& entry) noexcept {
    return !entry.data.empty() && entry.data.size() <= kMaxPacketData;
}

bool SendVariable(LinkContext& link, const VarEntry& entry) {
    if (!Sendable(entry)) {
        // No exchange runs to set the error here, so the refusal records its own.
        link.cable.link_error = link_error::kUnexpectedData;
        return false;
    }
    const std::string name = FullName(entry);
    WriteTransferStatus(link, "Send", entry, name);
    // Taken from the entry's field, not from the length of the block that Sendable checked.
    const auto size = static_cast<uint32_t>(entry.size);
    if (!SendVariableData(link, {size, entry.type, name}, entry.data.bytes())) return false;
    WriteStatusLine(link, kStatusRow, "");
    return true;
}

}  // namespace kelmo
