// The PC's side of the link for the calculator's tests: packets built and read byte by byte as
// the PC's packet layer does, and each exchange run the way the PC runs it, reporting the link
// error the PC would see.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "calc/protocol.h"

namespace kelmo::calc::test {

enum class PcError : uint8_t { None, TimeOut, NotReady, BadChecksum, Unexpected };
std::ostream& operator<<(std::ostream& os, PcError e);

struct DirEntryRead {
    std::string name;
    uint8_t type = 0;
    uint32_t size = 0;
    friend bool operator==(const DirEntryRead&, const DirEntryRead&) = default;
};
std::ostream& operator<<(std::ostream& os, const DirEntryRead& e);

struct BackupRead {
    PcError error = PcError::None;
    std::vector<std::vector<uint8_t>> blocks;
    std::string version;
    std::vector<uint8_t> Image() const;  // the blocks without their 4 leading bytes
};

struct BackupSendOptions {
    bool name_in_headers = false;        // a name behind each header's type byte
    bool block_size_in_headers = false;  // each block's header gives its size instead of 0
    std::size_t blocks_to_send = SIZE_MAX;
    bool send_eot = true;
};

class Pc {
  public:
    explicit Pc(VirtualTi92& calc) : calc_(calc) {}

    void SendBytes(const std::vector<uint8_t>& bytes);
    void SendHeader(uint8_t command, uint16_t length = 0);
    void SendData(uint8_t command, const std::vector<uint8_t>& data, bool corrupt_sum = false);
    // The next byte from the calculator, waiting for it as long as it takes; none when the
    // calculator has nothing more to send (the PC would time out).
    std::optional<uint8_t> GetByte();
    PcError Expect(uint8_t command);
    PcError GetDataPacket(std::vector<uint8_t>& data, bool verify = true,
                          uint8_t* command = nullptr);
    std::vector<uint8_t> Rest();  // every byte still to come
    Nanos now = 0;

    // The exchanges, as the PC runs them.
    PcError ReadyCheck();
    PcError Directory(std::vector<DirEntryRead>& entries, uint16_t cts_length = 0xFFFF);
    PcError GetVariable(const std::string& full_name, uint8_t type, std::vector<uint8_t>& data,
                        uint16_t cts_length = 0);
    PcError SendVariable(const std::string& full_name, uint8_t type, uint32_t size,
                         const std::vector<uint8_t>& data);
    BackupRead GetBackup();
    PcError SendBackup(const std::vector<uint8_t>& image, const BackupSendOptions& options = {});
    PcError RequestScreen(std::vector<uint8_t>& bitmap);

  private:
    PcError GetHeader(uint8_t& command);
    VirtualTi92& calc_;
};

}  // namespace kelmo::calc::test
