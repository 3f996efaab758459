// HID interfaces that appear, as the configuration manager tells of them:
// CM_Register_Notification where the system has it. Wine 8 has not, so
// there the older RegisterDeviceNotification tells them to a message-only
// window on a thread of its own, which sleeps until a message comes.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace scanwire::platform::windows_os {

class HidArrivals {
public:
    HidArrivals();
    ~HidArrivals();
    HidArrivals(const HidArrivals&) = delete;
    HidArrivals& operator=(const HidArrivals&) = delete;

    // Signalled when interfaces arrived; null when nothing watches them.
    HANDLE Event() const;
    // The path texts of the interfaces that arrived since the last call.
    std::vector<std::string> TakeArrived();

    struct Notices;  // what the system's callback or window reaches

private:
    class Registration;
    class NoticeWindow;

    std::shared_ptr<Notices> notices_;
    std::unique_ptr<Registration> registration_;
    std::unique_ptr<NoticeWindow> window_;
};

}  // namespace scanwire::platform::windows_os
