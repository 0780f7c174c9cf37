/*
 * Plays the computer's half of the link against a VirtualTi92 in the same process. Sent bytes
 * reach the calculator at the virtual time `now`, and taking a byte moves `now` on to when that
 * byte is due, so nothing waits in real time. Headers and data packets are built and parsed on top
 * of these single bytes. Each exchange is a fixed order of sends and reads that gives up at the
 * first link error.
 */
#include "tests/calc/pc_side.h"

#include <algorithm>

#include "formats/bytes.h"

namespace kelmo::calc::test {
namespace {

std::vector<uint8_t> Request(uint32_t size, uint8_t type, const std::string& name) {
    return EncodeVarHeader({size, type, name});
}

// Written out by hand because a backup header may lack the name altogether: without it the packet
// is just the size and the type byte, with no name length behind them.
std::vector<uint8_t> BackupHeader(uint32_t size, bool with_name) {
    ByteWriter w;
    w.U32(size);
    w.U8(var_type::kBackup);
    if (with_name) w.ShortText("main\\backup");
    return std::move(w.bytes());
}

}  // namespace

std::ostream& operator<<(std::ostream& os, PcError e) {
    // Indexed by the enumerator's value, so the texts must stay in PcError's order and a new
    // enumerator needs its own text: NotReady is 2 and prints "TI92 not ready".
    static const char* const kNames[] = {"none", "time out", "TI92 not ready", "bad checksum",
                                         "unexpected data"};
    return os << kNames[static_cast<int>(e)];
}

std::ostream& operator<<(std::ostream& os, const DirEntryRead& e) {
    // The int keeps the type from being printed as a character.
    return os << "{" << e.name << " type " << int{e.type} << " size " << e.size << "}";
}

std::vector<uint8_t> BackupRead::Image() const {
    std::vector<uint8_t> image;
    for (const auto& b : blocks) image.insert(image.end(), b.begin() + 4, b.end());
    return image;
}

void Pc::SendBytes(const std::vector<uint8_t>& bytes) {
    // All bytes of one call arrive at the same virtual time; sending does not move `now`.
    for (uint8_t b : bytes) calc_.ReceiveByte(b, now);
}

void Pc::SendHeader(uint8_t command, uint16_t length) {
    SendBytes(
        {kPcMachineId, command, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)});
}

void Pc::SendData(uint8_t command, const std::vector<uint8_t>& data, bool corrupt_sum) {
    ByteWriter w;
    w.U8(kPcMachineId);
    w.U8(command);
    w.U16(static_cast<uint16_t>(data.size()));
    w.Bytes(data);
    w.U16(static_cast<uint16_t>(Checksum(data) + (corrupt_sum ? 1 : 0)));
    SendBytes(w.bytes());
}

std::optional<uint8_t> Pc::GetByte() {
    const Nanos due = calc_.NextByteTime();
    if (due == kNever) return std::nullopt;
    // Time never runs backwards: with `now` at 500, a byte due at 300 is read at 500, and one due
    // at 900 moves `now` to 900.
    now = std::max(now, due);
    const auto byte = calc_.PendingByte(now);
    calc_.ByteTaken(now);
    return byte;
}

PcError Pc::GetHeader(uint8_t& command) {
    const auto id = GetByte();
    if (!id) return PcError::TimeOut;
    if (*id != kCalcMachineId) return PcError::Unexpected;
    // Declarators in one declaration are evaluated from left to right, so the three reads follow
    // the order on the wire. As arguments of one call they would have no fixed order.
    const auto c = GetByte(), lo = GetByte(), hi = GetByte();
    if (!c || !lo || !hi) return PcError::TimeOut;
    command = *c;
    // An ACK whose length has a nonzero high byte means not ready. `command` is already set by
    // then, and the low byte is not looked at.
    return *hi != 0 && *c == cmd::kAck ? PcError::NotReady : PcError::None;
}

PcError Pc::Expect(uint8_t command) {
    uint8_t got = 0;
    const PcError e = GetHeader(got);
    if (e != PcError::None) return e;
    return got == command ? PcError::None : PcError::Unexpected;
}

