// A device whose report descriptor was read at its open: what it declares
// is kept and given back, never read again. Each backend's devices build on
// it and add only how reports move.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace scanwire::platform {

class DescribedDevice : public Device {
public:
    std::optional<ReportLengths> ReadReportLengths() override { return lengths_; }
    std::optional<PosScanLayout> ReadPosScanLayout() override { return posScan_; }
    std::optional<KeyboardLayout> ReadKeyboardLayout() override { return keyboard_; }
    // What the descriptor says of a keyboard, once it is read.
    void DeclareKeyboard(std::optional<KeyboardLayout> keyboard) { keyboard_ = keyboard; }

protected:
    // `lengths` is empty when the descriptor could not be read; `posScan`
    // when it declares no point-of-sale scanner.
    DescribedDevice(std::optional<ReportLengths> lengths, std::optional<PosScanLayout> posScan)
        : lengths_(lengths), posScan_(posScan) {}

private:
    std::optional<ReportLengths> lengths_;
    std::optional<PosScanLayout> posScan_;
    std::optional<KeyboardLayout> keyboard_;
};

}  // namespace scanwire::platform
