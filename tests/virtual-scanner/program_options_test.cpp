// scanwire-sim's command line and the options check every presentation
// goes through.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "program_options.h"
#include "virtual_scanner.h"

namespace scanwire::sim {
namespace {

std::variant<ProgramArguments, OptionsError> Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "scanwire-sim");
    return ParseOptions(static_cast<int>(args.size()), args.data());
}

TEST(ParseOptions, GoodCommandLines) {
    const VirtualScannerOptions defaults;
    const struct {
        std::vector<const char*> args;
        unsigned vid, pid, input, output;
        bool uhid = false, numbered = true;
    } cases[] = {
        {{}, DefaultVendorId, DefaultProductId, 64, 64},
        {{"--vid", "0x1D2E", "--pid", "5c02"}, 0x1D2E, 0x5C02, 64, 64},
        {{"--vid", "0", "--pid", "0XFFFF"}, 0, 0xFFFF, 64, 64},
        {{"--input-length", "2", "--output-length", "1024"}, DefaultVendorId, DefaultProductId, 2, 1024},
        {{"--uhid", "--pid", "1"}, DefaultVendorId, 1, 64, 64, true},
        {{"--no-report-ids", "--uhid"}, DefaultVendorId, DefaultProductId, 64, 64, true, false},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<ProgramArguments>(parsed)) << std::get<OptionsError>(parsed).text;
        EXPECT_EQ(std::get<ProgramArguments>(parsed).action, ProgramArguments::Action::Run);
        const auto& options = std::get<ProgramArguments>(parsed).options;
        EXPECT_EQ(options.vendorId, c.vid);
        EXPECT_EQ(options.productId, c.pid);
        EXPECT_EQ(options.inputLength, c.input);
        EXPECT_EQ(options.outputLength, c.output);
        EXPECT_EQ(options.serial, defaults.serial);
        EXPECT_EQ(options.through == PresentedThrough::Uhid, c.uhid);
        EXPECT_EQ(options.numberedReports, c.numbered);
    }

    const auto pos = Parse({"--protocol", "hid-pos", "--symbology", "]E0"});
    ASSERT_TRUE(std::holds_alternative<ProgramArguments>(pos)) << std::get<OptionsError>(pos).text;
    EXPECT_EQ(std::get<ProgramArguments>(pos).options.protocol, ScannerProtocol::HidPos);
    EXPECT_EQ(std::get<ProgramArguments>(pos).options.symbology, "]E0");

    const auto keyboard = Parse({"--protocol", "keyboard", "--key-pause", "5", "--no-enter", "--controls", "ctrl"});
    ASSERT_TRUE(std::holds_alternative<ProgramArguments>(keyboard)) << std::get<OptionsError>(keyboard).text;
    const auto& typing = std::get<ProgramArguments>(keyboard).options;
    EXPECT_EQ(typing.protocol, ScannerProtocol::Keyboard);
    EXPECT_EQ(typing.keyPause, std::chrono::milliseconds(5));
    EXPECT_FALSE(typing.enterAfterCode);
    EXPECT_EQ(typing.controls, ControlKeys::Ctrl);

    const auto parsed = Parse({"--serial", "000102030405060708090a0B0c0D0e0F"});
    ASSERT_TRUE(std::holds_alternative<ProgramArguments>(parsed));
    const std::array<std::uint8_t, 16> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(std::get<ProgramArguments>(parsed).options.serial, expected);
}

