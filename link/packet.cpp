#include "link/packet.h"

#include "machine/machine.h"
#include "formats/bytes.h"

#include <optional>

namespace kelmo {
namespace {

constexpr std::array<std::string_view, 7> kLinkErrorTexts{
    "",           "ESC pressed",     "time out",           "TI92 not ready",
    "bad checksum", "unexpected data", "wrong model"};

// The byte of a version answer that names the hardware.
constexpr size_t kHardwareIdOffset = 13;

bool Get(Link link, uint8_t& b) {
    b = GetByte(link.machine, link.cable);
    return LinkOk(link);
}

bool Put(Link link, uint8_t b) {
    PutByte(link.machine, link.cable, b);
    return LinkOk(link);
}

void Fail(Link link, uint16_t code) {
    link.cable.link_error = code;
}

// The bytes of one packet reach the device together where the line allows it; every one has
// reached it once the packet ends, however it ends. Release says whether the last of them got
// there (a cable that sends a packet at a time sends the last one then).
class HeldOutput {
  public:
    explicit HeldOutput(Link link) : link_(link) { HoldOutput(link_.machine, link_.cable); }
    ~HeldOutput() {
        if (!released_) ReleaseOutput(link_.machine, link_.cable);
    }
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;

    bool Release() {
        released_ = true;
        ReleaseOutput(link_.machine, link_.cable);
        return LinkOk(link_);
    }

  private:
    Link link_;
    bool released_ = false;
};

bool PutHeader(Link link, uint8_t command, uint8_t length_low, uint8_t length_high) {
    return Put(link, Traits(LinkModel(link)).pc_id) && Put(link, command) && Put(link, length_low) &&
           Put(link, length_high);
}

struct Header {
    uint8_t calc_id = 0;
    uint8_t command = 0;
    uint16_t length = 0;
};

// Whether a header may come from a calculator of another model: only the answer to a ready
// check tells the model.
enum class Sender : uint8_t { LinkModel, AnyModel };

// The calculator's 4 header bytes; a wrong machine id stops before the command.
bool ReadHeader(Link link, Header& h, Sender sender = Sender::LinkModel) {
    uint8_t id = 0, low = 0, high = 0;
    if (!Get(link, id)) return false;
    const bool known = sender == Sender::AnyModel ? ModelAnsweringAs(id).has_value()
                                                  : id == Traits(LinkModel(link)).calc_id;
    if (!known) {
        Fail(link, link_error::kUnexpectedData);
        return false;
    }
    h.calc_id = id;
    if (!Get(link, h.command) || !Get(link, low) || !Get(link, high)) return false;
    h.length = Word(low, high);
    return true;
}

// The watcher hears of the data bytes of one packet: they begin, each passes, and they end
// however the packet ends.
class ProgressReport {
  public:
    ProgressReport(const LinkEvents& events, Progress progress, uint32_t total)
        : events_(progress == Progress::Shown ? &events : nullptr), total_(total) {
        if (events_ && events_->progress_begin) events_->progress_begin(total_);
    }
    ~ProgressReport() {
        if (events_ && events_->progress_end) events_->progress_end();
    }
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    void Passed(uint32_t index) const {
        if (events_ && events_->progress_byte) events_->progress_byte(index, total_);
    }

