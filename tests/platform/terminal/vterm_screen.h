// libvterm as the terminal for tests: bytes in, cells with their glyphs and colours out.
#pragma once

#include <vterm.h>

#include <string_view>

namespace kelmo::test {

struct ShownCell {
    char32_t glyph = ' ';
    VTermColor fg{};
    VTermColor bg{};
};

class VtermScreen {
  public:
    // libvterm takes rows first, the reverse of this constructor. The hard reset at the end comes
    // before the first input, because a screen layer has to be reset once before use.
    VtermScreen(int columns, int rows) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~VtermScreen() { vterm_free(vt_); }
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void Write(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    // Only the first code point of a cell is returned, so combining marks are dropped. An
    // unwritten cell holds 0 there and reads as a space.
    ShownCell At(int column, int row) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        return {cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]), cell.fg, cell.bg};
    }
    VTermPos Cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

  private:
    VTerm* vt_;
    // Belongs to vt_ and goes with it in vterm_free.
    VTermScreen* screen_;
};

}  // namespace kelmo::test
