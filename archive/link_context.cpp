/*
 * Runs the calculator search and shows how it ended: success puts the model's name on the
 * calculator panel, failure resets the lines and waits at an error message.
 */
#include "archive/link_context.h"

#include <string>

#include "link/packet.h"
#include "lists/panel.h"
#include "lists/status_message.h"

namespace kelmo {

void ShowLinkError(LinkContext& link, std::string_view message) {
    ResetLines(link, link.cable);
    ShowStatusMessage(link, "Error : " + std::string(message));
}

// The calculator panel's title names the model the link found.
void ShowCalcModel(LinkContext& link) {
    const std::string_view title = Traits(LinkModel(link)).title;
    // An unchanged title spares the panel a redraw at each search.
    if (link.calc.title == title) return;
    link.calc.title = title;
    DrawPanel(link, link.calc, PanelPart::WithStatus);
}

bool FindCalculator(LinkContext& link) {
    if (SearchCalculator(link)) {
        ShowCalcModel(link);
        return true;
    }
    // Esc gets its own text, chosen before ShowLinkError resets the lines.
    const bool esc = link.cable.link_error == link_error::kEscPressed;
    ShowLinkError(link, esc ? LinkErrorText(link_error::kEscPressed)
                            : LinkFailureText(link, CalculatorNotFoundText(link)));
    return false;
}

}  // namespace kelmo
