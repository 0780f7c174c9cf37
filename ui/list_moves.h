// The keys that move a line through a list, for the panels and the file browser alike.
#pragma once

#include <cstdint>
#include <optional>

namespace kelmo {

enum class ListMove : uint8_t { Up, Down, PageUp, PageDown, Home, End };

// Up, Down, PgUp, PgDn, Home and End; nullopt for any other key code.
std::optional<ListMove> ListMoveOfKey(uint8_t key) noexcept;
// Where the line at `from` goes in a list of `count` lines (from 1) that shows `page` at once:
// never before the first line nor past the last (1 for an empty list).
int64_t MovedIndex(int64_t from, ListMove move, int64_t page, int64_t count) noexcept;
// The first line to show so that `index` is shown, scrolling as little as the view allows.
int64_t FirstVisibleShowing(int64_t index, int64_t first_visible, int64_t page) noexcept;

}  // namespace kelmo
