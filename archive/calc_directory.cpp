/*
 * Reads the calculator's directory into its list and redraws the panel, recording in
 * calc_dir_valid whether the link held throughout.
 */
#include "archive/calc_directory.h"

#include "archive/link_context.h"
#include "link/directory.h"
#include "link/packet.h"
#include "lists/panel.h"
#include "lists/status_message.h"
#include "ui/screen.h"

namespace kelmo {

// Whatever the outcome, the entries read form the list, shown at its folders.
void DirectoryCommand(LinkContext& link) {
    // Returning before InitCalcList leaves the previous list and its valid flag as they were.
    if (!FindCalculator(link)) return;
    const CalcModel model = LinkModel(link);
    WriteStatusLine(link, kStatusRow,
                    "Retrieving " + std::string(ShortName(model)) + " directory...");
    InitCalcList(link);
    link.calc.title = Traits(model).title;
    const ListingFit fit = StoreListing(link.devices.heap, link.calc, ReadCalcDirectory(link));
    // Taken from the link state after the read; a failure is shown, yet drawing continues with the
    // partial list.
    link.calc_dir_valid = LinkOk(link);
    if (!link.calc_dir_valid) ShowLinkError(link, LinkFailureText(link));
    WriteStatusLine(link, kStatusRow, "");
    DrawPanel(link, link.calc, PanelPart::WithStatus);
    DrawPanelStatus(link, link.archive);
    if (fit == ListingFit::Cut) ShowStatusMessage(link, kListingCut);
}

}  // namespace kelmo
