/*
 * Paints the main screen and turns clicks and keys into command codes. The button bar is not
 * stored: each draw, hit test or press builds it anew with the name of the selected port, so a
 * change of port shows at the next drawing.
 */
#include "shell/main_screen.h"

#include <string>

#include "machine/mirror.h"
#include "machine/mouse.h"
#include "lists/panel.h"
#include "shell/program.h"
#include "ui/screen.h"

namespace kelmo {
namespace {

constexpr int kColumnLeft = 25;
constexpr int kColumnInnerWidth = 28;
constexpr char kVerticalLine = '\xB3';
constexpr uint8_t kColumnAttr = 0x17;  // light grey on blue

void DrawCommandColumn(Program& p) {
    // 1 + 28 + 1 cells fill columns 25 to 54, from row 1 to the row above the status line.
    const std::string line = ColourCode(kColumnAttr) + kVerticalLine +
                             std::string(kColumnInnerWidth, ' ') + kVerticalLine;
    for (int row = 1; row < kStatusRow; ++row) WriteColourText(p, kColumnLeft, row, line);
}

void DrawLabels(Program& p) {
    WriteColourText(p, 36, 3, "{1F}Transfer"_ct);
    WriteColourText(p, 36, 5, "{1F} Delete"_ct);
    WriteColourText(p, 36, 7, "{1F} Rename"_ct);
}

// The main bar, with the Port caption of the current port, for the time of one call.
template <class Use>
uint8_t WithMainButtonBar(Program& p, Use use) {
    const std::string caption = PortCaption(p.cable.selected_port);
    const Button port = PortButton(caption);
    // The bar points to the button and the button to the caption, both locals of this call, so
    // `use` must not keep the bar.
    return use(MainButtonBar(port));
}

}  // namespace

std::string PortCaption(uint8_t n) {
    // The length is given because the text contains zero bytes, each followed by a colour; without
    // it the view would end after the two blanks. With a name of four letters and two blanks the
    // caption shows 13 characters.
    static constexpr std::string_view kLead("  \0\x74P\0\x70ort ", 11);
    std::string name(PortNames[n]);
    name.resize(4, ' ');  // USB is one letter shorter than the others
    return std::string(kLead) + name + "  ";
}

void DrawMainScreen(Program& p) {
    SetVideoMode(p, VideoMode::Text);
    HideCursor(p);
    ClearScreen(p, attr::kBackground);
    WriteStatusLine(p, 0, "");
    WriteColourText(p, kMainTitleColumn, 0, kMainTitle);
    WriteStatusLine(p, kStatusRow, "");
    // The column goes down before the labels and buttons, which lie inside it and would be wiped
    // out by its blanks.
    DrawCommandColumn(p);
    DrawLabels(p);
    DrawMainButtonBar(p);
    DrawPanel(p, p.archive, PanelPart::WithStatus);
    DrawPanel(p, p.calc, PanelPart::WithStatus);
    ShowMouse(p);
    ArmIdleCountdown(p);
}

void DrawMainButtonBar(Program& p) {
    WithMainButtonBar(p, [&](const ButtonBar& bar) {
        DrawButtonBar(p, bar);
        // Drawing chooses no button; the value only satisfies the return type the helper shares
        // with the other two calls.
        return uint8_t{0};
    });
}

uint8_t HitMainButtonBar(Program& p, int x, int y, uint8_t key) {
    return WithMainButtonBar(p,
                             [&](const ButtonBar& bar) { return HitButtonBar(p, bar, x, y, key); });
}

uint8_t PressMainButton(Program& p, uint8_t code) {
    return WithMainButtonBar(p, [&](const ButtonBar& bar) { return PressBarSlot(p, bar, code); });
}

}  // namespace kelmo
