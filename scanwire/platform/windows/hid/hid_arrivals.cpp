#include "platform/windows/hid/hid_arrivals.h"

#include <cfgmgr32.h>
#include <dbt.h>

#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "os/thread_name.h"
#include "os/windows/message_window.h"
#include "os/windows/unique_handle.h"
#include "os/windows/wide_text.h"
#include "platform/windows/hid/hid_sdk.h"

namespace scanwire::platform::windows_os {

// Shared between the watcher and the owner. `Registration` hands the system a bare pointer to it,
// so it has to outlive that registration; the window's thread holds a `shared_ptr` of its own.
struct HidArrivals::Notices {
    os::UniqueHandle event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::mutex mutex;
    std::vector<std::string> arrived;  // under `mutex`

    // On the system's thread or the window's.
    void Add(const wchar_t* symbolicLink) {
        {
            // The path is queued before the event is set, so a signal is not lost. If
            // `TakeArrived` runs between the two steps, the event ends up set with an empty queue,
            // and a waiter must accept an empty answer.
            const std::lock_guard lock(mutex);
            arrived.push_back(os::Narrow(symbolicLink));
        }
        ::SetEvent(event.get());
    }
};

namespace {

GUID HidClass() {
    GUID hidClass;
    ::HidD_GetHidGuid(&hidClass);
    return hidClass;
}

// GetProcAddress's answer as the function it is; void (*)() converts to
// any function type without a warning.
template <class Function>
Function Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace

// CM_Register_Notification, looked up at run time: a DLL that imported it
// would not load where cfgmgr32.dll lacks it.
class HidArrivals::Registration {
public:
    // Each early return leaves `handle_` null, which `Registered` reports as failure and the owner
    // takes as the cue to use the window.
    explicit Registration(Notices& notices) {
        using Register = CONFIGRET(WINAPI*)(PCM_NOTIFY_FILTER, PVOID, PCM_NOTIFY_CALLBACK, PHCMNOTIFICATION);
        module_ = ::LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module_ == nullptr) return;
        const auto doRegister = Lookup<Register>(module_, "CM_Register_Notification");
        // Looked up before registering, so that a registration is not made that could not be
        // undone.
        unregister_ = Lookup<Unregister>(module_, "CM_Unregister_Notification");
        if (doRegister == nullptr || unregister_ == nullptr) return;
        CM_NOTIFY_FILTER filter{};
        filter.cbSize = sizeof filter;
        filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
        filter.u.DeviceInterface.ClassGuid = HidClass();
        if (doRegister(&filter, &notices, OnNotice, &handle_) != CR_SUCCESS) handle_ = nullptr;
    }
    ~Registration() {
        // Returns once no callback runs any more.
        if (handle_ != nullptr) unregister_(handle_);
        // Freed last, because `unregister_` points into this module.
        if (module_ != nullptr) ::FreeLibrary(module_);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    bool Registered() const { return handle_ != nullptr; }

private:
    using Unregister = CONFIGRET(WINAPI*)(HCMNOTIFICATION);

    static DWORD CALLBACK OnNotice(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action, PCM_NOTIFY_EVENT_DATA data,
                                   DWORD) {
        // Removals and other actions also come to this callback and are passed over. `Add`
        // converts the link to a string of its own, so nothing refers to the system's data after
        // the return.
        if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL) {
            static_cast<Notices*>(context)->Add(data->u.DeviceInterface.SymbolicLink);
        }
        return ERROR_SUCCESS;
    }

    HMODULE module_ = nullptr;
    Unregister unregister_ = nullptr;
    HCMNOTIFICATION handle_ = nullptr;
};

// The older way: WM_DEVICECHANGE to a message-only window, whose thread
// sleeps in GetMessage until one comes.
class HidArrivals::NoticeWindow {
public:
    // Blocks until `Run` has said whether it registered. By then `threadId_` is written and the
    // thread has its message queue, so `Stop` can post to it. After a failure `Run` ends by itself
    // and `Stop` just joins it.
    explicit NoticeWindow(std::shared_ptr<Notices> notices) {
        std::promise<bool> ready;
        auto registered = ready.get_future();
        thread_ = std::thread([this, notices, &ready] { Run(*notices, ready); });
        if (!registered.get()) Stop();
    }
    ~NoticeWindow() { Stop(); }
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;

    // A failed start has already been joined by the constructor, so a joinable thread means a
    // registered one.
    bool Registered() const { return thread_.joinable(); }

private:
    static constexpr wchar_t ClassName[] = L"scanwire-hid-arrivals";

    static LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM what, LPARAM data) {
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
        // The common header is checked for its device type before `data` is read as the larger
        // interface structure; other device types have another layout.
        if (message == WM_DEVICECHANGE && what == DBT_DEVICEARRIVAL && header != nullptr &&
            header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            // Null until `Run` stores the pointer, and messages already arrive while the window is
            // being created.
            auto* notices = reinterpret_cast<Notices*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
            const auto* arrival = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(data);
            if (notices != nullptr) notices->Add(arrival->dbcc_name);
            return TRUE;
        }
        return ::DefWindowProcW(window, message, what, data);
    }

    void Run(Notices& notices, std::promise<bool>& ready) {
        os::NameThisThread("scanwire-plug");
        threadId_ = ::GetCurrentThreadId();
        const os::MessageWindow messages(ClassName, OnMessage, &notices);
        const HWND window = messages.Handle();
        HDEVNOTIFY registration = nullptr;
        if (window != nullptr) {
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            filter.dbcc_classguid = HidClass();
            registration = ::RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        }
        // PeekMessage gives the thread its queue: a WM_QUIT posted once
        // `ready` is set is kept for GetMessage.
        MSG message;
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        ready.set_value(registration != nullptr);
        if (registration != nullptr) {
            while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
            ::UnregisterDeviceNotification(registration);
        }
    }

    // May be called twice: after a failed start the destructor finds nothing left to join.
    void Stop() {
        if (!thread_.joinable()) return;
        ::PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }

    std::thread thread_;
    DWORD threadId_ = 0;
};

HidArrivals::HidArrivals() : notices_(std::make_shared<Notices>()) {
    if (!notices_->event) return;
    registration_ = std::make_unique<Registration>(*notices_);
    if (registration_->Registered()) return;
    // `Event` judges by these pointers, so a watcher that failed must not stay behind as a
    // non-null one.
    registration_.reset();
    window_ = std::make_unique<NoticeWindow>(notices_);
    if (!window_->Registered()) window_.reset();
}

HidArrivals::~HidArrivals() {
    // Neither tells anything once gone; the notices go last.
    registration_.reset();
    window_.reset();
}

HANDLE HidArrivals::Event() const { return registration_ || window_ ? notices_->event.get() : nullptr; }

std::vector<std::string> HidArrivals::TakeArrived() {
    // Held over both the reset and the exchange. Were the event reset after the lock was let go,
    // an arrival queued in between could lose its signal and wait in the list unnoticed.
    const std::lock_guard lock(notices_->mutex);
    ::ResetEvent(notices_->event.get());
    return std::exchange(notices_->arrived, {});
}

}  // namespace scanwire::platform::windows_os
