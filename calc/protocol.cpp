/*
 * Plays the calculator's end of the link: bytes from the PC are gathered into packets, and each
 * packet goes to the handler at the front of a queue or, when none waits, starts a new exchange.
 * Handlers answer by queueing bytes with the times they are due, and the PC's side drains these by
 * looking at a byte and then taking it. The steps of an exchange live in that handler queue, and
 * the data being served in a member beside it, so both are dropped together when an exchange is
 * abandoned. Configured faults act on the same path: on bytes received, on whole packets and on
 * bytes sent.
 */
#include "calc/protocol.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "calc/backup_image.h"
#include "formats/bytes.h"

namespace kelmo::calc {
namespace {

// Travels in the length field of an ACK that has no data behind it.
constexpr uint16_t kBusyLength = 0x0100;
// An id that names no calculator of the family, so that no model is taken from it.
constexpr uint8_t kWrongMachineId = 0x82;
constexpr std::size_t kTracedBytes = 24;

// The buffer holds a blank, two digits and the closing zero. With a limit of 24, 30 bytes show as
// the first 24 and " ...".
std::string Hex(std::span<const uint8_t> bytes, std::size_t limit) {
    std::string text;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(buf, sizeof buf, " %02X", bytes[i]);
        text += buf;
    }
    if (bytes.size() > limit) text += " ...";
    return text;
}

// A variable's entry is given no folder name, so only its place after its folder's entry tells
// where it belongs. The order of the two pushes must stay.
std::vector<std::vector<uint8_t>> DirectoryEntries(const CalcMemory& memory) {
    std::vector<std::vector<uint8_t>> entries;
    for (const CalcFolder& folder : memory.folders) {
        entries.push_back(EncodeDirectoryEntry(folder.name, var_type::kFolder, 0));
        for (const CalcVariable& v : folder.variables) {
            entries.push_back(EncodeDirectoryEntry(v.name, v.type, v.Size()));
        }
    }
    return entries;
}

// The image in blocks as the calculator sends them: 4 leading bytes, then up to 1024 bytes.
std::vector<std::vector<uint8_t>> BackupBlocks(const std::vector<uint8_t>& image) {
    std::vector<std::vector<uint8_t>> blocks;
    // An image of 2500 bytes gives blocks of 1024, 1024 and 452 bytes, each behind its leading
    // bytes. One of 2048 bytes ends with a full block, a case ServeBackupBlock has to close
    // differently.
    for (std::size_t at = 0; at < image.size(); at += kBackupBlock) {
        const std::size_t n = std::min(kBackupBlock, image.size() - at);
        std::vector<uint8_t> block(kLeadingBytes, 0);
        block.insert(block.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                     image.begin() + static_cast<std::ptrdiff_t>(at + n));
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// The version answer's bytes: AMS and boot versions, battery, hardware version, language, and at
// byte 13 the hardware id that names the model.
std::vector<uint8_t> VersionAnswer(CalcModel model) {
    std::vector<uint8_t> answer{2, 9, 2, 1, 1, 1, 1, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0};
    answer[13] = Traits(model).hardware_id;
    return answer;
}

// A listing's data packet: the folders, or one folder's contents after its own entry (the
// Flash applications listed with main's).
std::vector<uint8_t> ListingBlock(const CalcMemory& memory, const CalcFolder* folder,
                                  std::size_t entry_bytes) {
    std::vector<uint8_t> block(listing::kLeadingBytes, 0);
    const auto add = [&](const std::string& name, uint8_t type, uint8_t attribute, uint32_t size) {
        const auto entry = EncodeListingEntry(name, type, attribute, size, entry_bytes);
        block.insert(block.end(), entry.begin(), entry.end());
    };
    if (folder == nullptr) {
        for (const CalcFolder& f : memory.folders) {
            // In a folder's entry the size field carries the number of its variables, not bytes.
            add(f.name, var_type::kFolder, 0, static_cast<uint32_t>(f.variables.size()));
        }
        return block;
    }
    add(folder->name, var_type::kFolder, 0, static_cast<uint32_t>(folder->variables.size()));
    for (const CalcVariable& v : folder->variables) add(v.name, v.type, v.attribute, v.Size());
    if (folder->name == kMainFolder) {
        for (const CalcVariable& app : memory.applications) {
            // An application reports its whole data length, where a variable's Size() leaves out
            // the leading bytes.
            add(app.name, app.type, app.attribute, static_cast<uint32_t>(app.data.size()));
        }
    }
    return block;
}

// The type of a variable announced locked or for the archive: the one of the same name it
// replaces, else what its data's last byte (its tag) names.
uint8_t AnnouncedType(const CalcMemory& memory, const FullName& name, const Packet& data) {
    if (const CalcVariable* old = FindVariable(memory, name)) return old->type;
    if (data.data.empty()) return var_type::kExpr;
    switch (data.data.back()) {
        case 0xE0:
            return var_type::kText;
        case 0x2D:
            return var_type::kString;
        case 0xDC:
            return var_type::kProgram;
        case 0xD9:
            return var_type::kList;
        case 0xDB:
            return var_type::kMatrix;
        case 0xDF:
            return var_type::kPicture;
        default:
            // A last byte no greater than the macro type is taken as the type code itself; any
            // other unknown tag falls back to an expression.
            return data.data.back() <= var_type::kMacro ? data.data.back() : var_type::kExpr;
    }
}

uint8_t AttributeAnnounced(uint8_t type_code) noexcept {
    if (type_code == announced_type::kArchived) return var_attribute::kArchived;
    if (type_code == announced_type::kLocked) return var_attribute::kLocked;
    return var_attribute::kNone;
}

// Noise that never starts like a calculator's packet.
uint8_t GarbageByte(uint32_t i) noexcept {
    // The cast keeps the low 8 bits, giving 11h, 5Ah, A3h for i = 0, 1, 2. A value that some model
    // answers with is replaced, as the PC could take it for the start of a packet.
    const auto b = static_cast<uint8_t>(i * 73 + 0x11);
    return ModelAnsweringAs(b) ? uint8_t{0x8B} : b;
}

}  // namespace

const char* CommandName(uint8_t command) noexcept {
    switch (command) {
        case cmd::kVar:
            return "VAR";
        case cmd::kCts:
            return "CTS";
        case cmd::kData:
            return "DATA";
        case cmd::kSkip:
            return "SKIP";
        case cmd::kAck:
            return "ACK";
        case cmd::kChecksumError:
            return "CHK";
        case cmd::kRdy:
            return "RDY";
        case cmd::kScr:
            return "SCR";
        case cmd::kCont:
            return "CONT";
        case cmd::kEot:
            return "EOT";
        case cmd::kReq:
            return "REQ";
        case cmd::kVer:
            return "VER";
        case cmd::kRts:
            return "RTS";
        default:
            return "?";
    }
}

// For the other commands the length field announces no bytes: a busy ACK has length 0100h and ends
// after its header. Waiting for data there would swallow the next packets.
bool CarriesData(uint8_t command) noexcept {
    return command == cmd::kVar || command == cmd::kData || command == cmd::kReq ||
           command == cmd::kRts;
}

// The expected total is worked out again from the header at each byte: a DATA packet of length 10
// is complete at 4 + 10 + 2 = 16 bytes. It returns on exactly that byte, so clearing the buffer
// loses nothing of the next packet.
std::optional<Packet> PacketReader::Feed(uint8_t byte) {
    bytes_.push_back(byte);
    if (bytes_.size() < kPacketHeaderLength) return std::nullopt;
    const uint16_t length = ReadU16(bytes_, 2);
    const bool with_data = CarriesData(bytes_[1]) && length > 0;
    const std::size_t total = kPacketHeaderLength + (with_data ? length + 2u : 0u);
    if (bytes_.size() < total) return std::nullopt;
    Packet p{bytes_[0], bytes_[1], length, {}, true};
    if (with_data) {
        p.data.assign(bytes_.begin() + kPacketHeaderLength, bytes_.end() - 2);
        const uint16_t sent = ReadU16(bytes_, total - 2);
        // A packet with a wrong sum is still handed on, marked, so that Dispatch can ask for it
        // again.
        p.checksum_ok = sent == Checksum(p.data);
    }
    bytes_.clear();
    return p;
}

std::string DescribePacket(std::string_view from, const Packet& p) {
    char head[64];
    // The precision bounds the read of `from`, which as a view need not end in a zero; snprintf
    // cuts a head too long for the buffer.
    std::snprintf(head, sizeof head, "%.*s %02X %-4s len %04X", static_cast<int>(from.size()),
                  from.data(), p.machine_id, CommandName(p.command), p.length);
    std::string line = head;
    if (!p.data.empty()) {
        line += " |" + Hex(p.data, kTracedBytes) + (p.checksum_ok ? " | sum ok" : " | sum BAD");
    }
    return line;
}

namespace {

std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < text.size()) {
        // With no separator left, find_first_of gives npos, which min turns into the end of the
        // text. Neighbouring separators make no empty field: "cut: 2, 100" gives "cut", "2" and
        // "100".
        const size_t end = std::min(text.find_first_of(" :,", at), text.size());
        if (end > at) fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

// The whole field must be digits: "12x", "-1" and a number beyond 64 bits are all refused.
std::optional<uint64_t> Decimal(std::string_view field) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    return value;
}

std::optional<LineFaultKind> KindNamed(std::string_view name) {
    std::string lower(name);
    // tolower is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "cut") return LineFaultKind::kCut;
    if (lower == "corrupt") return LineFaultKind::kCorrupt;
    if (lower == "delay") return LineFaultKind::kDelay;
    return std::nullopt;
}

}  // namespace

// The order is kind, exchange, byte: "cut 2 100" places a cut in exchange 2 at byte 100.
std::optional<PlacedLineFault> ParseLineFault(std::string_view text) {
    const auto fields = Fields(text);
    if (fields.size() != 3) return std::nullopt;
    const auto kind = KindNamed(fields[0]);
    const auto exchange = Decimal(fields[1]);
    const auto byte = Decimal(fields[2]);
    if (!kind || !exchange || !byte) return std::nullopt;
    return PlacedLineFault{*exchange, {*kind, *byte}};
}

VirtualTi92::VirtualTi92(CalcMemory memory, Faults faults, CalcModel model)
    : memory_(std::move(memory)), faults_(std::move(faults)), model_(model) {}

void VirtualTi92::ReceiveByte(uint8_t byte, Nanos now) {
    now_ = now;
    // A byte that finds neither a half-read packet nor a waiting handler opens a new exchange.
    // This has to be tested before the byte is fed to the reader.
    if (!reader_.Partial() && expected_.empty()) ++exchanges_;
    if (LineCut()) return;
    if (!out_.empty()) AbandonExchange("the PC sends while the calculator still sends");
    // After too long a gap the half packet is dropped, and the byte at hand is then read as the
    // first of a new one.
    if (reader_.Partial() && now - last_received_ > kPacketTimeout) {
        AbandonExchange("the PC stopped in the middle of a packet");
    }
    last_received_ = now;
    // The fault is tried before the byte is counted, because its position is compared with passed
    // + 1: a fault at byte 5 strikes while 4 bytes have passed.
    byte = StrikeLineByte(byte, 1);
    CountLineByte();
    if (auto packet = reader_.Feed(byte)) Dispatch(*packet);
}

// Only looks at the front byte, so it can be asked repeatedly; the byte leaves the queue in
// ByteTaken.
std::optional<uint8_t> VirtualTi92::PendingByte(Nanos now) {
    if (out_.empty() || LineCut() || out_.front().due > now) return std::nullopt;
    return out_.front().byte;
}

void VirtualTi92::ByteTaken(Nanos now) {
    if (out_.empty() || out_.front().due > now) return;
    // An outgoing byte counts towards the line fault when it is taken, not when it is queued, so
    // one counter follows the order of both directions on the line.
    out_.pop_front();
    CountLineByte();
}

// `ahead`: 1 for the next byte to pass the line, 2 for the one after it.
// The line fault is looked at first: without one, every byte of the line passes these at once.
bool VirtualTi92::Strikes(LineFaultKind kind, uint64_t ahead) const noexcept {
    const auto& f = faults_.line_fault;
    return f && f->kind == kind && f->passed + ahead == f->byte && !f->struck && Awake();
}

// A cut at byte 100 lets 100 bytes through and stops what follows, in both directions. It is a
// lasting state and so does not use `struck`, unlike the two faults that hit once.
bool VirtualTi92::LineCut() const noexcept {
    const auto& f = faults_.line_fault;
    return f && f->kind == LineFaultKind::kCut && f->passed >= f->byte && Awake();
}

void VirtualTi92::CountLineByte() noexcept {
    if (faults_.line_fault && Awake()) ++faults_.line_fault->passed;
}

// The byte `ahead` on the line, as its fault leaves it: inverted, or it and what follows late.
uint8_t VirtualTi92::StrikeLineByte(uint8_t byte, uint64_t ahead) {
    if (Strikes(LineFaultKind::kCorrupt, ahead)) {
        faults_.line_fault->struck = true;
        return static_cast<uint8_t>(~byte);
    }
    if (Strikes(LineFaultKind::kDelay, ahead)) {
        faults_.line_fault->struck = true;
        // Moving last_due_ delays this byte if it is being sent, and all queued after it. If the
        // byte was received, the answer to it is late instead, since Enqueue starts from
        // last_due_.
        last_due_ = std::max(last_due_, now_) + kLineFaultDelay;
        Trace("   line fault: the line stalls until " + std::to_string(last_due_ / 1'000'000) +
              " ms");
    }
    return byte;
}

void VirtualTi92::ByteAbandoned(Nanos now) {
    now_ = now;
    AbandonExchange("the PC stopped reading");
}

// The waiting handlers read blocks_ by index, so the two are cleared together. The fresh reader
// forgets a half packet.
void VirtualTi92::AbandonExchange(const std::string& why) {
    Trace("   " + why + ": " + std::to_string(out_.size()) + " bytes dropped, exchange abandoned");
    out_.clear();
    // Otherwise the next answer would still wait for the due times of bytes that have been
    // dropped.
    last_due_ = now_;
    expected_.clear();
    blocks_.clear();
    reader_ = {};
}

// Bytes held behind a cut line will not be delivered, so they count as nothing to wait for, here
// and in NextByteTime.
bool VirtualTi92::Quiet(Nanos) const {
    return out_.empty() || LineCut();
}

Nanos VirtualTi92::NextByteTime() const noexcept {
    return out_.empty() || LineCut() ? kNever : out_.front().due;
}

void VirtualTi92::Dispatch(const Packet& p) {
    if (trace_) Trace(DescribePacket("PC>", p));  // formatted only for a trace that is read
    if (faults_.silent && Awake()) return Trace("   silent: no answer");
    // The family's calculators also take the TI-92's id, with which a PC asks who is there.
    const bool for_me = p.machine_id == Traits(model_).pc_id ||
                        (!Plays92() && p.machine_id == kPcMachineId);
    // Tested before the checksum, so a packet meant for another device gets no answer at all and
    // leaves the waiting handlers in place.
    if (!for_me) return Trace("   ignored: not a PC's machine id");
    if (!p.checksum_ok) {
        // With the queue emptied, the next packet is judged by Start: a repeated VAR or REQ begins
        // its exchange from the top.
        expected_.clear();
        Trace("   checksum wrong: asks again");
        return SendHeader(cmd::kChecksumError);
    }
    // A ready check breaks off whatever was under way; other commands reach Start directly only
    // when no handler waits.
    if (p.command == cmd::kRdy || expected_.empty()) {
        expected_.clear();
        return Start(p);
    }
    // The handler is moved out and removed before it runs, because it queues the next steps itself
    // and may clear the queue through Refuse, which would destroy a function still running.
    const Handler handler = std::move(expected_.front());
    expected_.pop_front();
    if (handler(p)) return;
    // A handler returns false before it has sent anything, so the packet can still be tried as the
    // start of a new exchange.
    expected_.clear();
    Trace("   not what the exchange expects: exchange dropped");
    Start(p);
}

void VirtualTi92::Start(const Packet& p) {
    switch (p.command) {
        case cmd::kRdy:
            return AnswerReadyCheck();
        case cmd::kReq:
            return StartRequest(p);
        case cmd::kScr:
            return StartScreen();
        case cmd::kVar:
            return StartReceive(p);
        case cmd::kVer:
            if (Plays92()) break;
            return AnswerVersion();
        case cmd::kRts:
            if (Plays92()) break;
            return StartReceive(p);
        default:
            break;
    }
    Trace("   ignored: no exchange starts with it");
}

// Each inner Expect is queued only when its outer step runs, so the queue holds the steps in the
// order the PC must send them. The last one merely absorbs the closing ACK.
void VirtualTi92::AnswerVersion() {
    SendHeader(cmd::kAck);
    Expect(cmd::kCts, [this] {
        SendHeader(cmd::kAck);
        SendData(cmd::kData, VersionAnswer(model_));
        Expect(cmd::kAck);
    });
}

void VirtualTi92::AnswerReadyCheck() {
    // With busy_passes at 2, two ready checks are answered busy and the third gets a plain ACK.
    if (faults_.busy_passes == 0 || !Awake()) return SendHeader(cmd::kAck);
    --faults_.busy_passes;
    SendHeader(cmd::kAck, kBusyLength);
}

void VirtualTi92::StartRequest(const Packet& p) {
    const auto request = DecodeVarHeader(p.data, NameField::Required);
    if (!request) return Refuse("a request without a variable header");
    if (Plays92()) {
        if (request->type == var_type::kDirectory) return StartDirectory();
        if (request->type == var_type::kBackup) return StartBackupGet();
    } else {
        if (request->type == listing::kRequestType) return StartListing(*request);
        if (request->type == var_type::kBackup || request->type == var_type::kDirectory) {
            return Refuse("no backup image nor TI-92 directory on a " +
                          std::string(Traits(model_).name));
        }
    }
    StartGet(*request);
}

void VirtualTi92::StartListing(const VarHeader& request) {
    // The top byte of the size field says what to list: 12000000h would give 12h. For the list of
    // folders the pointer stays null, which ListingBlock takes as its sign.
    const uint8_t what = static_cast<uint8_t>(request.size >> 24);
    const CalcFolder* folder = nullptr;
    if (what == listing::kFolderContents) {
        folder = FindFolder(memory_, request.name);
        if (folder == nullptr) return Refuse("no folder " + request.name);
    } else if (what != listing::kFolders) {
        return Refuse("a listing of neither folders nor a folder");
    }
    ServeOneBlock(listing::kRequestType, "",
                  ListingBlock(memory_, folder, Traits(model_).listing_entry_bytes));
}

void VirtualTi92::StartDirectory() {
    // Kept in a member because the handlers that send the entries run long after this call. Entry
    // 0 is served unconditionally, so the memory must have at least one folder.
    blocks_ = DirectoryEntries(memory_);
    SendHeader(cmd::kAck);
    SendData(cmd::kVar, EncodeVarHeader({UsedBytes(memory_), var_type::kDirectory, ""}));
    ServeDirectoryEntry(0);
}

// One round is ACK, CTS, the entry, and its ACK. Three entries go out as DATA, CONT, DATA, CONT,
// DATA, EOT. The index is captured by value, since the handlers outlive the call.
void VirtualTi92::ServeDirectoryEntry(std::size_t index) {
    Expect(cmd::kAck);
    Expect(cmd::kCts, [this, index] {
        SendHeader(cmd::kAck);
        SendData(cmd::kData, blocks_[index]);
        Expect(cmd::kAck, [this, index] {
            if (index + 1 < blocks_.size()) {
                SendHeader(cmd::kCont);
                return ServeDirectoryEntry(index + 1);
            }
            SendHeader(cmd::kEot);
            Expect(cmd::kAck);
        });
    });
}

void VirtualTi92::StartGet(const VarHeader& request) {
    const auto name = SplitFullName(request.name);
    const CalcVariable* v = name ? FindVariable(memory_, *name) : nullptr;
    if (v == nullptr) return Refuse("no variable " + request.name);
    // The answer carries the stored type, whatever type was asked for, and the name without its
    // folder.
    ServeOneBlock(v->type, v->name, v->data);
}

// The answer to a request that one data packet serves: ACK, the variable header, and the
// packet after the PC's CTS.
void VirtualTi92::ServeOneBlock(uint8_t type_code, const std::string& name,
                                std::vector<uint8_t> block) {
    // Worked out before the block is moved away on the next line. The min keeps a block shorter
    // than its leading bytes at size 0: 10 bytes give 6, 2 bytes give 0.
    const auto size = static_cast<uint32_t>(block.size() - std::min(block.size(), kLeadingBytes));
    blocks_ = {std::move(block)};
    SendHeader(cmd::kAck);
    SendData(cmd::kVar, EncodeVarHeader({size, type_code, name}));
    Expect(cmd::kAck);
    Expect(cmd::kCts, [this] {
        SendHeader(cmd::kAck);
        SendData(cmd::kData, blocks_[0]);
        Expect(cmd::kAck, [this] {
            SendHeader(cmd::kEot);
            Expect(cmd::kAck);
        });
    });
}

void VirtualTi92::StartBackupGet() {
    // The image is taken once, so all blocks come from the same state of the memory.
    blocks_ = BackupBlocks(EncodeImage(memory_));
    SendHeader(cmd::kAck);
    ServeBackupBlock(0);
}

void VirtualTi92::ServeBackupBlock(std::size_t index) {
    // Reached when the last block was full, or at once for an empty image. An image of 2048 bytes
    // sends two full blocks and ends here, with an empty header or EOT as the faults choose.
    if (index == blocks_.size()) {
        if (faults_.backup_ends_with_empty_header) {
            SendData(cmd::kVar, EncodeVarHeader({0, var_type::kBackup, memory_.rom_version}));
        } else {
            SendHeader(cmd::kEot);
        }
        return Expect(cmd::kAck);
    }
    // Cannot wrap below zero, as BackupBlocks puts the leading bytes in front of every block.
    const auto size = static_cast<uint32_t>(blocks_[index].size() - kLeadingBytes);
    SendData(cmd::kVar, EncodeVarHeader({size, var_type::kBackup, memory_.rom_version}));
    Expect(cmd::kAck);
    Expect(cmd::kCts, [this, index] {
        SendHeader(cmd::kAck);
        SendData(cmd::kData, blocks_[index]);
        Expect(cmd::kAck, [this, index] {
            // A full block may have a successor, whose header follows without a CONT. A shorter
            // one must be the last: for 2500 bytes the third block, of 452, leads straight to EOT.
            if (blocks_[index].size() == kLeadingBytes + kBackupBlock) {
                return ServeBackupBlock(index + 1);
            }
            SendHeader(cmd::kEot);
            Expect(cmd::kAck);
        });
    });
}

void VirtualTi92::StartScreen() {
    const ScreenBitmap screen = Screen();
    SendHeader(cmd::kAck);
    // The screen's bytes go out without leading bytes and without a variable header before them.
    SendData(cmd::kData, std::vector<uint8_t>(screen.begin(), screen.end()));
    Expect(cmd::kAck);
}

void VirtualTi92::StartReceive(const Packet& p) {
    const auto header = DecodeVarHeader(p.data, NameField::MayBeMissing);
    if (!header) return Refuse("a variable header too short");
    if (header->type == var_type::kBackup) return StartReceiveBackup(*header);
    StartReceiveVariable(*header);
}

void VirtualTi92::StartReceiveVariable(const VarHeader& header) {
    const auto name = SplitFullName(header.name);
    if (!name) return Refuse("not a variable name: " + header.name);
    // Room is checked before CTS, so the PC hears of a refusal before it sends the data. The
    // announced size leaves out the leading bytes: 100 announced needs room for 104.
    if (!Fits(memory_, *name, std::size_t{header.size} + kLeadingBytes)) {
        return Refuse("out of memory for " + header.name);
    }
    SendHeader(cmd::kAck);
    SendHeader(cmd::kCts);
    Expect(cmd::kAck);
    // Name and type are copied into the handler, since the header is gone by the time the data
    // comes.
    ExpectPacket([this, name = *name, type_code = header.type](const Packet& p) {
        return p.command == cmd::kData && StoreReceived(name, type_code, p);
    });
}

bool VirtualTi92::StoreReceived(const FullName& name, uint8_t announced, const Packet& p) {
    // On a TI-92 the announced type is kept as it is. On other models the codes for locked and
    // archived become an attribute, and the real type is looked up before StoreVariable overwrites
    // the old variable it may come from.
    const uint8_t attribute = Plays92() ? var_attribute::kNone : AttributeAnnounced(announced);
    const uint8_t type_code =
        attribute == var_attribute::kNone ? announced : AnnouncedType(memory_, name, p);
    // Checked again here because the data that came can be longer than its header announced. The
    // refusal still returns true: the packet is used up, and false would make Dispatch try it as a
    // new start.
    if (StoreVariable(memory_, name, type_code, p.data, attribute) != StoreResult::Stored) {
        Refuse("out of memory for " + name.folder + "\\" + name.name);
        return true;
    }
    Trace("   stored " + name.folder + "\\" + name.name);
    SendHeader(cmd::kAck);
    // The variable is already stored by now; a missing EOT does not undo it.
    Expect(cmd::kEot, [this] { SendHeader(cmd::kAck); });
    return true;
}

void VirtualTi92::StartReceiveBackup(const VarHeader& header) {
    if (header.size == 0 || header.size > kMaxBackupBytes) return Refuse("no room for a backup");
    // The first header announces the bytes of the whole image. What an earlier, unfinished backup
    // left behind is cleared here, so its blocks cannot mix with the new ones.
    backup_announced_ = header.size;
    backup_in_.clear();
    backup_restored_.reset();
    SendHeader(cmd::kAck);
    ExpectBackupBlock();
}

// Queues one round, and TakeBackupBlock queues the next, so the number of blocks is not fixed.
// Each later header is checked for its type alone; the bytes are counted against the first
// announcement.
void VirtualTi92::ExpectBackupBlock() {
    ExpectPacket([this](const Packet& p) {
        if (p.command == cmd::kEot) {
            FinishBackup();
            return true;
        }
        const auto header = DecodeVarHeader(p.data, NameField::MayBeMissing);
        if (p.command != cmd::kVar || !header || header->type != var_type::kBackup) return false;
        SendHeader(cmd::kAck);
        SendHeader(cmd::kCts);
        Expect(cmd::kAck);
        ExpectPacket([this](const Packet& block) { return TakeBackupBlock(block); });
        return true;
    });
}

// The block that completes the announced bytes is answered only once they are known to be an
// image this calculator can take: the PC hears of a refusal, since it awaits no answer to EOT.
bool VirtualTi92::TakeBackupBlock(const Packet& p) {
    if (p.command != cmd::kData) return false;
    // Tested before appending, so the collected bytes cannot outgrow the announced size. A block's
    // data counts whole, with no leading bytes taken off.
    if (backup_in_.size() + p.data.size() > backup_announced_) {
        Refuse("backup longer than announced");
        return true;
    }
    backup_in_.insert(backup_in_.end(), p.data.begin(), p.data.end());
    if (backup_in_.size() == backup_announced_) {
        // The decoded memory waits beside the current one, which stays in use until EOT.
        backup_restored_ = DecodeImage(backup_in_);
        backup_in_.clear();
        if (!backup_restored_) {
            Refuse("not a backup image this calculator can take");
            return true;
        }
    }
    SendHeader(cmd::kAck);
    ExpectBackupBlock();
    return true;
}

// A backup that is not whole when EOT comes is dropped.
void VirtualTi92::FinishBackup() {
    backup_in_.clear();
    if (!backup_restored_) return Trace("   backup incomplete: memory kept");
    memory_ = std::move(*backup_restored_);
    // An optional that was moved from still holds a value, so without the reset it would pass for
    // another finished backup.
    backup_restored_.reset();
    Trace("   backup restored");
}

// Without a `then` the step just accepts the command. Another command returns false, and Dispatch
// then drops the exchange.
void VirtualTi92::Expect(uint8_t command, std::function<void()> then) {
    ExpectPacket([command, then = std::move(then)](const Packet& p) {
        if (p.command != command) return false;
        if (then) then();
        return true;
    });
}

void VirtualTi92::ExpectPacket(Handler handler) {
    expected_.push_back(std::move(handler));
}

// The PC expects an ACK here; anything else ends its exchange with an error.
void VirtualTi92::Refuse(const std::string& why) {
    // Steps already queued would take the PC's next request for their own packet, so they go
    // before SKIP is sent.
    expected_.clear();
    Trace("   refused: " + why);
    SendHeader(cmd::kSkip);
}

void VirtualTi92::SendHeader(uint8_t command, uint16_t length) {
    ByteWriter w;
    w.U8(MachineId());
    w.U8(command);
    w.U16(length);
    Emit(std::move(w.bytes()), PacketKind::HeaderOnly);
}

void VirtualTi92::SendData(uint8_t command, const std::vector<uint8_t>& data) {
    ByteWriter w;
    w.U8(MachineId());
    w.U8(command);
    w.U16(static_cast<uint16_t>(data.size()));
    w.Bytes(data);
    // The sum covers the data alone, not the header. Ten data bytes make a packet of 4 + 10 + 2 =
    // 16.
    w.U16(Checksum(data));
    Emit(std::move(w.bytes()), PacketKind::WithData);
}

void VirtualTi92::Emit(std::vector<uint8_t> bytes, PacketKind kind) {
    const bool awake = Awake();
    if (awake && faults_.wrong_ids > 0) {
        --faults_.wrong_ids;
        // The header is outside the checksum, so the packet stays correct in all but its id.
        bytes[0] = kWrongMachineId;
    }
    if (awake && kind == PacketKind::WithData && faults_.bad_checksums > 0) {
        --faults_.bad_checksums;
        // Adding 1 changes the byte even at FFh, which becomes 00h, so the sum is sure to differ.
        bytes.back() = static_cast<uint8_t>(bytes.back() + 1);
    }
    if (trace_) {
        // Reads the packet back after the two faults above, so the trace shows the wrong id or sum
        // as it is sent.
        PacketReader echo;
        for (uint8_t b : bytes) {
            if (auto p = echo.Feed(b)) Trace(DescribePacket("TI>", *p));
        }
    }
    if (awake) {
        std::vector<uint8_t> garbage(faults_.garbage_bytes);
        for (uint32_t i = 0; i < faults_.garbage_bytes; ++i) garbage[i] = GarbageByte(i);
        Enqueue(garbage);
        // The noise goes out once, ahead of a single packet.
        faults_.garbage_bytes = 0;
    }
    Enqueue(bytes);
}

// A packet's bytes at once (a screen is 3840 of them): the faults are looked at per byte only
// while a line fault is still to strike.
void VirtualTi92::Enqueue(std::span<const uint8_t> bytes) {
    if (faults_.silent && Awake()) return;
    // A budget over all answers: with 10 bytes left, a packet of 16 loses its last 6, and later
    // packets send nothing.
    if (faults_.cut_after_bytes && Awake()) {
        const auto kept = std::min<uint64_t>(bytes.size(), *faults_.cut_after_bytes);
        *faults_.cut_after_bytes -= kept;
        bytes = bytes.first(static_cast<std::size_t>(kept));
    }
    bytes_answered_ += bytes.size();
    const bool may_strike = Awake() && faults_.line_fault && !faults_.line_fault->struck;
    const Nanos interval = faults_.pace_9600 ? kByteTime9600 : 0;
    last_due_ = std::max(last_due_, now_);  // a line stall only moves it further on
    for (uint8_t byte : bytes) {
        // The position counts the bytes still queued: with 20 passed and 3 waiting, this one is
        // byte 24. It is tried before its due time is set, so a stall delays the struck byte
        // itself.
        if (may_strike) byte = StrikeLineByte(byte, out_.size() + 1);
        last_due_ += interval;
        out_.push_back({byte, last_due_});
    }
}

void VirtualTi92::Trace(const std::string& line) const {
    if (trace_) trace_(line);
}

}  // namespace kelmo::calc
