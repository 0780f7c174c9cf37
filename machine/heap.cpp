/*
 * Keeps two running byte sums, one for allocations and one for releases, and prints a warning when
 * they differ. A CountedBlock enters its size in the first sum when built and in the second when
 * released. Moving a block hands over the buffer together with the duty to count its release.
 */
#include "machine/heap.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/console.h"

namespace kelmo {

void CountAllocation(HeapTotals& totals, size_t size) noexcept {
    // The sum is formed unsigned so that it wraps instead of overflowing: 2147483647 plus 1
    // becomes -2147483648. Both totals wrap alike, so they can still be compared.
    totals.malloc_total = static_cast<int32_t>(static_cast<uint32_t>(totals.malloc_total) + size);
}

void CountRelease(HeapTotals& totals, size_t size) noexcept {
    totals.mfree_total = static_cast<int32_t>(static_cast<uint32_t>(totals.mfree_total) + size);
}

CountedBlock::CountedBlock(HeapTotals& totals, size_t size)
    : totals_(&totals), bytes_(std::make_unique<uint8_t[]>(size)), size_(size) {
    CountAllocation(totals, size);
}

CountedBlock::CountedBlock(HeapTotals& totals, std::span<const uint8_t> bytes)
    : CountedBlock(totals, bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), bytes_.get());
}

CountedBlock::CountedBlock(CountedBlock&& other) noexcept
    : totals_(std::exchange(other.totals_, nullptr)),
      bytes_(std::move(other.bytes_)),
      size_(std::exchange(other.size_, 0)) {}

CountedBlock& CountedBlock::operator=(CountedBlock&& other) noexcept {
    if (this != &other) {
        // The old buffer must be counted as released while its size is still known.
        Release();
        totals_ = std::exchange(other.totals_, nullptr);
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void CountedBlock::Release() noexcept {
    // Null totals mark a block that is empty by default, moved from or already released, so a
    // second call counts nothing.
    if (totals_ != nullptr) CountRelease(*totals_, size_);
    totals_ = nullptr;
    bytes_.reset();
    size_ = 0;
}

void HeapReport(const HeapTotals& totals, Console& console) {
    if (totals.malloc_total == totals.mfree_total) return;
    console.WriteLine("WARNING : memory allocation error. See KELMO!.DOC for more informations.");
    console.WriteLine("  malloc : " + std::to_string(totals.malloc_total));
    console.WriteLine("  mfree  : " + std::to_string(totals.mfree_total));
}

}  // namespace kelmo
