#include "link/packet.h"

#include "devices/keyboard.h"
#include "formats/bytes.h"
#include "devices/mouse.h"
#include "link/link_context.h"
#include "lists/panel.h"
#include "ui/screen.h"

namespace kelmo {
namespace {

constexpr std::array<std::string_view, 6> kLinkErrorTexts{
    "", "ESC pressed", "time out", "TI92 not ready", "bad checksum", "unexpected data"};

constexpr char kBarTrack = '\xB1', kBarFilled = '\xDB';
constexpr uint8_t kBarAttribute = 0x7F;

bool Get(LinkContext& link, uint8_t& b) {
    b = GetByte(link, link.cable);
    return LinkOk(link);
}

bool Put(LinkContext& link, uint8_t b) {
    PutByte(link, link.cable, b);
    return LinkOk(link);
}

void Fail(LinkContext& link, uint16_t code) {
    link.cable.link_error = code;
}

struct Header {
    uint8_t command = 0;
    uint16_t length = 0;
};

// The calculator's 4 header bytes; a wrong machine id stops before the command.
bool ReadHeader(LinkContext& link, Header& h) {
    uint8_t id = 0, low = 0, high = 0;
    if (!Get(link, id)) return false;
    if (id != kCalcMachineId) {
        Fail(link, link_error::kUnexpectedData);
        return false;
    }
    if (!Get(link, h.command) || !Get(link, low) || !Get(link, high)) return false;
    h.length = Word(low, high);
    return true;
}

// The bar over the data bytes of one packet: drawn empty, filled in as bytes pass, and cleared
// (its attribute kept) however the packet ends.
class ProgressBar {
  public:
    ProgressBar(UiContext& ui, bool shown, uint16_t total)
        : ui_(shown ? &ui : nullptr), total_(total) {
        if (!ui_) return;
        Write(kProgressColumn, ColourCode(kBarAttribute) + std::string(kProgressWidth, kBarTrack));
    }
    ~ProgressBar() {
        if (ui_) Write(kProgressColumn, std::string(kProgressWidth, ' '));
    }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Byte i (from 0) has passed.
    void Advance(uint32_t i) {
        if (!ui_) return;
        const uint32_t q = kProgressWidth * i / total_;
        if (q <= drawn_) return;
        Write(kProgressColumn + static_cast<int>(drawn_), std::string(q - drawn_ + 1, kBarFilled));
        drawn_ = q;
    }

  private:
    void Write(int column, const std::string& text) {
        HideMouse(*ui_);
        WriteColourText(*ui_, column, kStatusRow, text);
        ShowMouse(*ui_);
    }

