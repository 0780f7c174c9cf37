/*
 * Fetches a calculator's display over the link, shows it in graphics mode and saves it if the user
 * asks. CaptureScreen runs the steps in order: RequestScreen fills a block, ShownPart cuts it to
 * the model's display, and ViewScreenBitmap polls mouse and keys until a choice is made. The link
 * error tells whether the fetch worked and the length whether a whole screen came, so both are
 * checked before the block is used. The main screen is drawn again before the file browser opens,
 * because the viewer leaves graphics mode on.
 */
#include "capture/screen_capture.h"

#include <cerrno>
#include <optional>

#include "archive/archive_context.h"
#include "archive/transfer.h"
#include "browser/file_browser.h"
#include "capture/bmp.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "link/packet.h"
#include "lists/status_message.h"
#include "platform/disk.h"
#include "platform/graphics_frame.h"
#include "ui/buttons.h"
#include "formats/ti_chars.h"
#include "ui/input_line.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

constexpr uint8_t kButtonColour = 0x0F;
constexpr int kCellPixels = 8;
constexpr uint8_t kBmpBaseLength = 8;
constexpr size_t kKeptMaskLength = 12;  // the mask comes back cut to this
constexpr uint8_t kBrowseSave = 1;
// A screen whose checksum fails is asked for twice more before the error stands.
constexpr int kScreenRequests = 3;

// A block of cells of the 40 x 25 grid, edges included.
struct Zone {
    int left, right, top, bottom;
    bool Contains(int column, int row) const noexcept {
        return column >= left && column <= right && row >= top && row <= bottom;
    }
};
// The button zones match the drawing in DrawViewer: an eight-character caption at column 4 fills
// cells 4 to 11, and rows 22 to 24 take in the frame lines above and below row 23. Moving a button
// means changing both places.
constexpr Zone kPictureZone{5, 35, 4, 20}, kSaveZone{4, 11, 22, 24}, kExitZone{28, 35, 22, 24};
// The mouse counts 80 columns in the graphics mode, two to a cell of its grid.
constexpr int kMouseColumnsPerCell = 2;

struct Look {
    Rgb6 clear, set;
};
constexpr Look kDisplayLook{{8, 25, 10}, {0, 0, 25}};
constexpr Look kPaperLook{{63, 63, 63}, {0, 0, 0}};

// Recolours the whole picture through its two palette entries; the pixels already drawn stay as
// they are.
void SetLook(Machine& m, const Look& look) {
    SetPaletteEntry(m, kClearPixelColour, look.clear.r, look.clear.g, look.clear.b);
    SetPaletteEntry(m, kSetPixelColour, look.set.r, look.set.g, look.set.b);
}

void DrawViewer(Machine& m, std::span<const uint8_t> bitmap, uint16_t width, uint16_t height) {
    // The mode set comes first, since the buttons count on its black cells, and the pointer comes
    // back last, over a finished picture.
    m.host.SetVideoMode(VideoMode::Graphics);
    SetLook(m, kDisplayLook);
    ShowScreenBitmap(m, width, height, bitmap);
    DrawGraphicsButton(m, "  Save  ", 4, 23);
    DrawGraphicsButton(m, "  Exit  ", 28, 23);
    ShowMouse(m);
}

// One poll of the viewer: a button down, else a key, judged where the pointer is.
std::optional<ViewerChoice> PollViewer(Machine& m) {
    const MouseCell cell = GetMouseCell(m);
    const uint8_t buttons = GetMouseButtons(m);
    uint8_t key = 0;
    // Keys are polled when no button is down, so `key` stays 0 during a press and matches neither
    // letter below.
    if (buttons == mouse_button::kNone && !PollKey(m, key)) return std::nullopt;
    const int column = cell.column / kMouseColumnsPerCell, row = cell.row;
    if (kPictureZone.Contains(column, row)) {
        if (buttons == mouse_button::kLeft) SetLook(m, kPaperLook);
        if (buttons == mouse_button::kRight) SetLook(m, kDisplayLook);
    }
    // With the pointer on Exit, any key or mouse button chooses it. X is tested before the Save
    // zone, so it exits even with the pointer on Save.
    if (key == 'X' || kExitZone.Contains(column, row)) return ViewerChoice::kExit;
    if (key == 'S' || kSaveZone.Contains(column, row)) return ViewerChoice::kSave;
    return std::nullopt;
}

std::string RefusedReplyText(uint16_t length) {
    return "Screen refused: " + std::to_string(length) + " bytes received, " +
           std::to_string(kScreenBitmapBytes) + " expected";
}

std::string AskBmpName(UiContext& ui) {
    return TiToUtf8(TrimRight(InputLine(ui, " Save BMP file ", "Name of BMP file : ", kBmpBaseLength)));
}

