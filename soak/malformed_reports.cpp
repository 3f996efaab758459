// Malformed reports around every fragment of valid messages: exactly the
// valid ones arrive, intact.
#include <random>
#include <thread>

#include "hex.h"
#include "scanwire/scanwire.h"
#include "soak.h"
#include "wire/scan_data_report.h"

namespace scanwire::soak {

namespace {

// A report the reader must ignore, made from a sound one or from nothing.
Bytes Spoiled(Bytes report, std::mt19937& random) {
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
    switch (pick(0, 7)) {
        case 0: report.pop_back(); break;
        case 1: report.push_back(0); break;
        case 2: report[0] = static_cast<std::uint8_t>(pick(3, 257)); break;  // any ID but 2
        case 3: report[static_cast<std::size_t>(pick(2, 4))] ^= static_cast<std::uint8_t>(pick(1, 255)); break;
        case 4: report[static_cast<std::size_t>(pick(61, 62))] ^= static_cast<std::uint8_t>(pick(1, 255)); break;
        case 5: report[63] = static_cast<std::uint8_t>(pick(2, 255)); break;
        case 6: report[1] = static_cast<std::uint8_t>(pick(57, 255)); break;
        default:
            report.assign(static_cast<std::size_t>(pick(1, 100)), 0);
            for (auto& byte : report) byte = static_cast<std::uint8_t>(pick(0, 255));
            report[0] = static_cast<std::uint8_t>(pick(3, 257));
            break;
    }
    return report;
}

}  // namespace

void MalformedAmongValid(SoakScanner& scanner, unsigned seed) {
    constexpr int Messages = 200;
    std::mt19937 random(seed);
    // No gap between fragments may end a message here, however slow the machine.
    SetReceiveTimeOut(5000);
    Check(scanner.OpenCollecting(), "OpenDevice before the malformed reports");
    std::vector<std::string> sent;
    for (int m = 0; m < Messages; ++m) {
        std::string text = "valid " + std::to_string(m) + " ";
        text.append(static_cast<std::size_t>(std::uniform_int_distribution(0, 300)(random)),
                    static_cast<char>('a' + m % 26));
        for (const Bytes& report : wire::CutIntoScanDataReports(Bytes(text.begin(), text.end()), 64)) {
            for (int junk = std::uniform_int_distribution(0, 2)(random); junk > 0; --junk) {
                scanner.Run("report " + sim::ToHex(Spoiled(report, random)));
            }
            scanner.Run("report " + sim::ToHex(report));
        }
        sent.push_back(std::move(text));
    }
    Check(WaitForCollected(sent.size(), 10s), "valid messages missing among malformed reports");
    std::this_thread::sleep_for(50ms);  // anything extra would come now
    const auto messages = TakeCollected();
    bool intact = messages.size() == sent.size();
    for (std::size_t i = 0; intact && i < sent.size(); ++i) {
        intact = messages[i].bytes == sent[i] && messages[i].status == 0;
    }
    Check(intact, "seed " + std::to_string(seed) + ": " + std::to_string(messages.size()) + " messages for " +
                      std::to_string(sent.size()) + " valid ones, or not intact");
    CloseDevice();
    SetReceiveTimeOut(100);
}

}  // namespace scanwire::soak
