#include "rig.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace scanwire::bench {

std::atomic<std::int64_t> firstSendNs{0};
std::atomic<bool> stamping{false};
Receipts receipts;

std::int64_t NowNs() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void SleepUntilNs(std::int64_t deadline) {
    const timespec at{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}


void StampReport(std::span<std::uint8_t> report) {
    if (!stamping || report.size() < wire::FragmentOffset + StampBytes || report[0] != wire::ScanDataReportId ||
        report[1] < StampBytes) {
        return;
    }
    const std::int64_t now = NowNs();
    std::memcpy(report.data() + wire::FragmentOffset, &now, StampBytes);
    std::int64_t none = 0;
    firstSendNs.compare_exchange_strong(none, now);
}

Bytes Message(std::uint64_t sequence, std::size_t length) {
    Bytes message(length, 'x');
    std::memcpy(message.data() + StampBytes, &sequence, sizeof sequence);
    return message;
}

std::vector<Bytes> Messages(std::uint64_t first, int count, std::size_t length) {
    std::vector<Bytes> messages;
    messages.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) messages.push_back(Message(first + static_cast<std::uint64_t>(i), length));
    return messages;
}

int OnMessage(const char* data, int length, unsigned char status) {
    receipts.Take(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length),
                  status == SCANWIRE_MESSAGE_COMPLETE);
    return 0;
}

Percentiles LatencyOf(const Receipts& r) {
    std::vector<std::int64_t> sorted(r.latencyNs.begin(), r.latencyNs.begin() + static_cast<std::ptrdiff_t>(r.Received()));
    if (sorted.empty()) return {0, 0, 0};
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) {
        const auto index = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
        return Microseconds(sorted[index]);
    };
    return {at(0.5), at(0.99), Microseconds(sorted.back())};
}

BareReader::BareReader(testing::BareHost host) : host_(std::move(host)) {
    thread_ = std::thread([this] { Read(); });
}

BareReader::~BareReader() {
    stop_ = true;
    thread_.join();
}

void BareReader::Read() {
    ::pthread_setname_np(::pthread_self(), "bare-reader");  // told apart from the library's threads in profiles
    std::array<std::uint8_t, 256> report;
    std::array<std::uint8_t, HeadBytes> head{};
    std::size_t headLength = 0;
    std::size_t messageLength = 0;
    while (!stop_) {
        // Read while there is something to read; wait only when empty.
        const ssize_t got = ::recv(host_.input.get(), report.data(), report.size(), MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd ready{host_.input.get(), POLLIN, 0};
            ::poll(&ready, 1, 20);
            continue;
        }
        if (got <= 0) return;
        if (static_cast<std::size_t>(got) != ReportLength || report[0] != wire::ScanDataReportId) continue;
        const std::size_t n = std::min<std::size_t>(report[1], FullFragment);
        const std::size_t take = std::min(n, HeadBytes - headLength);
        std::memcpy(head.data() + headLength, report.data() + wire::FragmentOffset, take);
        headLength += take;
        messageLength += n;
        if (report[ReportLength - 1] == 0) {
            receipts.Take(head.data(), messageLength, true);
            headLength = 0;
            messageLength = 0;
        }
    }
}

const char* SideName(Side side) { return side == Side::Library ? "Scanwire" : "bare reader"; }

void Progress(const std::string& what, Side side) { std::cerr << "  " << what << ": " << SideName(side) << "\n"; }

Spread SpreadOf(std::vector<std::int64_t> ns) {
    std::sort(ns.begin(), ns.end());
    return {Milliseconds(ns[ns.size() / 2]), Milliseconds(ns.back())};
}

std::string MaxNote(const Spread& library, const Spread& bare) {
    char text[96];
    std::snprintf(text, sizeof text, "max %.3g ms (floor %.3g ms)", library.max, bare.max);
    return text;
}

testing::BareHost OpenBareHost(ScannerRig& rig) {
    auto host = testing::OpenBareHost(rig.scanner().Path());
    if (!host.output) throw std::runtime_error("the bare host cannot connect");
    return host;
}

void CloseBareHost(ScannerRig& rig, testing::BareHost& host) {
    const int closed = rig.Closed();
    host = {};
    rig.AwaitClosed(closed + 1);
}

}  // namespace scanwire::bench
