#include "archive/link_context.h"

#include <string>

#include "link/packet.h"
#include "lists/status_message.h"

namespace kelmo {

void ShowLinkError(LinkContext& link, std::string_view message) {
    ResetLines(link, link.cable);
    ShowStatusMessage(link, "Error : " + std::string(message));
}

bool FindCalculator(LinkContext& link) {
    if (SearchCalculator(link)) return true;
    const bool esc = link.cable.link_error == link_error::kEscPressed;
    ShowLinkError(link, esc ? LinkErrorText(link_error::kEscPressed)
                            : LinkFailureText(link, kCalculatorNotFound));
    return false;
}

}  // namespace kelmo
