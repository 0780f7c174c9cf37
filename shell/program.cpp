/*
 * Ties the link's progress reports to the status line when a program is built.
 */
#include "shell/program.h"

#include "ui/progress_bar.h"

namespace kelmo {
namespace {

// The callbacks keep a reference to the screen context, so they must not be called once it is
// gone.
LinkEvents StatusLineEvents(UiContext& ui) {
    return {
        .status = [&ui](std::string_view text) { WriteStatusLine(ui, kStatusRow, text); },
        .progress_begin = [&ui](uint32_t) { DrawProgressTrack(ui); },
        .progress_byte = [&ui](uint32_t index, uint32_t total) {
            AdvanceProgressBar(ui, index, total);
        },
        .progress_end = [&ui] { ClearProgressBar(ui); },
    };
}

}  // namespace

Program::Program(Host& host_in) : ArchiveContext(host_in) {
    link_events = StatusLineEvents(*this);
}

}  // namespace kelmo