// True when the file is written or cannot be (the message says so); false when a file appeared
// under its name since the question, which is then asked again.
bool WriteScreenFile(ListsContext& lists, std::span<const uint8_t> bitmap, uint16_t width,
                     uint16_t height, const std::string& file_name, Replace replace) {
    const WriteResult written =
        WriteBmpFile(lists.host.disk, width, height, bitmap, file_name, replace);
    // Only `Never` turns an existing file into another question; other failures are shown and
    // count as finished, which ends the caller's loop.
    if (replace == Replace::Never && written.error == EEXIST) return false;
    if (!written) ShowStatusMessage(lists, file_name + " not saved: " + written.Reason());
    return true;
}

// One screen request; a reply whose checksum fails is not acknowledged, so that the next
// request starts a new exchange.
uint16_t RequestScreenOnce(Link link, CountedBlock& buffer) {
    ResetLines(link.machine, link.cable);
    SendHeader(link, link_command::kScr);
    Packet packet;
    uint16_t length = 0;
    // The data packet is awaited only after the ACK; if either fails, the length stays 0 and
    // `buffer` is untouched.
    if (ExpectHeader(link, link_command::kAck) &&
        GetDataPacket(link, packet, Progress::Shown, ChecksumCheck::Verify)) {
        if (packet.command != link_command::kData) {
            // RequestScreenAsked does not repeat on this error, and RequestScreen takes it as a
            // hint of another model.
            link.cable.link_error = link_error::kUnexpectedData;
        } else {
            buffer = std::move(packet.data);
            length = packet.length;
            SendAck(link);
        }
    }
    ResetLines(link.machine, link.cable);
    return length;
}

}  // namespace

namespace {

uint16_t RequestScreenAsked(Link link, CountedBlock& buffer) {
    uint16_t length = 0;
    for (int request = 0; request < kScreenRequests; ++request) {
        length = RequestScreenOnce(link, buffer);
        // Success, and every error but a bad checksum, ends the loop at once.
        if (link.cable.link_error != link_error::kBadChecksum) break;
    }
    return length;
}

// With AUTO and no model found yet the request goes out as a TI-92's; another model's answer
// is then not taken, and a ready check tells the model to ask again as.
bool MayBeAnotherModel(Link link) {
    return link.cable.link_error == link_error::kUnexpectedData &&
           !link.machine.config.calc_model.model && !link.cable.found_model;
}

}  // namespace

uint16_t RequestScreen(Link link, CountedBlock& buffer) {
    const uint16_t length = RequestScreenAsked(link, buffer);
    if (!MayBeAnotherModel(link)) return length;
    link.cable.link_error = link_error::kNone;
    // A failed search, or a TI-92 after all, leaves no other request to try, so the first error is
    // put back over whatever the search set.
    if (!SearchCalculator(link) || LinkModel(link) == CalcModel::Ti92) {
        link.cable.link_error = link_error::kUnexpectedData;
        return length;
    }
    return RequestScreenAsked(link, buffer);
}

void CaptureScreen(ArchiveContext& archive, const MainScreenPainter& draw_main_screen) {
    WriteStatusLine(archive, kStatusRow,
                    "Retrieving " + std::string(ShortName(LinkModel(archive))) + " screen bitmap...");
    CountedBlock buffer;
    const uint16_t length = RequestScreen(archive, buffer);
    if (!LinkOk(archive)) return ShowLinkError(archive, LinkFailureText(archive));
    // ShownPart cuts rows out without checking bounds, so it needs all 30 x 128 = 3840 bytes.
    if (length != kScreenBitmapBytes) return ShowStatusMessage(archive, RefusedReplyText(length));
    // The model is read after the request, whose search may have been what found it.
    const ShownScreen shown = ShownPart(buffer.bytes(), LinkModel(archive));
    const ViewerChoice choice = ViewScreenBitmap(archive, shown.bytes, shown.width, shown.height);
    draw_main_screen();
    // The press that chose Save may still be down; waiting keeps it from carrying over into the
    // browser.
    WaitForButtonsUp(archive);
    if (choice == ViewerChoice::kSave) {
        SaveScreenBitmap(archive, shown.bytes, shown.width, shown.height);
    }
}

// Copies the left part of each 30-byte row. For a 160 x 100 display that is 20 bytes from offsets
// 0, 30, 60 and so on, 2000 bytes in all, packed without gaps.
ShownScreen ShownPart(std::span<const uint8_t> bitmap, CalcModel model) {
    const ModelTraits& t = Traits(model);
    ShownScreen shown{t.screen_width, t.screen_height, {}};
    const size_t row_bytes = kScreenBitmapWidth / 8, shown_bytes = t.screen_width / 8u;
    for (size_t y = 0; y < t.screen_height; ++y) {
        const auto row = bitmap.subspan(y * row_bytes, shown_bytes);
        shown.bytes.insert(shown.bytes.end(), row.begin(), row.end());
    }
    return shown;
}

