// A read that ends as it is cancelled, on a message-mode pipe whose other
// end the test writes to: what the next Read hands over.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "os/windows/overlapped_operation.h"
#include "os/windows/unique_handle.h"

namespace scanwire::os {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using State = OverlappedOutcome::State;

struct Pipe {
    UniqueHandle reading;  // overlapped, the operation's
    UniqueHandle writing;  // synchronous, the test's
};

Pipe Connect() {
    static int made = 0;
    const std::wstring name = L"\\\\.\\pipe\\scanwire-overlapped-test-" + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++made);
    UniqueHandle reading(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 4096, 4096, 0, nullptr));
    UniqueHandle writing(
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return {std::move(reading), std::move(writing)};
}

void Send(HANDLE pipe, const Bytes& message) {
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr));
}

TEST(OverlappedOperation, AReadThatEndsAsItIsCancelledIsKeptWhenAskedAndItBroughtSomething) {
    enum class Cancel { Keeping, Plainly };
    struct Case {
        const char* what;
        Bytes arriving;  // before the cancel; empty: nothing comes
        Cancel cancel;
        State next;
        Bytes handedOver;  // by the next Read; 9 is the message sent after the cancel
    };
    const Case cases[] = {
        {"a message", {1, 2, 3}, Cancel::Keeping, State::Done, {1, 2, 3}},
        {"a message longer than the buffer", Bytes(12, 7), Cancel::Keeping, State::MoreData, Bytes(8, 7)},
        {"a plain cancel", {1, 2, 3}, Cancel::Plainly, State::Done, {9}},
        {"nothing", {}, Cancel::Keeping, State::Done, {9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Pipe pipe = Connect();
        ASSERT_TRUE(pipe.reading && pipe.writing);
        std::array<std::uint8_t, 8> buffer{};
        OverlappedOperation read;
        ASSERT_EQ(read.Read(pipe.reading.get(), buffer).state, State::Pending);
        if (!c.arriving.empty()) {
            Send(pipe.writing.get(), c.arriving);
            // Ended, and not yet looked at: the cancel finds it done.
            ASSERT_EQ(::WaitForSingleObject(read.Event(), 5000), WAIT_OBJECT_0);
        }
        if (c.cancel == Cancel::Keeping) {
            read.CancelKeeping();
        } else {
            read.Cancel();
        }

        Send(pipe.writing.get(), {9});
        auto next = read.Read(pipe.reading.get(), buffer);
        if (next.state == State::Pending) next = read.Wait(5s);
        EXPECT_EQ(next.state, c.next);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + next.bytes), c.handedOver);
    }
}

}  // namespace
}  // namespace scanwire::os