TEST(ParseOptions, BadCommandLinesNameTheArgument) {
    const struct {
        std::vector<const char*> args;
        std::string mentions;
    } cases[] = {
        {{"--vid", "10000"}, "--vid: '10000'"},
        {{"--vid", "0x"}, "--vid"},
        {{"--pid", "-1"}, "--pid: '-1'"},
        {{"--pid", "12g4"}, "--pid"},
        {{"--serial", "000102030405060708090A0B0C0D0E0"}, "--serial"},
        {{"--serial", "000102030405060708090A0B0C0D0E0F0"}, "--serial"},
        {{"--serial", "000102030405060708090A0B0C0D0E0G"}, "--serial"},
        {{"--serial", "0x0102030405060708090A0B0C0D0E0F"}, "--serial"},
        {{"--input-length", "1"}, "--input-length: '1'"},
        {{"--output-length", "1025"}, "--output-length: '1025'"},
        {{"--input-length", "64x"}, "--input-length"},
        {{"--input-length", "+64"}, "--input-length"},
        {{"--vid", "F5CA", "--output-length"}, "--output-length needs a value"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--no-report-ids"}, "--no-report-ids needs --uhid"},
        {{"--protocol", "pos"}, "--protocol: 'pos' is not scanwire, hid-pos or keyboard"},
        {{"--no-enter"}, "--key-pause, --no-enter and --controls need --protocol keyboard"},
        {{"--protocol", "keyboard", "--controls", "shift"}, "--controls: 'shift' is not alt or ctrl"},
        {{"--protocol", "keyboard", "--key-pause", "1001"}, "--key-pause: '1001' is not milliseconds 0..1000"},
        {{"--protocol", "keyboard", "--input-length", "64"}, "a keyboard's reports are a boot keyboard's"},
        {{"--symbology", "]E0"}, "--symbology needs --protocol hid-pos"},
        {{"--protocol", "hid-pos", "--symbology", "]E"}, "three printable characters"},
        {{"--protocol", "hid-pos", "--symbology", "] 0"}, "three printable characters"},
        {{"--input-length", "64", "--protocol", "hid-pos"}, "--input-length and --output-length are our protocol's"},
        // getopt_long's forms
        {{"--vid="}, "--vid: ''"},
        {{"--input-length=64x"}, "--input-length: '64x'"},
        {{"--uhid=yes"}, "--uhid takes no value"},
        {{"--help=me"}, "--help takes no value"},
        {{"-x"}, "unknown option '-x'"},
        {{"--v", "1"}, "unknown option '--v'"},  // --vid or --version
        {{"--pid", "1", "stray", "--uhid"}, "unexpected argument 'stray'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mentions);
        const auto parsed = Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<OptionsError>(parsed));
        const std::string& text = std::get<OptionsError>(parsed).text;
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
    }
}

// Both of getopt_long's forms, unambiguous abbreviations, and --help and
// --version, which win over whatever follows them.
TEST(ParseOptions, GetoptForms) {
    using Action = ProgramArguments::Action;
    const struct {
        std::vector<const char*> args;
        Action action;
        unsigned vid, pid, input;
    } cases[] = {
        {{"--vid=1D2E", "--pid", "0x5c02"}, Action::Run, 0x1D2E, 0x5C02, 64},
        {{"--input-length=32", "--pid=7"}, Action::Run, DefaultVendorId, 7, 32},
        {{"--input-l", "9", "--vi=2"}, Action::Run, 2, DefaultProductId, 9},
        {{"--help"}, Action::Help, DefaultVendorId, DefaultProductId, 64},
        {{"--version"}, Action::Version, DefaultVendorId, DefaultProductId, 64},
        {{"--help", "--bogus"}, Action::Help, DefaultVendorId, DefaultProductId, 64},
        {{"--vers"}, Action::Version, DefaultVendorId, DefaultProductId, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const auto parsed = Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<ProgramArguments>(parsed)) << std::get<OptionsError>(parsed).text;
        const auto& arguments = std::get<ProgramArguments>(parsed);
        EXPECT_EQ(arguments.action, c.action);
        EXPECT_EQ(arguments.options.vendorId, c.vid);
        EXPECT_EQ(arguments.options.productId, c.pid);
        EXPECT_EQ(arguments.options.inputLength, c.input);
    }
    EXPECT_NE(UsageText().find("--opt=VALUE"), std::string::npos);
    EXPECT_TRUE(VersionText().starts_with("scanwire-sim "));
}

// The one check, whatever presents the scanner: uhid takes no option the
// socket would refuse, except the descriptor without report IDs.
TEST(CheckOptions, SameRulesForEveryPresentation) {
    const auto with = [](auto change) {
        VirtualScannerOptions options;
        change(options);
        return options;
    };
    const struct {
        const char* name;
        VirtualScannerOptions options;
        const char* socketFault;  // nullptr: accepted
        const char* uhidFault;
    } cases[] = {
        {"defaults", {}, nullptr, nullptr},
        {"vendor ID beyond 16 bits", with([](auto& o) { o.vendorId = 0x10000; }), "0..FFFF", "0..FFFF"},
        {"product ID beyond 16 bits", with([](auto& o) { o.productId = 0x12345; }), "0..FFFF", "0..FFFF"},
        {"input length 1", with([](auto& o) { o.inputLength = 1; }), "report length 1 outside 2..1024",
         "report length 1 outside 2..1024"},
        {"output length 1025", with([](auto& o) { o.outputLength = 1025; }), "report length 1025",
         "report length 1025"},
        {"smallest lengths", with([](auto& o) { o.inputLength = o.outputLength = 2; }), nullptr, nullptr},
        {"no report IDs", with([](auto& o) { o.numberedReports = false; }), "--no-report-ids needs --uhid", nullptr},
        {"point-of-sale scanner", with([](auto& o) { o.protocol = ScannerProtocol::HidPos; }), nullptr, nullptr},
        {"point-of-sale scanner without report IDs", with([](auto& o) {
             o.protocol = ScannerProtocol::HidPos;
             o.numberedReports = false;
         }),
         "--no-report-ids needs --uhid", nullptr},
    };
    for (const auto& c : cases) {
        for (const auto through : {PresentedThrough::VirtualLink, PresentedThrough::Uhid}) {
            const bool uhid = through == PresentedThrough::Uhid;
            SCOPED_TRACE(std::string(c.name) + (uhid ? " through uhid" : " through the socket"));
            auto options = c.options;
            options.through = through;
            const char* expected = uhid ? c.uhidFault : c.socketFault;
            const auto fault = CheckOptions(options);
            if (expected == nullptr) {
                EXPECT_EQ(fault, std::nullopt);
            } else {
                ASSERT_TRUE(fault.has_value());
                EXPECT_NE(fault->find(expected), std::string::npos) << *fault;
                // The scanner refuses them before it touches socket or /dev/uhid.
                try {
                    VirtualScanner scanner(options, [](const std::string&) {});
                    ADD_FAILURE() << "presented";
                } catch (const std::runtime_error& e) {
                    EXPECT_EQ(e.what(), *fault);
                }
            }
        }
    }
}

}  // namespace
}  // namespace scanwire::sim
