#include "program_options.h"

#include <getopt.h>

#include <charconv>
#include <string_view>
#include <vector>

#include "hex.h"
#include "scanwire/scanwire.h"
#include "wire/scanner_descriptor.h"

namespace scanwire::sim {

namespace {

enum OptionCode : int {
    Vid = 256,  // above every character, so that no short option is meant
    Pid,
    Serial,
    InputLength,
    OutputLength,
    Uhid,
    NoReportIds,
    Protocol,
    Symbology,
    KeyPause,
    NoEnter,
    Controls,
    Help,
    Version,
};

constexpr option LongOptions[] = {
    {"vid", required_argument, nullptr, Vid},
    {"pid", required_argument, nullptr, Pid},
    {"serial", required_argument, nullptr, Serial},
    {"input-length", required_argument, nullptr, InputLength},
    {"output-length", required_argument, nullptr, OutputLength},
    {"uhid", no_argument, nullptr, Uhid},
    {"no-report-ids", no_argument, nullptr, NoReportIds},
    {"protocol", required_argument, nullptr, Protocol},
    {"symbology", required_argument, nullptr, Symbology},
    {"key-pause", required_argument, nullptr, KeyPause},
    {"no-enter", no_argument, nullptr, NoEnter},
    {"controls", required_argument, nullptr, Controls},
    {"help", no_argument, nullptr, Help},
    {"version", no_argument, nullptr, Version},
    {nullptr, 0, nullptr, 0},
};

std::string OptionName(int code) {
    for (const option& o : LongOptions) {
        if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
    }
    return "an option";
}

bool TakesValue(int code) {
    for (const option& o : LongOptions) {
        if (o.name != nullptr && o.val == code) return o.has_arg != no_argument;
    }
    return false;
}

bool ParseId(std::string_view text, unsigned& id) {
    const auto parsed = wire::ParseHexId(text);
    if (parsed) id = static_cast<unsigned>(*parsed);
    return parsed.has_value();
}

// Decimal digits only (no sign, no blanks, no trailing junk), within the
// lengths a descriptor declares.
bool ParseLength(std::string_view text, unsigned& length) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
    if (value < wire::MinDeclaredReportLength || value > wire::MaxDeclaredReportLength) return false;
    length = value;
    return true;
}

bool ParseProtocol(std::string_view text, ScannerProtocol& protocol) {
    if (text == "scanwire") {
        protocol = ScannerProtocol::Scanwire;
    } else if (text == "hid-pos") {
        protocol = ScannerProtocol::HidPos;
    } else if (text == "keyboard") {
        protocol = ScannerProtocol::Keyboard;
    } else {
        return false;
    }
    return true;
}

// Milliseconds between keystrokes, decimal, at most a second.
bool ParseKeyPause(std::string_view text, std::chrono::milliseconds& pause) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 1000) return false;
    pause = std::chrono::milliseconds(value);
    return true;
}

bool ParseControls(std::string_view text, ControlKeys& controls) {
    if (text == "alt") {
        controls = ControlKeys::AltKeypad;
    } else if (text == "ctrl") {
        controls = ControlKeys::Ctrl;
    } else {
        return false;
    }
    return true;
}

// One option's value into the options; false when it is no such value.
bool TakeValue(int code, std::string_view value, VirtualScannerOptions& options) {
    switch (code) {
    case Vid: return ParseId(value, options.vendorId);
    case Pid: return ParseId(value, options.productId);
    case Serial: return ParseSerialDigits(value, options.serial);
    case InputLength: return ParseLength(value, options.inputLength);
    case OutputLength: return ParseLength(value, options.outputLength);
    case Protocol: return ParseProtocol(value, options.protocol);
    case KeyPause:
        return ParseKeyPause(value, options.keyPause);
    case Controls:
        return ParseControls(value, options.controls);
    case Symbology:  // judged by CheckOptions
        options.symbology = value;
        return true;
    default: return false;
    }
}

std::string Expected(int code) {
    switch (code) {
    case Vid:
    case Pid: return "a hex ID 0..FFFF";
    case Serial: return "32 hex digits";
    case Protocol:
        return "scanwire, hid-pos or keyboard";
    case KeyPause:
        return "milliseconds 0..1000";
    case Controls:
        return "alt or ctrl";
    default:
        return "a length " + std::to_string(wire::MinDeclaredReportLength) + ".." +
               std::to_string(wire::MaxDeclaredReportLength);
    }
}

}  // namespace

