// One heap record whose allocation and release are counted in the program's heap totals by the
// record's size, so that the totals agree whichever way the record goes.
#pragma once

#include <memory>
#include <utility>

#include "machine/heap.h"

namespace kelmo {

template <class T>
class Counted {
  public:
    Counted() = default;
    explicit Counted(HeapTotals& totals) : totals_(&totals), record_(std::make_unique<T>()) {
        CountAllocation(totals, sizeof(T));
    }
    Counted(Counted&& other) noexcept
        : totals_(std::exchange(other.totals_, nullptr)), record_(std::move(other.record_)) {}
    Counted& operator=(Counted&& other) noexcept {
        if (this != &other) {
            Reset();
            totals_ = std::exchange(other.totals_, nullptr);
            record_ = std::move(other.record_);
        }
        return *this;
    }
    ~Counted() { Reset(); }

    void Reset() noexcept {
        if (record_) CountRelease(*totals_, sizeof(T));
        record_.reset();
        totals_ = nullptr;
    }

    explicit operator bool() const noexcept { return record_ != nullptr; }
    T* get() const noexcept { return record_.get(); }
    T* operator->() const noexcept { return record_.get(); }
    T& operator*() const noexcept { return *record_; }

  private:
    HeapTotals* totals_ = nullptr;
    std::unique_ptr<T> record_;
};

}  // namespace kelmo
