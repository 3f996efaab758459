#include "platform/windows/virtual/scanner_arrivals.h"

#include <cstddef>
#include <cstring>
#include <exception>

#include "link/windows/pipe_names.h"
#include "link/windows/user_sid.h"
#include "os/windows/wide_text.h"
#include "platform/windows/virtual/link_devices.h"

namespace scanwire::platform::windows_os {

namespace {

constexpr DWORD MarkerChanges = FILE_NOTIFY_CHANGE_FILE_NAME;

}  // namespace

ScannerArrivals::ScannerArrivals() : sid_(link::CurrentUserSidText()) {
    if (sid_.empty() || !changes_.Valid()) return;
    try {
        link::EnsureMarkerDirectory();
    } catch (const std::exception&) {
        return;  // no folder: nothing of ours can appear
    }
    folder_.Reset(::CreateFileW(os::Widen(link::MarkerDirectory()).c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    watching_ = folder_ && Watch();
}

bool ScannerArrivals::Watch() {
    return changes_.ReadChanges(folder_.get(), notices_, MarkerChanges).state != os::OverlappedOutcome::State::Failed;
}

std::vector<ListedInterface> ScannerArrivals::TakeArrived() {
    using State = os::OverlappedOutcome::State;
    std::vector<ListedInterface> arrived;
    const auto ended = changes_.Poll();
    if (ended.state == State::Pending) return arrived;
    if (ended.state == State::Done && ended.bytes == 0) {
        arrived = ListVirtualScanners();  // more than the buffer held
    } else if (ended.state == State::Done) {
        for (std::size_t at = 0; at + sizeof(FILE_NOTIFY_INFORMATION) <= ended.bytes;) {
            FILE_NOTIFY_INFORMATION notice;
            std::memcpy(&notice, notices_.data() + at, sizeof notice);
            if (notice.Action == FILE_ACTION_ADDED || notice.Action == FILE_ACTION_RENAMED_NEW_NAME) {
                std::wstring name(notice.FileNameLength / sizeof(wchar_t), L'\0');
                std::memcpy(name.data(), notices_.data() + at + offsetof(FILE_NOTIFY_INFORMATION, FileName),
                            notice.FileNameLength);
                arrived.push_back(ListedVirtualScanner(sid_, os::Narrow(name)));
            }
            if (notice.NextEntryOffset == 0) break;
            at += notice.NextEntryOffset;
        }
    }
    watching_ = ended.state == State::Done && Watch();
    return arrived;
}

}  // namespace scanwire::platform::windows_os
