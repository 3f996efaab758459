// How a received message crosses from the library's dispatcher thread to
// the dialog: the callback copies it and posts it as an event of its own,
// which the dialog handles on the user-interface thread.
#pragma once

#include <QEvent>
#include <QObject>
#include <array>
#include <cstdint>
#include <memory>

namespace scanbench {

// The dialog's private message, one past the toolkit's first user type as
// the window message is one past WM_USER.
inline constexpr QEvent::Type DeviceDataEventType = static_cast<QEvent::Type>(QEvent::User + 1);

// 5 bytes: the message length, most significant byte first, then the status.
class DeviceDataHeader {
public:
    DeviceDataHeader(std::uint32_t length, std::uint8_t status);
    std::uint32_t Length() const;
    std::uint8_t Status() const { return bytes_[4]; }

private:
    std::array<std::uint8_t, 5> bytes_;
};

// Owns its copy of the message and its header. The toolkit deletes an event
// still queued when its receiver goes, so neither is ever leaked.
class DeviceDataEvent : public QEvent {
public:
    DeviceDataEvent(std::unique_ptr<char[]> copy, std::unique_ptr<DeviceDataHeader> header);

    const char* Data() const { return copy_.get(); }
    const DeviceDataHeader& Header() const { return *header_; }

private:
    std::unique_ptr<char[]> copy_;
    std::unique_ptr<DeviceDataHeader> header_;
};

// The window the callback posts to, set by the application for the life of
// its dialog. Null: messages are dropped.
void SetMainWindow(QObject* window);
QObject* MainWindow();

// The ReceiveCallback the bench registers. Runs on the library's
// dispatcher thread: it copies, posts and returns; it touches no widget.
int TestBenchCallback(const char* data, int length, unsigned char status);

}  // namespace scanbench
