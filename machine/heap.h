// Heap accounting: every counted block adds its size to MallocTotal when it is allocated and to
// MfreeTotal when it is released; at exit the two must agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kelmo {

class Console;

struct HeapTotals {
    int32_t malloc_total = 0;  // MallocTotal
    int32_t mfree_total = 0;   // MfreeTotal
};

// A block of bytes whose allocation and release are counted in the totals it was made with.
// The totals must outlive the block; the program's own totals do, since they are created first.
class CountedBlock {
public:
    CountedBlock() = default;
    CountedBlock(HeapTotals& totals, size_t size);
    CountedBlock(HeapTotals& totals, std::span<const uint8_t> bytes);
    CountedBlock(CountedBlock&& other) noexcept;
    CountedBlock& operator=(CountedBlock&& other) noexcept;
    CountedBlock(const CountedBlock&) = delete;
    CountedBlock& operator=(const CountedBlock&) = delete;
    ~CountedBlock() { Release(); }

    uint8_t* data() noexcept { return bytes_.get(); }
    const uint8_t* data() const noexcept { return bytes_.get(); }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::span<uint8_t> bytes() noexcept { return {bytes_.get(), size_}; }
    std::span<const uint8_t> bytes() const noexcept { return {bytes_.get(), size_}; }
    uint8_t& operator[](size_t i) noexcept { return bytes_[i]; }
    uint8_t operator[](size_t i) const noexcept { return bytes_[i]; }

    // Frees the block now, counting the release; the block is then empty.
    void Release() noexcept;

private:
    HeapTotals* totals_ = nullptr;
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
};

// Counts a block that its owner allocates or frees in some other form (a list record, say).
void CountAllocation(HeapTotals& totals, size_t size) noexcept;
void CountRelease(HeapTotals& totals, size_t size) noexcept;

// Prints the warning with both totals when they disagree, nothing otherwise.
void HeapReport(const HeapTotals& totals, Console& console);

}  // namespace kelmo
