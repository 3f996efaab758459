// The GoogleTest face of the test scanner: a command that fails fails the test.
#pragma once

#include <gtest/gtest.h>

#include "virtual_test_scanner.h"

namespace scanwire::testing {

class TestScanner : public VirtualTestScanner {
public:
    using VirtualTestScanner::VirtualTestScanner;

    // Runs one command; fails the test on an error.
    void Run(std::string_view commandLine) {
        const auto error = Execute(commandLine);
        ASSERT_EQ(error, "") << "command: " << commandLine;
    }
};

}  // namespace scanwire::testing
