// The virtual TI-92's side of the link protocol, byte by byte: it reads the PC's packets and
// answers them as a TI-92 does (ready check, directory, get and send of a variable, backup both
// ways, screen), and misbehaves on demand. It is a LinkPeer, so any cable end can carry it.
// Set to another model of the family it answers as that model does: its own machine id, the
// version request, the directory folder by folder with the variables' attributes, variables
// sent to RAM or to the archive, and no backup image.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calc/memory.h"
#include "calc/screen.h"
#include "formats/calc_model.h"
#include "formats/packet_format.h"
#include "platform/devices/link_peer.h"

namespace kelmo::calc {

using kelmo::kCalcMachineId;
using kelmo::kPcMachineId;
inline constexpr std::size_t kBackupBlock = 1024;
inline constexpr std::size_t kMaxBackupBytes = 255 * kBackupBlock;
// Ten bits a byte (start, 8 data, stop) at 9600 baud.
inline constexpr Nanos kByteTime9600 = 1'041'667;
// A packet whose next byte is later than this is given up, with its exchange, as a TI-92 gives
// up a PC that stopped in the middle of a packet.
inline constexpr Nanos kPacketTimeout = 2'000'000'000;

namespace cmd = kelmo::link_command;

const char* CommandName(uint8_t command) noexcept;
// Whether a packet with this command carries data and a checksum behind its header.
bool CarriesData(uint8_t command) noexcept;

// A fault of the line itself at one of its bytes. The bytes that pass the line are counted from
// 1, both ways, from the start of the exchange in which the faults wake (Faults::from_exchange).
enum class LineFaultKind : uint8_t {
    kCut,      // the line goes dead after byte `byte` (0: at once): nothing passes either way
    kCorrupt,  // byte `byte` arrives with every bit inverted
    kDelay,    // byte `byte`, and everything after it, comes kLineFaultDelay late
};
struct LineFault {
    LineFaultKind kind = LineFaultKind::kCut;
    uint64_t byte = 0;
    uint64_t passed = 0;  // bytes of the line counted so far
    bool struck = false;  // a delay has been given
};
// Well past the PC's time-out of 20 BIOS ticks (about 1.1 s).
inline constexpr Nanos kLineFaultDelay = 3'000'000'000;

// A line fault with the exchange it wakes in, as "cut 3 17", "CORRUPT:3:17" or "delay,1,5"
// writes it: the kind, the exchange (from 1) and the line's byte.
struct PlacedLineFault {
    uint64_t exchange = 1;
    LineFault fault;
};
std::optional<PlacedLineFault> ParseLineFault(std::string_view text);

struct Faults {
    bool silent = false;         // answers nothing at all
    uint32_t busy_passes = 0;    // ready checks answered with a busy ACK
    uint32_t bad_checksums = 0;  // next data packets sent with a wrong checksum
    uint32_t wrong_ids = 0;      // next packets sent with a wrong machine id
    std::optional<uint64_t> cut_after_bytes =
        std::nullopt;            // the line goes dead after this many more bytes
    uint32_t garbage_bytes = 0;  // noise sent ahead of the next packet
    bool pace_9600 = false;      // bytes leave no faster than a 9600-baud line
    // A backup of whole blocks ends with a header of size 0 where the next block header would
    // come, instead of the EOT a TI-92 sends there: the other ending the PC must take.
    bool backup_ends_with_empty_header = false;
    // Every fault above sleeps until this exchange begins (1: the first; 0 too). An exchange
    // begins with a packet from the PC while the calculator expects none: a ready check is
    // one, the directory request after it the next.
    uint64_t from_exchange = 0;
    std::optional<LineFault> line_fault = std::nullopt;
};

struct Packet {
    uint8_t machine_id = 0;
    uint8_t command = 0;
    uint16_t length = 0;
    std::vector<uint8_t> data;
    bool checksum_ok = true;
};

// Collects bytes into packets: a header, then for data packets the data and the checksum.
class PacketReader {
  public:
    std::optional<Packet> Feed(uint8_t byte);
    // Some bytes of a packet have come, not all of them.
    bool Partial() const noexcept { return !bytes_.empty(); }

  private:
    std::vector<uint8_t> bytes_;
};

// One line of the readable trace of a packet, `from` naming who sent it.
std::string DescribePacket(std::string_view from, const Packet& packet);

using TraceSink = std::function<void(const std::string& line)>;

class VirtualTi92 final : public LinkPeer {
  public:
    explicit VirtualTi92(CalcMemory memory, Faults faults = {},
                         CalcModel model = CalcModel::Ti92);

