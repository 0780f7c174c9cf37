// screen: the calculator's display saved as a BMP picture, through the same request and writer
// as Screen Dump's Save.
#include "capture/bmp.h"
#include "capture/screen_capture.h"
#include "cli/calc_session.h"
#include "link/packet.h"
#include "platform/host.h"

namespace kelmo::cli {

int SaveScreen(CommandRun& run) {
    const std::string& path = run.invocation.operands.front();
    if (const auto refused = run.RefuseExisting(path)) return *refused;
    CalcSession calc(run);
    if (const auto failed = calc.Connect(CalcSession::Search::kNone)) return *failed;
    calc.ProgressFor("screen");
    CountedBlock bitmap;
    const uint16_t length = RequestScreen(calc.program, bitmap);
    if (!LinkOk(calc.program)) return calc.LinkFailure();
    if (length != kScreenBitmapBytes) {
        return run.Fail(kExitLinkError, "the calculator sent " + std::to_string(length) +
                                            " bytes for its screen instead of " +
                                            std::to_string(kScreenBitmapBytes));
    }
    const auto bytes = BmpFileBytes(kScreenBitmapWidth, kScreenBitmapHeight, bitmap.bytes());
    if (const auto failed = run.Write(path, bytes)) return *failed;
    run.Note(path);
    return kExitOk;
}

}  // namespace kelmo::cli
