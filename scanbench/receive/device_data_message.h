// How a received message crosses from the library's dispatcher thread to
// the dialog: TestBenchCallback copies it with a DeviceDataHeader and posts
// both to the main dialog (WM_DEVICE_DATA), whose handler runs on the
// user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <scanwire/scanwire.h>

namespace scanbench {

// The dialog's private message, WM_USER + 1.
inline constexpr unsigned WmDeviceData = 0x0401;

// 5 bytes: the message length, most significant byte first, then the status.
class DeviceDataHeader {
public:
    DeviceDataHeader(std::uint32_t length, std::uint8_t status);
    std::uint32_t Length() const;
    std::uint8_t Status() const { return bytes_[4]; }

private:
    std::array<std::uint8_t, 5> bytes_;
};

// A message's own copy and header: they travel with the post and are freed
// when it has been handled, or dropped unhandled.
struct DeviceDataMessage {
    std::unique_ptr<char[]> copy;
    std::unique_ptr<DeviceDataHeader> header;
};

class DialogControls;

// The dialog the callback posts to, set for the life of the main dialog.
// Null: messages are dropped.
void SetMainDialog(DialogControls* dialog);

// The ReceiveCallback the bench registers. Runs on the library's
// dispatcher thread: it copies, posts and returns; it touches no control.
int SCANWIRE_CALL TestBenchCallback(const char* data, int length, unsigned char status);

}  // namespace scanbench
