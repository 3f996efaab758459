// WriteUsb through the exports against a virtual scanner: how data is cut
// into command reports, and how a write that stalls or falls short ends.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/limits.h"
#include "hex.h"
#include "scanner_fixture.h"
#include "scanwire/scanwire.h"

namespace scanwire::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Every byte value, 0x00 and 0x10 among them, so nothing is special-cased.
Bytes Pattern(std::size_t length) {
    Bytes data(length);
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return data;
}

Bytes FromHex(const std::string& hex) { return std::get<Bytes>(sim::ParseHexBytes(hex)); }

class CommandReportsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenDeviceOf(scanner_)); }
    void TearDown() override { CloseDevice(); }

    TestScanner scanner_{UniqueIds()};
};

TEST_F(CommandReportsTest, CutsDataIntoReportsOfSixtyBytes) {
    struct Case {
        unsigned long length;
        std::size_t reports;
        std::size_t lastCarries;
    };
    const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {60, 1, 60}, {61, 2, 1}, {120, 2, 60}, {8192, 137, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        scanner_.events().Clear();
        const Bytes data = Pattern(c.length);
        const std::uint8_t none = 0;  // length 0 still needs data that is not null
        ASSERT_TRUE(WriteUsb(c.length > 0 ? data.data() : &none, c.length));

        const auto reports = scanner_.events().Lines("out ");
        ASSERT_EQ(reports.size(), c.reports);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            SCOPED_TRACE("report " + std::to_string(i));
            const Bytes report = FromHex(reports[i]);
            const bool last = i + 1 == reports.size();
            const std::size_t carries = last ? c.lastCarries : 60;
            ASSERT_EQ(report.size(), 64u);
            EXPECT_EQ(report[0], 0xFD);
            EXPECT_EQ(report[1], carries);
            EXPECT_EQ(report[2], 0xFF);
            EXPECT_EQ(Bytes(report.begin() + 3, report.begin() + 3 + static_cast<long>(carries)),
                      Bytes(data.begin() + static_cast<long>(i * 60),
                            data.begin() + static_cast<long>(i * 60 + carries)));
            EXPECT_EQ(Bytes(report.begin() + 3 + static_cast<long>(carries), report.end() - 1),
                      Bytes(60 - carries, 0));
            EXPECT_EQ(report[63], last ? 0 : 1);
        }
        // The scanner joins the reports back into the same bytes.
        if (c.length > 0) {
            EXPECT_TRUE(scanner_.events().WaitFor("command " + sim::ToHex(data)));
        }
    }
    scanner_.events().Clear();
    const Bytes one{0x41};
    ASSERT_TRUE(WriteUsb(one.data(), 1));
    EXPECT_EQ(scanner_.events().Lines("out "), std::vector<std::string>{"FD01FF41" + std::string(120, '0')});
}

TEST_F(CommandReportsTest, RefusesNullDataAndAClosedDeviceWithoutSending) {
    EXPECT_FALSE(WriteUsb(nullptr, 0));
    EXPECT_FALSE(WriteUsb(nullptr, 5));
    CloseDevice();
    const Bytes data = Pattern(5);
    const auto start = Clock::now();
    EXPECT_FALSE(WriteUsb(data.data(), data.size()));
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_TRUE(scanner_.events().Lines("out ").empty());
}

TEST_F(CommandReportsTest, AStalledOrShortReportEndsTheCallAndNothingMoreIsSent) {
    struct Case {
        const char* mode;
        std::chrono::milliseconds atLeast;
    };
    const Case cases[] = {{"stall", 95ms}, {"short", 0ms}};
    const Bytes twoReports = Pattern(61);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        scanner_.events().Clear();
        scanner_.Run(std::string("writes ") + c.mode);
        const auto start = Clock::now();
        EXPECT_FALSE(WriteUsb(twoReports.data(), twoReports.size()));
        const auto took = Clock::now() - start;
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, 5s);

        // A stalled scanner takes the first report once it takes reports
        // again; the second was never sent.
        scanner_.Run("writes ok");
        EXPECT_TRUE(scanner_.events().WaitForLines("out ", 1));
        std::this_thread::sleep_for(200ms);
        const auto sent = scanner_.events().Lines("out ");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(FromHex(sent[0])[63], 1) << "the first of two reports";

        // The next call starts afresh with its own first report.
        const Bytes next = Pattern(3);
        EXPECT_TRUE(WriteUsb(next.data(), next.size()));
        const auto after = scanner_.events().Lines("out ");
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[1].substr(0, 12), "FD03FF" + sim::ToHex(next));
    }
}

// A write the scanner does not take waits up to 100 ms for each report; a
// close meanwhile ends that wait at once, so the call returns well before
// its report's limit, and the close does not wait the limit out either.
TEST_F(CommandReportsTest, CloseEndsAWriteTheScannerDoesNotTake) {
    scanner_.Run("writes stall");
    const Bytes command = Pattern(120);  // three reports
    const auto start = Clock::now();
    auto writing = std::async(std::launch::async, [&] {
        const bool written = WriteUsb(command.data(), command.size());
        return std::pair(written, Clock::now());
    });
    std::this_thread::sleep_for(15ms);
    EXPECT_TRUE(CloseDevice());
    const auto [written, returned] = writing.get();
    EXPECT_FALSE(written);
    // A wait that was not woken lasts the whole limit.
    EXPECT_LT(returned - start, OutputReportLimit - 5ms);
}

TEST(CommandReports, DeviceWithoutRoomForPayloadTakesNoCommands) {
    sim::VirtualScannerOptions options;
    options.outputLength = 4;
    TestScanner scanner(UniqueIds(), options);
    ASSERT_TRUE(OpenDeviceOf(scanner));
    const Bytes data = Pattern(1);
    EXPECT_FALSE(WriteUsb(data.data(), data.size()));
    EXPECT_FALSE(WriteUsb(data.data(), 0));
    char serial[16];
    int serialLength = -1;
    EXPECT_FALSE(GetDeviceSn(serial, &serialLength));
    EXPECT_EQ(serialLength, 0);
    CloseDevice();
    EXPECT_TRUE(scanner.events().Lines("out ").empty());
}

}  // namespace
}  // namespace scanwire::testing