// `data` is replaced only when the packet is complete and accepted, while `*command` is set as
// soon as the header is in, even if the rest then fails.
PcError Pc::GetDataPacket(std::vector<uint8_t>& data, bool verify, uint8_t* command) {
    const auto id = GetByte();
    if (!id) return PcError::TimeOut;
    if (*id != kCalcMachineId) return PcError::Unexpected;
    const auto c = GetByte(), lo = GetByte(), hi = GetByte();
    if (!c || !lo || !hi) return PcError::TimeOut;
    if (command != nullptr) *command = *c;
    const std::size_t n = *lo | *hi << 8;
    std::vector<uint8_t> bytes;
    // A packet of length 0 ends with its header: no checksum is read for it.
    if (n == 0) return data = bytes, PcError::None;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = GetByte();
        if (!b) return PcError::TimeOut;
        bytes.push_back(*b);
    }
    const auto slo = GetByte(), shi = GetByte();
    if (!slo || !shi) return PcError::TimeOut;
    // Without `verify` the two checksum bytes are still read, or they would be taken for the start
    // of the next packet.
    if (verify && (*slo | *shi << 8) != Checksum(bytes)) return PcError::BadChecksum;
    data = std::move(bytes);
    return PcError::None;
}

std::vector<uint8_t> Pc::Rest() {
    std::vector<uint8_t> bytes;
    while (const auto b = GetByte()) bytes.push_back(*b);
    return bytes;
}

// Returns from the function it is used in, so it fits only those that return PcError; GetBackup
// returns a BackupRead and tests each step itself. The do/while makes the macro a single
// statement.
#define KELMO_STEP(expr)                                    \
    do {                                                    \
        const PcError step_error = (expr);                  \
        if (step_error != PcError::None) return step_error; \
    } while (0)

PcError Pc::ReadyCheck() {
    SendHeader(cmd::kRdy);
    return Expect(cmd::kAck);
}

PcError Pc::Directory(std::vector<DirEntryRead>& entries, uint16_t cts_length) {
    KELMO_STEP(ReadyCheck());
    SendData(cmd::kReq, Request(0, var_type::kDirectory, ""));
    KELMO_STEP(Expect(cmd::kAck));
    std::vector<uint8_t> data;
    KELMO_STEP(GetDataPacket(data));
    // Starting with CONT runs the loop at least once. The packet read just before is only
    // acknowledged, and entries come from the packets that answer each CTS.
    uint8_t next = cmd::kCont;
    while (next == cmd::kCont) {
        SendHeader(cmd::kAck);
        SendHeader(cmd::kCts, cts_length);
        KELMO_STEP(Expect(cmd::kAck));
        KELMO_STEP(GetDataPacket(data));
        // The fields read below end at byte 18: the name in bytes 4 to 11, the type in 12 and the
        // size in 14 to 17.
        if (data.size() < 18) return PcError::Unexpected;
        std::string name(data.begin() + 4, data.begin() + 12);
        // A name of eight characters has no zero byte; find then returns the end and nothing is
        // erased.
        name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
        entries.push_back({name, data[12], ByteReader({data.data() + 14, 4}).U32().value()});
        SendHeader(cmd::kAck);
        KELMO_STEP(GetHeader(next));
    }
    SendHeader(cmd::kAck);
    return PcError::None;
}

PcError Pc::GetVariable(const std::string& full_name, uint8_t type, std::vector<uint8_t>& data,
                        uint16_t cts_length) {
    KELMO_STEP(ReadyCheck());
    SendData(cmd::kReq, Request(0, type, full_name));
    KELMO_STEP(Expect(cmd::kAck));
    std::vector<uint8_t> header;
    KELMO_STEP(GetDataPacket(header));
    SendHeader(cmd::kAck);
    SendHeader(cmd::kCts, cts_length);
    KELMO_STEP(Expect(cmd::kAck));
    std::vector<uint8_t> received;
    KELMO_STEP(GetDataPacket(received));
    SendHeader(cmd::kAck);
    KELMO_STEP(Expect(cmd::kEot));
    SendHeader(cmd::kAck);
    // Handed over only after the EOT, so an exchange that fails leaves the caller's data as it
    // was.
    data = std::move(received);
    return PcError::None;
}

