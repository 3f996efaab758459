#include "virtual_scanner.h"

#include <stdexcept>

#include "scanner_file_name.h"
#include "wire/pos_scanner.h"
#include "wire/scanner_descriptor.h"

#if defined(_WIN32)
#include <windows.h>

#include "windows/pipe_presentation.h"
#else
#include <unistd.h>

#include "link/linux/scanner_directory.h"
#include "linux/socket_presentation.h"
#include "linux/uhid_presentation.h"
#endif

namespace scanwire::sim {

namespace {

const VirtualScannerOptions& Checked(const VirtualScannerOptions& options) {
    if (auto fault = CheckOptions(options)) throw std::runtime_error(*fault);
    return options;
}

// The presentation the options choose, for the scanner they describe.
ScannerEngine::MakePresentation PresentationFor(const VirtualScannerOptions& options) {
    return [&options](HostSide& host) -> std::unique_ptr<Presentation> {
        auto descriptor =
            options.protocol == ScannerProtocol::HidPos ? wire::BuildPosScannerDescriptor(options.numberedReports)
            : options.protocol == ScannerProtocol::Keyboard
                ? BuildKeyboardDescriptor(options.numberedReports)
                : wire::BuildScannerDescriptor(options.inputLength, options.outputLength, options.numberedReports);
#if defined(_WIN32)
        if (options.through == PresentedThrough::Uhid) {
            throw std::runtime_error("--uhid is not available on Windows: the scanner is presented on named pipes");
        }
        return std::make_unique<PipePresentation>(
            ScannerFileName(options.hooks.scannerName, options.vendorId, options.productId, ::GetCurrentProcessId(),
                            "/\\:"),
            std::move(descriptor), host);
#else
        switch (options.through) {
        case PresentedThrough::Uhid:
            return std::make_unique<UhidPresentation>(options, std::move(descriptor), host);
        case PresentedThrough::VirtualLink:
            break;
        }
        return std::make_unique<SocketPresentation>(
            link::ScannerDirectory(::geteuid()),
            ScannerFileName(options.hooks.scannerName, options.vendorId, options.productId, ::getpid(), "/"),
            std::move(descriptor), host);
#endif
    };
}

}  // namespace

VirtualScanner::VirtualScanner(VirtualScannerOptions options, EventSink sink)
    : ScannerEngine(Checked(options), PresentationFor(options), std::move(sink),
                    std::move(options.hooks.beforeSend)) {}

}  // namespace scanwire::sim
