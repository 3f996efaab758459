#pragma once

#include "dialog/dialog_controls.h"

namespace scanbench {

// Disables a button for the length of the blocking call it started, and
// enables it again however the handler ends. Disabling the control with the
// focus moves the focus away and enabling it again does not bring it back,
// so Enter would end the bench or click a neighbour: a button that had the
// focus gets it back.
class DisabledForCall {
public:
    DisabledForCall(DialogControls& controls, int id);
    ~DisabledForCall();

    DisabledForCall(const DisabledForCall&) = delete;
    DisabledForCall& operator=(const DisabledForCall&) = delete;

private:
    DialogControls& controls_;
    int id_;
    bool hadFocus_;
};

}  // namespace scanbench
