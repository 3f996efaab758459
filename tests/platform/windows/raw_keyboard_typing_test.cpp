// Keys typed on Wine's virtual display reach a keyboard-mode scanner read
// through Raw Input, while the program has no focus, as codes; none does
// once it is closed. run_typing_test.sh types them: this program says where
// it stands by files in SCANWIRE_TYPING_DIR (a Unix path, which Wine's Z:
// drive reaches) and waits for the typist's. Without that directory it
// skips.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scanwire/scanwire.h"
#include "wine_hid_devices.h"

namespace scanwire::platform::windows_os {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Received {
    std::string data;
    unsigned char status;
};

std::mutex receivedMutex;
std::condition_variable receivedChanged;
std::vector<Received> received;

ReceiveCallbackFunction Collect;
int SCANWIRE_CALL Collect(const char* data, int length, unsigned char status) {
    {
        const std::lock_guard lock(receivedMutex);
        received.push_back({std::string(data, static_cast<std::size_t>(length)), status});
    }
    receivedChanged.notify_all();
    return 0;
}

// Waits until `count` messages have come, or `limit` passes.
std::vector<Received> AwaitMessages(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(receivedMutex);
    receivedChanged.wait_for(lock, limit, [&] { return received.size() >= count; });
    return received;
}

class Typist {
public:
    explicit Typist(std::string directory) : directory_("Z:" + std::move(directory) + "/") {}

    void Say(const char* marker) const {
        const HANDLE file = ::CreateFileA((directory_ + marker).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    }

    bool AwaitWord(const char* marker, std::chrono::seconds limit) const {
        const auto deadline = Clock::now() + limit;
        while (::GetFileAttributesA((directory_ + marker).c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

private:
    std::string directory_;
};

TEST(RawKeyboardTypingTest, KeysTypedElsewhereArriveAsCodesUntilClosed) {
    const char* directory = std::getenv("SCANWIRE_TYPING_DIR");
    if (directory == nullptr) GTEST_SKIP() << "no typist: run by run_typing_test.sh on a virtual display";
    const Typist typist(directory);

    // Wine on a busy machine may let a pause between keys pass the default.
    ASSERT_TRUE(SetReceiveTimeOut(SCANWIRE_MAX_RECEIVE_TIMEOUT_MS));
    ASSERT_TRUE(OpenDevice(WineVendor, WineKeyboard));
    SetCallback(Collect);
    EXPECT_TRUE(ConnectStaus());
    // The reader registers with its first read, which follows the open at once.
    std::this_thread::sleep_for(500ms);
    typist.Say("ready");

    // "Hi there" and Enter; "A", Ctrl+], "B" and keypad Enter.
    const auto codes = AwaitMessages(2, 60s);
    ASSERT_EQ(codes.size(), 2u) << "the keys typed never came";
    EXPECT_EQ(codes[0].data, "Hi there");
    EXPECT_EQ(codes[0].status, SCANWIRE_MESSAGE_COMPLETE);
    EXPECT_EQ(codes[1].data,
              "A\x1d"
              "B");
    EXPECT_EQ(codes[1].status, SCANWIRE_MESSAGE_COMPLETE);

    ASSERT_TRUE(CloseDevice());
    typist.Say("closed");
    ASSERT_TRUE(typist.AwaitWord("typed-late", 60s)) << "the typist never typed after the close";
    const auto after = AwaitMessages(3, 1s);
    EXPECT_EQ(after.size(), 2u) << "a key typed after the close came: " << after.back().data;
}

}  // namespace
}  // namespace scanwire::platform::windows_os
