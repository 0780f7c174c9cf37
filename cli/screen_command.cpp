// screen: the calculator's display saved as a picture, through the same request as Screen
// Dump: a BMP file for a name ending in .bmp (as Screen Dump's Save writes), PNG for .png.
#include <optional>

#include "capture/bmp.h"
#include "capture/png.h"
#include "capture/screen_capture.h"
#include "cli/calc_session.h"
#include "cli/printable.h"
#include "link/packet.h"
#include "platform/host.h"

namespace kelmo::cli {
namespace {

enum class PictureFormat : uint8_t { kBmp, kPng };

// Only the letters of the text are folded, so the end must be given in lower case: "A.BMP" matches
// ".bmp", but nothing would match ".BMP".
bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        const char c = text[text.size() - end.size() + i];
        if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != end[i]) return false;
    }
    return true;
}

// Looks at the end of the name alone; without a value, SaveScreen refuses the name as wrong usage.
std::optional<PictureFormat> FormatByName(std::string_view path) {
    if (EndsWithIgnoringCase(path, ".bmp")) return PictureFormat::kBmp;
    if (EndsWithIgnoringCase(path, ".png")) return PictureFormat::kPng;
    return std::nullopt;
}

// The picture of what the model's display shows (a TI-89's 160 x 100).
std::optional<std::vector<uint8_t>> PictureBytes(PictureFormat format,
                                                 std::span<const uint8_t> bitmap,
                                                 CalcModel model) {
    // The bitmap is cut to the model's part first, so both formats get the same width, height and
    // bytes.
    const ShownScreen shown = ShownPart(bitmap, model);
    if (format == PictureFormat::kBmp) return BmpFileBytes(shown.width, shown.height, shown.bytes);
    return PngFileBytes(shown.width, shown.height, shown.bytes);
}

}  // namespace

// What can be refused without the calculator, the name's ending and the target, is checked before
// Connect. The file is written last, once the whole picture has been made, so a failed transfer
// leaves no file behind.
int SaveScreen(CommandRun& run) {
    const std::string& path = run.invocation.operands.front();
    const auto format = FormatByName(path);
    if (!format) {
        return run.FailOn(kExitUsage, path, "the picture's name ends in .png or .bmp");
    }
    if (const auto refused = run.CheckTarget(path)) return *refused;
    CalcSession calc(run);
    if (const auto failed = calc.Connect(CalcSession::Search::kNone)) return *failed;
    calc.ProgressFor("screen");
    CountedBlock bitmap;
    const uint16_t length = RequestScreen(calc.program, bitmap);
    // Asked before the length is looked at, so that a broken transfer is reported as the link's
    // failure and not as a screen of the wrong size.
    if (!LinkOk(calc.program)) return calc.LinkFailure();
    // The full bitmap is expected whatever the model: the smaller display is cut out of it
    // afterwards, in PictureBytes.
    if (length != kScreenBitmapBytes) {
        return run.Fail(kExitLinkError, "the calculator sent " + std::to_string(length) +
                                            " bytes for its screen instead of " +
                                            std::to_string(kScreenBitmapBytes));
    }
    const auto bytes = PictureBytes(*format, bitmap.bytes(), LinkModel(calc.program));
    if (!bytes) return run.FailOn(kExitFileError, path, "libpng could not make the picture");
    if (const auto failed = run.Write(path, *bytes)) return *failed;
    run.NoteFile(path);
    return kExitOk;
}

}  // namespace kelmo::cli