    UiContext* ui_;
    uint32_t total_;
    uint32_t drawn_ = 0;
};

bool ReceiveChecksummed(LinkContext& link, CountedBlock& block, bool showProgress,
                        bool verifyChecksum) {
    const auto n = static_cast<uint16_t>(block.size());
    ProgressBar bar(link, showProgress, n);
    uint16_t sum = 0;
    for (uint16_t i = 0; i < n; ++i) {
        if (!Get(link, block[i])) return false;
        sum = static_cast<uint16_t>(sum + block[i]);
        bar.Advance(i);
    }
    uint8_t low = 0, high = 0;
    if (!Get(link, low) || !Get(link, high)) return false;
    if (verifyChecksum && Word(low, high) != sum) {
        Fail(link, link_error::kBadChecksum);
        return false;
    }
    return true;
}

bool SendChecksummed(LinkContext& link, std::span<const uint8_t> data, bool showProgress) {
    ProgressBar bar(link, showProgress, static_cast<uint16_t>(data.size()));
    uint16_t sum = 0;
    for (uint32_t i = 0; i < data.size(); ++i) {
        if (!Put(link, data[i])) return false;
        sum = static_cast<uint16_t>(sum + data[i]);
        bar.Advance(i);
    }
    return Put(link, LowByte(sum)) && Put(link, HighByte(sum));
}

void WaitForButtonsUp(LinkContext& link) {
    while (GetMouseButtons(link) != mouse_button::kNone) {
    }
}

void WaitForClickOrKey(LinkContext& link) {
    while ((GetMouseButtons(link) & mouse_button::kLeft) == 0 && !KeyWaiting(link)) {
    }
}

void DiscardWaitingKey(LinkContext& link) {
    if (KeyInBuffer(link)) ReadKeyCode(link);
}

// One ready check of the search. The answer is awaited even when the RDY did not go out: a
// pass without a calculator lasts two time-outs.
bool SearchPass(LinkContext& link, uint16_t pass) {
    ResetLines(link, link.cable);
    const std::string text = "Searching TI92... Pass " + std::to_string(pass) + "/" +
                             std::to_string(link.config.ti_search_max);
    WriteStatusLine(link, kStatusRow, text);
    SendHeader(link, link_command::kRdy);
    return ExpectHeader(link, link_command::kAck);
}

}  // namespace

std::string_view LinkErrorText(uint16_t code) noexcept {
    return code < kLinkErrorTexts.size() ? kLinkErrorTexts[code] : std::string_view();
}

bool LinkOk(const LinkContext& link) noexcept {
    return link.cable.link_error == link_error::kNone;
}

bool SendHeader(LinkContext& link, uint8_t command, uint8_t lengthLow, uint8_t lengthHigh) {
    return Put(link, kPcMachineId) && Put(link, command) && Put(link, lengthLow) &&
           Put(link, lengthHigh);
}

bool SendAck(LinkContext& link) {
    return SendHeader(link, link_command::kAck);
}

bool SendCts(LinkContext& link, uint16_t length) {
    return SendHeader(link, link_command::kCts, LowByte(length), HighByte(length));
}

uint8_t GetHeader(LinkContext& link) {
    Header h;
    if (!ReadHeader(link, h)) return h.command;
    if (h.command == link_command::kAck && HighByte(h.length) != 0) {
        Fail(link, link_error::kNotReady);
    }
    return h.command;
}

bool ExpectHeader(LinkContext& link, uint8_t command) {
    const uint8_t got = GetHeader(link);
    if (LinkOk(link) && got != command) Fail(link, link_error::kUnexpectedData);
    return LinkOk(link);
}

bool ReadyCheck(LinkContext& link) {
    return SendHeader(link, link_command::kRdy) && ExpectHeader(link, link_command::kAck);
}

// No busy test here: any command is accepted and judged by the caller.
bool GetDataPacket(LinkContext& link, Packet& packet, bool showProgress, bool verifyChecksum) {
    Header h;
    if (!ReadHeader(link, h)) return false;
    CountedBlock block;
    if (h.length > 0) {
        block = CountedBlock(link.devices.heap, h.length);
        if (!ReceiveChecksummed(link, block, showProgress, verifyChecksum)) return false;
    }
    packet.command = h.command;
    packet.length = h.length;
    packet.data = std::move(block);
    return true;
}

bool SendDataPacket(LinkContext& link, const OutgoingPacket& packet, bool showProgress) {
    const size_t n = packet.data.size();
    if (n == 0 || n > kMaxPacketData) {
        Fail(link, link_error::kUnexpectedData);
        return false;
    }
    const auto length = static_cast<uint16_t>(n);
    return SendHeader(link, packet.command, LowByte(length), HighByte(length)) &&
           SendChecksummed(link, packet.data, showProgress);
}

void ShowLinkError(LinkContext& link, std::string_view message) {
    ResetLines(link, link.cable);
    ShowStatusMessage(link, "Error : " + std::string(message));
}

// A port that cannot be driven says why, in place of what its silence looked like.
std::string LinkFailureText(const LinkContext& link, std::string_view otherwise) {
    return link.cable.fault.empty() ? std::string(otherwise) : link.cable.fault;
}

std::string LinkFailureText(const LinkContext& link) {
    return LinkFailureText(link, LinkErrorText(link.cable.link_error));
}

void ShowStatusMessage(LinkContext& link, std::string_view text) {
    WriteStatusLine(link, kStatusRow, text);
    DiscardWaitingKey(link);
    WaitForButtonsUp(link);
    WaitForClickOrKey(link);
    DiscardWaitingKey(link);
    WriteStatusLine(link, kStatusRow, "");
    DrawPanelStatus(link, link.archive);
    DrawPanelStatus(link, link.calc);
}

bool FindCalculator(LinkContext& link) {
    if (link.config.skip_ti_reset) return true;
    for (uint16_t pass = 1;; ++pass) {
        if (SearchPass(link, pass)) return true;
        if (pass >= link.config.ti_search_max) break;
    }
    const bool esc = link.cable.link_error == link_error::kEscPressed;
    ShowLinkError(link, esc ? LinkErrorText(link_error::kEscPressed)
                            : LinkFailureText(link, kCalculatorNotFound));
    return false;
}

}  // namespace kelmo
