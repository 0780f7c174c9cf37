/*
 * Turns cursor keys into list moves and works out the selected line and the scroll position they
 * lead to. The functions keep no state: a caller maps the key, moves its index, then passes the
 * new index on to find the first line to show.
 */
#include "ui/list_moves.h"

#include <algorithm>

#include "machine/keyboard.h"

namespace kelmo {

std::optional<ListMove> ListMoveOfKey(uint8_t key) noexcept {
    switch (key) {
        case key::kUp:
            return ListMove::Up;
        case key::kDown:
            return ListMove::Down;
        case key::kPgUp:
            return ListMove::PageUp;
        case key::kPgDn:
            return ListMove::PageDown;
        case key::kHome:
            return ListMove::Home;
        case key::kEnd:
            return ListMove::End;
        default:
            return std::nullopt;
    }
}

int64_t MovedIndex(int64_t from, ListMove move, int64_t page, int64_t count) noexcept {
    int64_t to = from;
    switch (move) {
        case ListMove::Up:
            to = from - 1;
            break;
        case ListMove::Down:
            to = from + 1;
            break;
        case ListMove::PageUp:
            to = from - page;
            break;
        case ListMove::PageDown:
            to = from + page;
            break;
        case ListMove::Home:
            to = 1;
            break;
        case ListMove::End:
            to = count;
            break;
    }
    // The inner max keeps the upper bound from falling below 1, which std::clamp requires.
    // PageDown from 5 with page 10 and count 8 gives 15, cut to 8.
    return std::clamp<int64_t>(to, 1, std::max<int64_t>(count, 1));
}

int64_t FirstVisibleShowing(int64_t index, int64_t first_visible, int64_t page) noexcept {
    if (index < first_visible) return index;
    if (index >= first_visible + page) return index - page + 1;
    return first_visible;
}

}  // namespace kelmo