    void ReceiveByte(uint8_t byte, Nanos now) override;
    std::optional<uint8_t> PendingByte(Nanos now) override;
    void ByteTaken(Nanos now) override;
    // A real TI-92 gives up its whole transmission when the PC stops reading.
    void ByteAbandoned(Nanos now) override;
    // It sends only in answer to the PC: with nothing waiting to go out (or the line cut), it
    // stays quiet until the PC sends.
    bool Quiet(Nanos now) const override;
    // When the next byte can be taken; kNever when nothing is waiting.
    Nanos NextByteTime() const noexcept;

    const CalcMemory& memory() const noexcept { return memory_; }
    CalcModel model() const noexcept { return model_; }
    ScreenBitmap Screen() const { return DrawScreen(memory_, model_); }
    Faults& faults() noexcept { return faults_; }
    // The exchanges begun so far, as Faults::from_exchange counts them.
    uint64_t exchanges() const noexcept { return exchanges_; }
    // The bytes it has put on the line so far, whether the PC took them or not.
    uint64_t bytes_answered() const noexcept { return bytes_answered_; }
    void SetTrace(TraceSink sink) { trace_ = std::move(sink); }

  private:
    using Handler = std::function<bool(const Packet&)>;

    // The link is half duplex: the PC has given the exchange up, the calculator drops what it
    // has not sent and waits for a new one.
    void AbandonExchange(const std::string& why);
    void Dispatch(const Packet& p);
    void Start(const Packet& p);
    void AnswerReadyCheck();
    void StartRequest(const Packet& p);
    void StartDirectory();
    void ServeDirectoryEntry(std::size_t index);
    bool Plays92() const noexcept { return model_ == CalcModel::Ti92; }
    void AnswerVersion();
    void StartListing(const VarHeader& request);
    void ServeOneBlock(uint8_t type_code, const std::string& name, std::vector<uint8_t> block);
    void StartGet(const VarHeader& request);
    void StartBackupGet();
    void ServeBackupBlock(std::size_t index);
    void StartScreen();
    void StartReceive(const Packet& p);
    void StartReceiveVariable(const VarHeader& header);
    bool StoreReceived(const FullName& name, uint8_t announced, const Packet& p);
    void StartReceiveBackup(const VarHeader& header);
    void ExpectBackupBlock();
    bool TakeBackupBlock(const Packet& p);
    void FinishBackup();

    void Expect(uint8_t command, std::function<void()> then = {});
    void ExpectPacket(Handler handler);
    void Refuse(const std::string& why);
    void SendHeader(uint8_t command, uint16_t length = 0);
    uint8_t MachineId() const noexcept { return Traits(model_).calc_id; }
    void SendData(uint8_t command, const std::vector<uint8_t>& data);
    enum class PacketKind : uint8_t { HeaderOnly, WithData };
    void Emit(std::vector<uint8_t> bytes, PacketKind kind);
    void Enqueue(std::span<const uint8_t> bytes);
    bool Awake() const noexcept { return exchanges_ >= faults_.from_exchange; }
    // Whether the line fault strikes, in that way, the byte `ahead` of those still to pass.
    bool Strikes(LineFaultKind kind, uint64_t ahead) const noexcept;
    uint8_t StrikeLineByte(uint8_t byte, uint64_t ahead);
    bool LineCut() const noexcept;
    void CountLineByte() noexcept;
    void Trace(const std::string& line) const;

    struct Outgoing {
        uint8_t byte;
        Nanos due;
    };
    // The bytes on their way to the PC, oldest first: read from `head` and emptied whole once
    // read, so that a screen's 3846 bytes reuse the room of the screen before.
    struct OutgoingQueue {
        std::vector<Outgoing> items;
        std::size_t head = 0;
        bool empty() const noexcept { return head == items.size(); }
        std::size_t size() const noexcept { return items.size() - head; }
        const Outgoing& front() const noexcept { return items[head]; }
        void push_back(Outgoing o) { items.push_back(o); }
        void pop_front() noexcept {
            if (++head == items.size()) clear();
        }
        void clear() noexcept {
            items.clear();
            head = 0;
        }
    };

    CalcMemory memory_;
    Faults faults_;
    CalcModel model_;
    TraceSink trace_;
    PacketReader reader_;
    std::deque<Handler> expected_;
    std::vector<std::vector<uint8_t>> blocks_;  // what the current exchange serves
    std::vector<uint8_t> backup_in_;
    uint32_t backup_announced_ = 0;
    std::optional<CalcMemory> backup_restored_;  // the whole image taken, until its EOT
    OutgoingQueue out_;
    Nanos now_ = 0;
    Nanos last_due_ = 0;
    Nanos last_received_ = 0;
    uint64_t exchanges_ = 0;
    uint64_t bytes_answered_ = 0;
};

}  // namespace kelmo::calc
