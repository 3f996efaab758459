#include "dialog/disabled_for_call.h"

namespace scanbench {

DisabledForCall::DisabledForCall(DialogControls& controls, int id)
    : controls_(controls), id_(id), hadFocus_(controls.HasFocus(id)) {
    controls_.Enable(id_, false);
}

DisabledForCall::~DisabledForCall() {
    controls_.Enable(id_, true);
    if (hadFocus_) controls_.SetFocus(id_);
}

}  // namespace scanbench
