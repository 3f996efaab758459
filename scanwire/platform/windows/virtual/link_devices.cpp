#include "platform/windows/virtual/link_devices.h"

#include "descriptor/pos_scan_report.h"
#include "descriptor/report_descriptor.h"
#include "link/protocol.h"
#include "link/windows/hello_pipe.h"
#include "link/windows/pipe_io.h"
#include "link/windows/pipe_names.h"
#include "link/windows/pipe_trust.h"
#include "link/windows/user_sid.h"
#include "platform/windows/virtual/pipe_device.h"

namespace scanwire::platform::windows_os {

namespace {

// A scanner whose last host has just closed may not have seen it leave
// yet: its one instance stays busy until it has. A socket's backlog would
// take the connection meanwhile; here the host waits that long for it. A
// scanner another host holds costs a failing open this much.
constexpr DWORD BusyLimitMs = 250;

ULONG ServerOf(HANDLE pipe) {
    ULONG server = 0;
    return ::GetNamedPipeServerProcessId(pipe, &server) ? server : 0;
}

}  // namespace

ListedInterface ListedVirtualScanner(const std::string& sid, const std::string& tail) {
    return {link::InputPipeName(sid, tail), InterfaceKind::VirtualScanner, link::IdsInScannerName(tail)};
}

std::vector<ListedInterface> ListVirtualScanners() {
    const std::string sid = link::CurrentUserSidText();
    if (sid.empty()) return {};
    std::vector<ListedInterface> scanners;
    for (const auto& tail : link::ListMarkedScanners()) scanners.push_back(ListedVirtualScanner(sid, tail));
    return scanners;
}

OpenResult OpenVirtualScanner(const std::string& name, const OpenWait& wait) {
    const HANDLE wake = wait.wake ? reinterpret_cast<HANDLE>(wait.wake->NativeHandle()) : nullptr;
    const auto answerLimit = wait.answerLimit.value_or(link::HelloLimit);
    os::UniqueHandle input = link::OpenScannerPipe(name, BusyLimitMs, wake);
    if (!input) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return {OpenFault::NotFound, name + ": no scanner serves it"};
        return {OpenFault::Busy, name + ": held by another host (Windows error " + std::to_string(error) + ")"};
    }
    if (!link::PipeServerIsTrusted(input.get())) return {OpenFault::NoAccess, name + ": served by another user"};
    const auto hello = link::ReceiveHello(input.get(), answerLimit, wake);
    if (!hello) return {OpenFault::Busy, name + ": no hello in time"};

    // The output pipe must be served by the same process: the scanner hands
    // it only to the host that holds its input pipe. It may still be
    // between hosts for a moment: as long as a hello may take.
    const auto limitMs = static_cast<DWORD>(answerLimit.count());
    os::UniqueHandle output = link::OpenScannerPipe(link::OutputPipeName(name), limitMs, wake);
    if (!output || ServerOf(output.get()) == 0 || ServerOf(output.get()) != ServerOf(input.get())) {
        return {OpenFault::Busy, name + ": its output pipe is held by another host"};
    }

    auto device = PipeDevice::Make(std::move(input), std::move(output), descriptor::ParseReportLengths(*hello),
                                   descriptor::FindPosScanLayout(*hello));
    if (!device) return {OpenFault::SystemRefused, name + ": the system refused an event"};
    device->DeclareKeyboard(descriptor::FindKeyboardLayout(*hello));
    return {std::move(device)};
}

}  // namespace scanwire::platform::windows_os
