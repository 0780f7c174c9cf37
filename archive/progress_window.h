// The window a backup's exchange shows its progress in.
#pragma once

#include <string>

#include "ui/colour_text.h"
#include "ui/screen.h"

namespace kelmo {

// A window of its own for the exchange; the screen beneath comes back however it ends. A
// window that cannot be opened leaves the exchange to run unseen.
class ProgressWindow {
  public:
    ProgressWindow(UiContext& ui, int x1, int y1, int x2, int y2, ColourText title)
        : ui_(ui), open_(OpenWindow(ui, x1, y1, x2, y2, title)) {}
    ~ProgressWindow() {
        if (open_) CloseWindow(ui_);
    }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    void Write(int x, int y, const std::string& text) {
        if (open_) WriteColourText(ui_, x, y, text);
    }

  private:
    UiContext& ui_;
    bool open_;
};

}  // namespace kelmo
