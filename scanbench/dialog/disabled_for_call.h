#pragma once

class QPushButton;

namespace scanbench {

// Disables a button for the length of the blocking call it started, and
// enables it again however the handler ends. Disabling the widget with the
// focus moves the focus to the next tab stop and enabling it again does not
// bring it back, so Enter would end the bench or click a neighbour: a button
// that had the focus gets it back.
class DisabledForCall {
public:
    explicit DisabledForCall(QPushButton& button);
    ~DisabledForCall();

    DisabledForCall(const DisabledForCall&) = delete;
    DisabledForCall& operator=(const DisabledForCall&) = delete;

private:
    QPushButton& button_;
    bool hadFocus_;
};

}  // namespace scanbench
