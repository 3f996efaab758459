// Received messages on Qt: each posted to the dialog as an event of its
// own, which carries the message's copy and header.
#pragma once

#include <QEvent>
#include <QObject>

#include "receive/device_data_message.h"

namespace scanbench {

// The dialog's private message, one past the toolkit's first user type as
// the window message is one past WM_USER.
inline constexpr QEvent::Type DeviceDataEventType = static_cast<QEvent::Type>(QEvent::User + 1);

// Owns its copy of the message and its header. The toolkit deletes an event
// still queued when its receiver goes, so neither is ever leaked.
class DeviceDataEvent : public QEvent {
public:
    explicit DeviceDataEvent(DeviceDataMessage message);

    const char* Data() const { return message_.copy.get(); }
    const DeviceDataHeader& Header() const { return *message_.header; }

private:
    DeviceDataMessage message_;
};

// The window the callback posts to, set by the application for the life of
// its dialog (a CScanbenchDlg). Null: messages are dropped.
void SetMainWindow(QObject* window);

}  // namespace scanbench
