// Little-endian byte building and reading: the calculator's packets, its variables, its files
// and the virtual calculator's memory image all store numbers lowest byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelmo {

constexpr uint8_t LowByte(uint16_t v) noexcept {
    return static_cast<uint8_t>(v);
}
constexpr uint8_t HighByte(uint16_t v) noexcept {
    return static_cast<uint8_t>(v >> 8);
}
constexpr uint16_t Word(uint8_t low, uint8_t high) noexcept {
    return static_cast<uint16_t>(low | high << 8);
}

// The 16- and 32-bit numbers at `at`; the caller has made sure the bytes are there.
inline uint16_t ReadU16(std::span<const uint8_t> bytes, std::size_t at) noexcept {
    return Word(bytes[at], bytes[at + 1]);
}
inline uint32_t ReadU32(std::span<const uint8_t> bytes, std::size_t at) noexcept {
    return uint32_t{ReadU16(bytes, at)} | uint32_t{ReadU16(bytes, at + 2)} << 16;
}

// The variables' own contents count some lengths highest byte first.
inline uint16_t ReadU16BigEndian(std::span<const uint8_t> bytes, std::size_t at) noexcept {
    return Word(bytes[at + 1], bytes[at]);
}
inline void AppendU16BigEndian(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(HighByte(v));
    out.push_back(LowByte(v));
}

class ByteWriter {
  public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) {
        U8(LowByte(v));
        U8(HighByte(v));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void Text(std::string_view s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
    void Bytes(std::span<const uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    // `n` bytes of `fill`, as the padding of a fixed-width field.
    void Fill(std::size_t n, uint8_t fill) { bytes_.insert(bytes_.end(), n, fill); }
    // A text of at most 255 bytes behind its length byte.
    void ShortText(std::string_view s) {
        U8(static_cast<uint8_t>(s.size()));
        Text(s);
    }
    std::vector<uint8_t>& bytes() noexcept { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// Reads from a span; a read past the end fails and every later read fails too.
class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    std::optional<uint8_t> U8() noexcept {
        if (Left() < 1) return Fail<uint8_t>();
        return bytes_[pos_++];
    }
    std::optional<uint16_t> U16() noexcept {
        const auto lo = U8(), hi = U8();
        if (!lo || !hi) return Fail<uint16_t>();
        return Word(*lo, *hi);
    }
    std::optional<uint32_t> U32() noexcept {
        const auto lo = U16(), hi = U16();
        if (!lo || !hi) return Fail<uint32_t>();
        return uint32_t{*lo} | uint32_t{*hi} << 16;
    }
    std::optional<std::string> Text(std::size_t n) {
        if (Left() < n) return Fail<std::string>();
        std::string s(bytes_.begin() + pos_, bytes_.begin() + pos_ + n);
        pos_ += n;
        return s;
    }
    std::optional<std::vector<uint8_t>> Bytes(std::size_t n) {
        if (Left() < n) return Fail<std::vector<uint8_t>>();
        std::vector<uint8_t> b(bytes_.begin() + pos_, bytes_.begin() + pos_ + n);
        pos_ += n;
        return b;
    }
    std::optional<std::string> ShortText() {
        const auto n = U8();
        return n ? Text(*n) : Fail<std::string>();
    }
    std::size_t Left() const noexcept { return failed_ ? 0 : bytes_.size() - pos_; }

  private:
    template <typename T>
    std::optional<T> Fail() noexcept {
        failed_ = true;
        return std::nullopt;
    }
    std::span<const uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// The link's checksum: the sum of the bytes modulo 65536.
inline uint16_t Checksum(std::span<const uint8_t> bytes) noexcept {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return static_cast<uint16_t>(sum);
}

}  // namespace kelmo
