// What the dialog's logic needs of a toolkit: the controls of the main
// dialog addressed by their template IDs (dialog/control_ids.h), timer 1,
// and a way to post a received message to the dialog. Texts are UTF-16, as
// the edit controls of Windows hold them. Each face implements it: Qt's
// widgets (qt/) and Windows's own dialog (win32/).
#pragma once

#include <string>
#include <string_view>

#include "receive/device_data_message.h"

namespace scanbench {

class DialogControls {
public:
    // Any control: its text (a group box's title, a button's label), whether
    // it takes input, whether it is shown, whether it has the keyboard focus.
    virtual std::u16string Text(int id) const = 0;
    virtual void SetText(int id, std::u16string_view text) = 0;
    virtual void Enable(int id, bool enabled) = 0;
    virtual void Show(int id, bool shown) = 0;
    virtual bool HasFocus(int id) const = 0;
    virtual void SetFocus(int id) = 0;

    // Edits: the length of the text in UTF-16 units, line ends as "\r\n";
    // `text` put at the end as a replaced selection without undo, scrolled
    // into view; the text limit raised to the largest the edit takes.
    virtual int TextLength(int id) const = 0;
    virtual void AppendText(int id, std::u16string_view text) = 0;
    virtual void RaiseTextLimit(int id) = 0;

    // Check boxes.
    virtual bool IsChecked(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;

    // Drop-down lists: the selection is an index, -1 for none. Selecting
    // does not notify, as CB_SETCURSEL does not.
    virtual void ResetContent(int id) = 0;
    virtual void AddString(int id, std::u16string_view item) = 0;
    virtual void SetCurSel(int id, int index) = 0;
    virtual int GetCurSel(int id) const = 0;

    // A window timer whose expiries come back as OnTimer(timerId); arming a
    // running one again restarts it with the new interval.
    virtual void SetTimer(unsigned timerId, int milliseconds) = 0;
    virtual void KillTimer(unsigned timerId) = 0;

    // Queues the message for the dialog's OnDeviceData on the user-interface
    // thread and returns without waiting; false, and the message freed, when
    // it could not be queued. Called on the library's dispatcher thread.
    virtual bool PostDeviceData(DeviceDataMessage message) = 0;

protected:
    ~DialogControls() = default;
};

}  // namespace scanbench
