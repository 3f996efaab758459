// Serial-number requests while scans stream in: every answer right, every
// scan delivered in order, no answer among them.
#include <algorithm>
#include <thread>

#include "scanwire/scanwire.h"
#include "soak.h"

namespace scanwire::soak {

namespace {

std::string StreamMessage(int seq) {
    // 1 to 3 reports each.
    return "stream " + std::to_string(seq) + " " + std::string(static_cast<std::size_t>(seq % 150), '#');
}

}  // namespace

void SerialWhileStreaming(SoakScanner& scanner) {
    constexpr int Requests = 20;
    Check(scanner.OpenCollecting(), "OpenDevice before the streaming requests");
    std::atomic<bool> stop{false};
    int streamed = 0;
    // The stream keeps at most MostUndelivered scans ahead of the callback:
    // a flood past what the ring holds would be dropped by design, and on a
    // machine busy with other work that says nothing about the exchange.
    constexpr std::size_t MostUndelivered = 256;
    std::thread stream([&] {
        for (; !stop; ++streamed) {
            while (!stop && static_cast<std::size_t>(streamed) > testing::CollectedCount() + MostUndelivered) {
                std::this_thread::sleep_for(1ms);
            }
            scanner.Run("scan " + StreamMessage(streamed));
        }
    });
    int answered = 0;
    for (int i = 0; i < Requests; ++i) {
        std::array<char, 16> serial{};
        int serialLength = 0;
        if (GetDeviceSn(serial.data(), &serialLength) && serialLength == 16 &&
            std::equal(serial.begin(), serial.end(), SoakSerial.begin())) {
            ++answered;
        }
        std::this_thread::sleep_for(10ms);
    }
    stop = true;
    stream.join();
    Check(answered == Requests, std::to_string(answered) + " of " + std::to_string(Requests) +
                                    " serial-number requests answered right while scans streamed");
    Check(WaitForCollected(static_cast<std::size_t>(streamed), 10s), "scans missing while serial numbers were read");
    const auto messages = TakeCollected();
    bool intact = messages.size() == static_cast<std::size_t>(streamed);
    for (int i = 0; intact && i < streamed; ++i) {
        intact = messages[static_cast<std::size_t>(i)].bytes == StreamMessage(i) &&
                 messages[static_cast<std::size_t>(i)].status == 0;
    }
    Check(intact, std::to_string(messages.size()) + " messages for " + std::to_string(streamed) +
                      " scans, or not intact (an answer among them?)");
    CloseDevice();
}

}  // namespace scanwire::soak
