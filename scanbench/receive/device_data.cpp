#include "receive/device_data.h"

#include <QCoreApplication>
#include <atomic>
#include <cstring>
#include <new>

#include "os/handover.h"

namespace scanbench {

namespace {

// Written on the user-interface thread, read on the dispatcher thread; the
// library starts that thread after the window is set, and stops it before
// the window is cleared.
std::atomic<QObject*> mainWindow{nullptr};

}  // namespace

DeviceDataHeader::DeviceDataHeader(std::uint32_t length, std::uint8_t status)
    : bytes_{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
             static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), status} {}

std::uint32_t DeviceDataHeader::Length() const {
    return std::uint32_t{bytes_[0]} << 24 | std::uint32_t{bytes_[1]} << 16 | std::uint32_t{bytes_[2]} << 8 |
           std::uint32_t{bytes_[3]};
}

DeviceDataEvent::DeviceDataEvent(std::unique_ptr<char[]> copy, std::unique_ptr<DeviceDataHeader> header)
    : QEvent(DeviceDataEventType), copy_(std::move(copy)), header_(std::move(header)) {}

void SetMainWindow(QObject* window) { mainWindow.store(window, std::memory_order_release); }
QObject* MainWindow() { return mainWindow.load(std::memory_order_acquire); }

int TestBenchCallback(const char* data, int length, unsigned char status) {
    if (length < 0) return 0;
    QObject* window = MainWindow();
    if (window == nullptr) return 0;  // nowhere to post: the message is dropped
    try {
        auto header = std::make_unique<DeviceDataHeader>(static_cast<std::uint32_t>(length), status);
        auto copy = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(length));
        if (length > 0) std::memcpy(copy.get(), data, static_cast<std::size_t>(length));
        auto event = std::make_unique<DeviceDataEvent>(std::move(copy), std::move(header));
        scanwire::os::MarkHandedOver(event.get());  // ordered by Qt's queue, which TSan cannot see
        QCoreApplication::postEvent(window, event.release());  // the queue owns it from here
    } catch (const std::bad_alloc&) {
        // Lost like a message whose post failed; nothing may throw into the
        // library's thread.
    }
    return 0;
}

}  // namespace scanbench