std::variant<ProgramArguments, OptionsError> ParseOptions(int argc, const char* const* argv) {
    ProgramArguments arguments;
    VirtualScannerOptions& options = arguments.options;
    bool lengthGiven = false;  // a point-of-sale scanner's lengths are its layout's
    // 0 restarts getopt from scratch; it reports nothing itself ("+:": stop
    // at the first non-option, ':' for a missing value), the errors below do.
    optind = 0;
    opterr = 0;
    // getopt_long never writes through argv when it does not permute ('+').
    // Some getopt_long implementations (mingw-w64's) read argv[argc] as the
    // value of a last option that needs one: callers' lists need not end
    // in a null, so this one does.
    std::vector<char*> args;
    args.reserve(static_cast<std::size_t>(argc) + 1);
    for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
    args.push_back(nullptr);
    for (;;) {
        const int code = getopt_long(argc, args.data(), "+:", LongOptions, nullptr);
        if (code == -1) break;
        switch (code) {
        case Uhid:
            options.through = PresentedThrough::Uhid;
            break;
        case NoReportIds:
            options.numberedReports = false;
            break;
        case NoEnter:
            options.enterAfterCode = false;
            break;
        case Help:
            arguments.action = ProgramArguments::Action::Help;
            return arguments;
        case Version:
            arguments.action = ProgramArguments::Action::Version;
            return arguments;
        case ':':
            // Some getopt_long implementations (mingw-w64's) say ':' also
            // for a value given to an option that takes none.
            if (!TakesValue(optopt)) return OptionsError{OptionName(optopt) + " takes no value"};
            return OptionsError{OptionName(optopt) + " needs a value"};
        case '?':
            // optopt names a known option given a value it does not take,
            // or an unknown short option, which need not end its word.
            if (optopt >= Vid) return OptionsError{OptionName(optopt) + " takes no value"};
            if (optopt > 0) return OptionsError{"unknown option " + Quote(std::string("-") + static_cast<char>(optopt))};
            return OptionsError{"unknown option " + Quote(argv[optind - 1])};
        default:
            if (!TakeValue(code, optarg, options)) {
                return OptionsError{OptionName(code) + ": " + Quote(optarg) + " is not " + Expected(code)};
            }
            lengthGiven = lengthGiven || code == InputLength || code == OutputLength;
            break;
        }
    }
    if (optind < argc) return OptionsError{"unexpected argument " + Quote(argv[optind])};
    if (lengthGiven && options.protocol == ScannerProtocol::Keyboard) {
        return OptionsError{
            "--input-length and --output-length are our protocol's: a keyboard's reports are a boot keyboard's"};
    }
    if (lengthGiven && options.protocol == ScannerProtocol::HidPos) {
        return OptionsError{"--input-length and --output-length are our protocol's: "
                            "hid-pos reports are laid out as common scanners lay them out"};
    }
    if (auto fault = CheckOptions(options)) return OptionsError{*fault};
    return arguments;
}

std::string UsageText() {
    return "Usage: scanwire-sim [OPTION]...\n"
           "Presents one virtual scanner until stdin ends or says quit: commands on\n"
           "stdin, events on stdout, one per line (virtual-scanner/README.md).\n"
           "\n"
           "  --vid HEX            vendor ID, 0..FFFF, 0x optional (default F5CA)\n"
           "  --pid HEX            product ID, 0..FFFF, 0x optional (default 5C01)\n"
           "  --serial HEX32       serial number, 32 hex digits\n"
           "  --input-length N     declared input report length, 2..1024 (default 64)\n"
           "  --output-length N    declared output report length, 2..1024 (default 64)\n"
           "  --uhid               present it through /dev/uhid instead of the socket\n"
           "  --no-report-ids      with --uhid: a descriptor without report IDs\n"
           "  --protocol NAME      scanwire (default): this kit's own scanner; hid-pos: a\n"
           "                       standard HID point-of-sale scanner (usage page 0x8C),\n"
           "                       56 data bytes per scanned-data report, no commands;\n"
           "                       keyboard: a scanner in keyboard mode, a boot keyboard\n"
           "                       typing each code by the US layout, then Enter\n"
           "  --symbology ID       with hid-pos: the AIM identifier sent with each code,\n"
           "                       three characters such as ]E0 (default: none)\n"
           "  --key-pause MS       with keyboard: milliseconds between keystrokes (default 0)\n"
           "  --no-enter           with keyboard: no Enter after a code\n"
           "  --controls HOW       with keyboard: control characters as alt (default: Alt and\n"
           "                       the number on the keypad, Alt+0029 for GS) or ctrl (Ctrl+])\n"
           "  --help               print this text and exit\n"
           "  --version            print the version and exit\n"
           "\n"
           "A value follows its option as --opt VALUE or --opt=VALUE. Exit status: 0 after\n"
           "quit or the end of stdin, 1 when the scanner cannot be presented, 2 for a bad\n"
           "command line.\n";
}

std::string VersionText() { return std::string("scanwire-sim ") + SCANWIRE_VERSION_STRING; }

}  // namespace scanwire::sim
