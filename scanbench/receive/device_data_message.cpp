#include "receive/device_data_message.h"

#include <atomic>
#include <cstring>
#include <new>

#include "dialog/dialog_controls.h"

namespace scanbench {

namespace {

// Written on the user-interface thread, read on the dispatcher thread; the
// library starts that thread after the dialog is set, and stops it before
// the dialog is cleared.
std::atomic<DialogControls*> mainDialog{nullptr};

}  // namespace

DeviceDataHeader::DeviceDataHeader(std::uint32_t length, std::uint8_t status)
    : bytes_{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
             static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), status} {}

std::uint32_t DeviceDataHeader::Length() const {
    return std::uint32_t{bytes_[0]} << 24 | std::uint32_t{bytes_[1]} << 16 | std::uint32_t{bytes_[2]} << 8 |
           std::uint32_t{bytes_[3]};
}

void SetMainDialog(DialogControls* dialog) { mainDialog.store(dialog, std::memory_order_release); }

int SCANWIRE_CALL TestBenchCallback(const char* data, int length, unsigned char status) {
    if (length < 0) return 0;
    DialogControls* dialog = mainDialog.load(std::memory_order_acquire);
    if (dialog == nullptr) return 0;  // nowhere to post: the message is dropped
    try {
        DeviceDataMessage message;
        message.header = std::make_unique<DeviceDataHeader>(static_cast<std::uint32_t>(length), status);
        message.copy = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(length));
        if (length > 0) std::memcpy(message.copy.get(), data, static_cast<std::size_t>(length));
        dialog->PostDeviceData(std::move(message));  // a failed post frees it: the message is lost
    } catch (const std::bad_alloc&) {
        // Lost like a message whose post failed; nothing may throw into the
        // library's thread.
    }
    return 0;
}

}  // namespace scanbench