ViewerChoice ViewScreenBitmap(Machine& m, std::span<const uint8_t> bitmap, uint16_t width,
                              uint16_t height) {
    HideMouse(m);
    DrawViewer(m, bitmap, width, height);
    for (;;) {
        if (const auto choice = PollViewer(m)) return *choice;
    }
}

void ShowScreenBitmap(Machine& m, uint16_t width, uint16_t height,
                      std::span<const uint8_t> bitmap) {
    // On a 320 x 200 frame a 240 x 128 picture starts at (40, 36).
    const int left = (kFrameWidth - width) / 2, top = (kFrameHeight - height) / 2;
    const int row_bytes = width / 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t byte = bitmap[static_cast<size_t>(y * row_bytes + x / 8)];
            // Column 10 tests mask 0x20 in the row's second byte.
            const bool set = (byte & (0x80 >> (x % 8))) != 0;
            PutPixel(m, left + x, top + y, set ? kSetPixelColour : kClearPixelColour);
        }
    }
}

void SetPaletteEntry(Machine& m, uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    // The DAC takes the index first, then three writes to one port as red, green and blue, so this
    // order must hold.
    m.host.ports.Out(kDacWriteIndexPort, index);
    m.host.ports.Out(kDacDataPort, red);
    m.host.ports.Out(kDacDataPort, green);
    m.host.ports.Out(kDacDataPort, blue);
}

void PutPixel(Machine& m, int x, int y, uint8_t colour) {
    // Guards the direct frame access below, so callers need not clip.
    if (x < 0 || y < 0 || x >= kFrameWidth || y >= kFrameHeight) return;
    m.host.graphics.At(x, y) = colour;
}

// The video BIOS writes the characters only; the cells are black already after the mode set.
void DrawGraphicsButton(Machine& m, std::string_view caption, int column, int row) {
    const int x0 = kCellPixels * column, y0 = kCellPixels * row;
    const int w = kCellPixels * static_cast<int>(caption.size());
    m.host.graphics.DrawText(x0, y0, caption, kButtonColour);
    // For "  Save  " at (4, 23), x0 is 32, y0 is 184 and w is 64: the horizontal lines run from x
    // 32 to 95 at y 181 and 193, the sides from y 182 to 192 at x 31 and 96.
    for (int x = x0; x < x0 + w; ++x) {
        PutPixel(m, x, y0 - 3, kButtonColour);
        PutPixel(m, x, y0 + 9, kButtonColour);
    }
    for (int y = y0 - 2; y <= y0 + 8; ++y) {
        PutPixel(m, x0 - 1, y, kButtonColour);
        PutPixel(m, x0 + w, y, kButtonColour);
    }
}

void SaveScreenBitmap(ArchiveContext& archive, std::span<const uint8_t> bitmap, uint16_t width,
                      uint16_t height) {
    const std::string kept_mask = archive.browser.file_mask.substr(0, kKeptMaskLength);
    archive.browser.file_mask = "*.BMP";
    const BrowseResult chosen = BrowseFiles(archive, archive.browser, BrowseMode::kSaveBitmap);
    if (chosen.code == kBrowseSave) {
        SaveUnderChosenName(archive, bitmap, chosen.name, width, height);
    }
    // Put back after the save as well, so its questions still run under "*.BMP".
    archive.browser.file_mask = kept_mask;
}

std::string BmpFileName(std::string_view name) {
    // "SCREENSHOT" becomes "screensh.bmp".
    return LowerCase(name.substr(0, kBmpBaseLength)) + ".bmp";
}

void SaveUnderChosenName(ListsContext& lists, std::span<const uint8_t> bitmap,
                         std::string_view browsed_name, uint16_t width, uint16_t height) {
    std::string name = FileBaseName(browsed_name);
    // The browser's entry is tried on the first pass; an empty entry, or any later pass, asks for
    // a name.
    for (bool ask_name = browsed_name.empty();; ask_name = true) {
        if (ask_name) name = AskBmpName(lists);
        // An empty name gives up without writing, whether it was typed or left over from an entry
        // such as ".bmp".
        if (name.empty()) return;
        const std::string file_name = BmpFileName(name);
        FileAnswer answer = AskBeforeWriting(lists, " Save bitmap ", file_name);
        // A file that appears between the question and the write is asked about in turn.
        while (answer.conflict == Conflict::Overwrite &&
               !WriteScreenFile(lists, bitmap, width, height, file_name, answer.replace)) {
            answer = AskBeforeWriting(lists, " Save bitmap ", file_name);
        }
        // A finished write leaves the answer at Overwrite, which returns here as any answer but
        // Rename does.
        if (answer.conflict != Conflict::Rename) return;
    }
}

}  // namespace kelmo