// `size` is only what the header announces and is not compared with the data, so a test can make
// the two differ.
PcError Pc::SendVariable(const std::string& full_name, uint8_t type, uint32_t size,
                         const std::vector<uint8_t>& data) {
    SendData(cmd::kVar, Request(size, type, full_name));
    KELMO_STEP(Expect(cmd::kAck));
    KELMO_STEP(Expect(cmd::kCts));
    SendHeader(cmd::kAck);
    SendData(cmd::kData, data);
    KELMO_STEP(Expect(cmd::kAck));
    SendHeader(cmd::kEot);
    return Expect(cmd::kAck);
}

BackupRead Pc::GetBackup() {
    BackupRead read;
    auto fail = [&](PcError e) { return read.error = e, read; };
    SendData(cmd::kReq, Request(0, var_type::kBackup, "main\\backup"));
    if (const PcError e = Expect(cmd::kAck); e != PcError::None) return fail(e);
    for (;;) {
        std::vector<uint8_t> header;
        if (const PcError e = GetDataPacket(header); e != PcError::None) return fail(e);
        const auto decoded = DecodeVarHeader(header, NameField::Required);
        if (!decoded) return fail(PcError::Unexpected);
        if (read.blocks.empty()) read.version = decoded->name;
        SendHeader(cmd::kAck);
        if (decoded->size == 0) return read;
        SendHeader(cmd::kCts, 0x0400);
        if (const PcError e = Expect(cmd::kAck); e != PcError::None) return fail(e);
        std::vector<uint8_t> block;
        if (const PcError e = GetDataPacket(block); e != PcError::None) return fail(e);
        read.blocks.push_back(block);
        SendHeader(cmd::kAck);
        // The end comes in two ways. A block under 1028 bytes, 4 leading and 1024 of image, is the
        // last and an EOT follows: 2500 bytes arrive as 1028, 1028 and 456. When every block is
        // full, a header of size 0 ends the backup instead.
        if (block.size() < 1028) {
            if (const PcError e = Expect(cmd::kEot); e != PcError::None) return fail(e);
            SendHeader(cmd::kAck);
            return read;
        }
    }
}

PcError Pc::SendBackup(const std::vector<uint8_t>& image, const BackupSendOptions& options) {
    SendData(cmd::kVar, BackupHeader(static_cast<uint32_t>(image.size()), options.name_in_headers));
    KELMO_STEP(Expect(cmd::kAck));
    std::size_t sent_blocks = 0;
    for (std::size_t at = 0; at < image.size() && sent_blocks < options.blocks_to_send;
         at += 1024, ++sent_blocks) {
        const std::size_t n = std::min<std::size_t>(1024, image.size() - at);
        const uint32_t size = options.block_size_in_headers ? static_cast<uint32_t>(n) : 0;
        SendData(cmd::kVar, BackupHeader(size, options.name_in_headers));
        KELMO_STEP(Expect(cmd::kAck));
        KELMO_STEP(Expect(cmd::kCts));
        SendHeader(cmd::kAck);
        SendData(cmd::kData, {image.begin() + static_cast<std::ptrdiff_t>(at),
                              image.begin() + static_cast<std::ptrdiff_t>(at + n)});
        KELMO_STEP(Expect(cmd::kAck));
    }
    // No answer to the EOT is read here; whatever the calculator sends is left for the caller.
    if (options.send_eot) SendHeader(cmd::kEot);
    return PcError::None;
}

PcError Pc::RequestScreen(std::vector<uint8_t>& bitmap) {
    SendHeader(cmd::kScr);
    KELMO_STEP(Expect(cmd::kAck));
    uint8_t command = 0;
    KELMO_STEP(GetDataPacket(bitmap, false, &command));
    if (command != cmd::kData) return PcError::Unexpected;
    SendHeader(cmd::kAck);
    return PcError::None;
}

}  // namespace kelmo::calc::test