  private:
    const LinkEvents* events_;
    uint32_t total_;
};

bool ReceiveChecksummed(Link link, CountedBlock& block, Progress progress, ChecksumCheck check) {
    const auto n = static_cast<uint16_t>(block.size());
    const ProgressReport report(link.events, progress, n);
    uint16_t sum = 0;
    for (uint16_t i = 0; i < n; ++i) {
        if (!Get(link, block[i])) return false;
        sum = static_cast<uint16_t>(sum + block[i]);
        report.Passed(i);
    }
    uint8_t low = 0, high = 0;
    if (!Get(link, low) || !Get(link, high)) return false;
    if (check == ChecksumCheck::Verify && Word(low, high) != sum) {
        Fail(link, link_error::kBadChecksum);
        return false;
    }
    return true;
}

bool SendChecksummed(Link link, std::span<const uint8_t> data, Progress progress) {
    const ProgressReport report(link.events, progress, static_cast<uint32_t>(data.size()));
    uint16_t sum = 0;
    for (uint32_t i = 0; i < data.size(); ++i) {
        if (!Put(link, data[i])) return false;
        sum = static_cast<uint16_t>(sum + data[i]);
        report.Passed(i);
    }
    return Put(link, LowByte(sum)) && Put(link, HighByte(sum));
}

// The version exchange; the model its answer names, none when the calculator did not answer it
// whole (the line is then reset, for what follows).
std::optional<CalcModel> AskVersion(Link link) {
    Packet answer;
    const bool answered =
        SendHeader(link, link_command::kVer) && ExpectHeader(link, link_command::kAck) &&
        SendHeader(link, link_command::kCts) && ExpectHeader(link, link_command::kAck) &&
        GetDataPacket(link, answer, Progress::Hidden, ChecksumCheck::Verify) &&
        answer.command == link_command::kData && SendAck(link);
    if (!answered || answer.length <= kHardwareIdOffset) {
        link.cable.link_error = link_error::kNone;
        ResetLines(link.machine, link.cable);
        return std::nullopt;
    }
    return ModelWithHardwareId(answer.data[kHardwareIdOffset]);
}

// The model of the calculator that answered with `calc_id`: the port's model when it is of the
// same family, else the family's, told apart by its version answer where the family has two.
void TakeModel(Link link, uint8_t calc_id) {
    std::optional<CalcModel>& found = link.cable.found_model;
    const CalcModel answered = *ModelAnsweringAs(calc_id);
    if (found && SameLinkFamily(*found, answered)) return;
    found = answered;
    const auto& set = link.machine.config.calc_model.model;
    if (set && !SameLinkFamily(*set, answered)) return;
    if (Traits(answered).hardware_id == 0) return;
    found = AskVersion(link).value_or(answered);
    if (!SameLinkFamily(*found, answered)) found = answered;
}

// The calculator's ACK to a ready check, which tells its model.
bool ReadyAnswer(Link link) {
    Header h;
    if (!ReadHeader(link, h, Sender::AnyModel)) return false;
    if (h.command != link_command::kAck) {
        Fail(link, link_error::kUnexpectedData);
        return false;
    }
    if (HighByte(h.length) != 0) {
        Fail(link, link_error::kNotReady);
        return false;
    }
    TakeModel(link, h.calc_id);
    const auto& set = link.machine.config.calc_model.model;
    if (set && *set != *link.cable.found_model) Fail(link, link_error::kWrongModel);
    return LinkOk(link);
}

// One ready check of the search. The answer is awaited even when the RDY did not go out: a
// pass without a calculator lasts two time-outs.
bool SearchPass(Link link, uint16_t pass) {
    ResetLines(link.machine, link.cable);
    ReportStatus(link, "Searching " + std::string(ShortName(LinkModel(link))) + "... Pass " +
                           std::to_string(pass) + "/" +
                           std::to_string(link.machine.config.ti_search_max));
    SendHeader(link, link_command::kRdy);
    return ReadyAnswer(link);
}

}  // namespace

std::string_view LinkErrorText(uint16_t code) noexcept {
    return code < kLinkErrorTexts.size() ? kLinkErrorTexts[code] : std::string_view();
}

bool LinkOk(Link link) noexcept {
    return link.cable.link_error == link_error::kNone;
}

bool SendHeader(Link link, uint8_t command, uint8_t length_low, uint8_t length_high) {
    HeldOutput held(link);
    return PutHeader(link, command, length_low, length_high) && held.Release();
}

bool SendAck(Link link) {
    return SendHeader(link, link_command::kAck);
}

bool SendCts(Link link, uint16_t length) {
    return SendHeader(link, link_command::kCts, LowByte(length), HighByte(length));
}

uint8_t GetHeader(Link link) {
    Header h;
    if (!ReadHeader(link, h)) return h.command;
    if (h.command == link_command::kAck && HighByte(h.length) != 0) {
        Fail(link, link_error::kNotReady);
    }
    return h.command;
}

bool ExpectHeader(Link link, uint8_t command) {
    const uint8_t got = GetHeader(link);
    if (LinkOk(link) && got != command) Fail(link, link_error::kUnexpectedData);
    return LinkOk(link);
}

bool ReadyCheck(Link link) {
    return SendHeader(link, link_command::kRdy) && ReadyAnswer(link);
}

// No busy test here: any command is accepted and judged by the caller.
bool GetDataPacket(Link link, Packet& packet, Progress progress, ChecksumCheck check) {
    Header h;
    if (!ReadHeader(link, h)) return false;
    CountedBlock block;
    if (h.length > 0) {
        block = CountedBlock(link.machine.devices.heap, h.length);
        if (!ReceiveChecksummed(link, block, progress, check)) return false;
    }
    packet.command = h.command;
    packet.length = h.length;
    packet.data = std::move(block);
    return true;
}

bool SkipDataPacket(Link link) {
    Packet unused;
    return GetDataPacket(link, unused, Progress::Hidden, ChecksumCheck::Verify);
}

bool SendDataPacket(Link link, const OutgoingPacket& packet, Progress progress) {
    const size_t n = packet.data.size();
    if (n == 0 || n > kMaxPacketData) {
        Fail(link, link_error::kUnexpectedData);
        return false;
    }
    const auto length = static_cast<uint16_t>(n);
    HeldOutput held(link);
    return PutHeader(link, packet.command, LowByte(length), HighByte(length)) &&
           SendChecksummed(link, packet.data, progress) && held.Release();
}

// A port that cannot be driven says why, in place of what its silence looked like.
std::string LinkFailureText(Link link, std::string_view otherwise) {
    if (!link.cable.fault.empty()) return link.cable.fault;
    const auto& set = link.machine.config.calc_model;
    if (link.cable.link_error == link_error::kWrongModel && set.model && link.cable.found_model) {
        return ModelMismatchText(*link.cable.found_model, *set.model,
                                 link.machine.config.calc_model_source);
    }
    return std::string(otherwise);
}

std::string CalculatorNotFoundText(Link link) {
    const CalcModel model = LinkModel(link);
    if (model == CalcModel::Ti92) return std::string(kCalculatorNotFound);
    return std::string(Traits(model).name) + " not found / not ready";
}

CalcModel LinkModel(Link link) noexcept {
    const auto& set = link.machine.config.calc_model.model;
    return set.value_or(link.cable.found_model.value_or(CalcModel::Ti92));
}

std::string LinkFailureText(Link link) {
    return LinkFailureText(link, LinkErrorText(link.cable.link_error));
}

bool SearchCalculator(Link link) {
    if (link.machine.config.skip_ti_reset) return true;
    for (uint16_t pass = 1;; ++pass) {
        if (SearchPass(link, pass)) return true;
        if (pass >= link.machine.config.ti_search_max) return false;
    }
}

}  // namespace kelmo
