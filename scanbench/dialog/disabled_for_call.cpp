#include "dialog/disabled_for_call.h"

#include <QPushButton>

namespace scanbench {

// The window's focus widget, not hasFocus(): the dialog keeps track of it
// also while another window is active.
DisabledForCall::DisabledForCall(QPushButton& button)
    : button_(button), hadFocus_(button.window()->focusWidget() == &button) {
    button_.setEnabled(false);
}

DisabledForCall::~DisabledForCall() {
    button_.setEnabled(true);
    if (hadFocus_) button_.setFocus(Qt::OtherFocusReason);
}

}  // namespace scanbench
