#include "receive/device_data.h"

#include "dialog/dialog_controls.h"

namespace scanbench {

DeviceDataEvent::DeviceDataEvent(DeviceDataMessage message)
    : QEvent(DeviceDataEventType), message_(std::move(message)) {}

void SetMainWindow(QObject* window) { SetMainDialog(dynamic_cast<DialogControls*>(window)); }

}  // namespace scanbench
