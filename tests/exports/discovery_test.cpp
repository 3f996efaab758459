// Finding and opening the scanner through the exports, against virtual
// scanners.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#if defined(_WIN32)
#include <windows.h>

#include "link/protocol.h"
#include "link/windows/pipe_names.h"
#include "link/windows/user_sid.h"
#include "os/windows/overlapped_operation.h"
#include "os/windows/unique_handle.h"
#include "os/windows/wide_text.h"
#else
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "link/linux/hello_socket.h"
#include "link/linux/scanner_directory.h"
#endif
#include "report_hex.h"
#include "scanner_fixture.h"
#include "scanwire/scanwire.h"

namespace scanwire::testing {
namespace {

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override { ClearCollected(); }
    void TearDown() override { CloseDevice(); }
};

// The path text discovery lists for a scanner called `name`.
#if defined(_WIN32)
std::string ListedPath(const std::string& name) { return link::InputPipeName(link::CurrentUserSidText(), name); }
#else
std::string ListedPath(const std::string& name) { return link::ScannerDirectory(::geteuid()) + "/" + name; }
#endif

TEST_F(DiscoveryTest, FindsTheIdsInEitherCaseButNotMixed) {
    struct Case {
        const char* socketFormat;
        bool opens;
    };
    const Case cases[] = {
        {"vid_%04x&pid_%04x.lower", true},
        {"VID_%04X&PID_%04X.upper", true},
        {"Vid_%04x&Pid_%04x.mixed", false},
    };
    const auto ids = UniqueIds();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.socketFormat);
        char name[64];
        std::snprintf(name, sizeof name, c.socketFormat, ids.vid, ids.pid);
        sim::VirtualScannerOptions options;
        options.hooks.scannerName = name;
        TestScanner scanner(ids, options);
        EXPECT_EQ(OpenDevice(static_cast<int>(ids.vid), static_cast<int>(ids.pid)), c.opens);
        CloseDevice();
    }
}

TEST_F(DiscoveryTest, IdsOutsideSixteenBitsFindNothing) {
    EXPECT_FALSE(OpenDevice(-1, -1));
    EXPECT_FALSE(OpenDevice(65536, 1));
    EXPECT_FALSE(OpenDevice(1, 65536));
}

#if defined(_WIN32)
// A marker with no pipe behind it, named to be listed first: what a
// scanner whose pipes are gone would leave were markers not deleted on close.
class StaleEntry {
public:
    explicit StaleEntry(const std::string& name) {
        link::EnsureMarkerDirectory();
        const std::wstring path = os::Widen(link::MarkerDirectory() + "\\" + name);
        marker_ = os::UniqueHandle(::CreateFileW(
            path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        EXPECT_TRUE(marker_);
    }

private:
    os::UniqueHandle marker_;
};
#else
// A socket file with no process behind it, named to be listed first.
class StaleEntry {
public:
    explicit StaleEntry(const std::string& name) : path_(ListedPath(name)) {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        ::unlink(path_.c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ~StaleEntry() { ::unlink(path_.c_str()); }

private:
    std::string path_;
};
#endif

TEST_F(DiscoveryTest, SkipsAMatchingInterfaceThatCannotBeOpened) {
    const auto ids = UniqueIds();
    TestScanner live(ids);
    StaleEntry stale(link::ScannerName(ids.vid, ids.pid, "0"));
    ASSERT_LT(ListedPath(link::ScannerName(ids.vid, ids.pid, "0")), live.scanner().Path());

    EXPECT_TRUE(OpenDevice(static_cast<int>(ids.vid), static_cast<int>(ids.pid)));
    EXPECT_TRUE(live.events().WaitFor("opened"));
}

TEST_F(DiscoveryTest, RefusesReportsLongerThan64AndSearchesNoFurther) {
    struct Case {
        unsigned inputLength, outputLength;
    };
    const Case cases[] = {{65, 64}, {64, 65}};
    const auto ids = UniqueIds();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.inputLength << "/" << c.outputLength);
        sim::VirtualScannerOptions tooLong;
        tooLong.inputLength = c.inputLength;
        tooLong.outputLength = c.outputLength;
        tooLong.hooks.scannerName = link::ScannerName(ids.vid, ids.pid, "1-long");
        TestScanner refused(ids, tooLong);
        sim::VirtualScannerOptions fine;
        fine.hooks.scannerName = link::ScannerName(ids.vid, ids.pid, "2-fine");
        TestScanner later(ids, fine);

        EXPECT_FALSE(OpenDevice(static_cast<int>(ids.vid), static_cast<int>(ids.pid)));
        EXPECT_TRUE(refused.events().WaitFor("closed"));
        EXPECT_EQ(later.events().Count("opened"), 0);
    }
}

// A scanner on the virtual link whose hello carries a descriptor that
// cannot be parsed: a report count cut off after its prefix.
constexpr std::array<std::uint8_t, 3> UnreadableDescriptor{0x05, 0x01, 0x95};

#if defined(_WIN32)
class UnreadableScanner {
public:
    explicit UnreadableScanner(const std::string& name) {
        link::EnsureMarkerDirectory();
        input_ = MakePipe(ListedPath(name));
        output_ = MakePipe(link::OutputPipeName(ListedPath(name)));
        const std::wstring marker = os::Widen(link::MarkerDirectory() + "\\" + name);
        marker_ = os::UniqueHandle(::CreateFileW(
            marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        EXPECT_TRUE(input_ && output_ && marker_);
        server_ = std::thread([this] { Serve(); });
    }
    ~UnreadableScanner() {
        if (server_.joinable()) server_.join();
    }
    // Once the host has hung up: whether the hello went out. The host may
    // have read it, and given up, before the serving thread noted it sent.
    bool GreetedTheHost() {
        if (server_.joinable()) server_.join();
        return greeted_.load();
    }

private:
    static os::UniqueHandle MakePipe(const std::string& name) {
        return os::UniqueHandle(::CreateNamedPipeW(
            os::Widen(name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 4096, 4096, 0, nullptr));
    }

    // One host: the hello, then held until the host hangs up.
    void Serve() {
        using State = os::OverlappedOutcome::State;
        constexpr std::chrono::seconds Limit{10};
        os::OverlappedOperation operation;
        auto outcome = operation.Connect(input_.get());
        if (outcome.state == State::Pending) outcome = operation.Wait(Limit);
        if (outcome.state != State::Done) return;  // a connect still waiting is cancelled as `operation` goes
        const auto hello = link::EncodeHello(UnreadableDescriptor);
        outcome = operation.Write(input_.get(), hello);
        if (outcome.state == State::Pending) outcome = operation.Wait();
        greeted_ = outcome.state == State::Done;
        std::array<std::uint8_t, 16> scratch;
        outcome = operation.Read(input_.get(), scratch);
        if (outcome.state == State::Pending && operation.Wait(Limit).state == State::Pending) operation.Cancel();
    }

    os::UniqueHandle input_;
    os::UniqueHandle output_;
    os::UniqueHandle marker_;
    std::atomic<bool> greeted_{false};
    std::thread server_;
};
#else
class UnreadableScanner {
public:
    explicit UnreadableScanner(const std::string& name) : path_(ListedPath(name)) {
        listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        ::unlink(path_.c_str());
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        server_ = std::thread([this] { Serve(); });
    }
    ~UnreadableScanner() {
        if (server_.joinable()) server_.join();
        ::close(listener_);
        ::unlink(path_.c_str());
    }
    // Once the host has hung up: whether the hello went out. The host may
    // have read it, and given up, before the serving thread noted it sent.
    bool GreetedTheHost() {
        if (server_.joinable()) server_.join();
        return greeted_.load();
    }

private:
    // One host: the hello, then held until the host hangs up.
    void Serve() {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, 10'000) != 1) return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        int channel[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) == 0) {
            greeted_ = link::SendHello(connection, UnreadableDescriptor, channel[1]);
            pollfd hangup{connection, POLLIN, 0};
            ::poll(&hangup, 1, 10'000);
            ::close(channel[0]);
            ::close(channel[1]);
        }
        ::close(connection);
    }

    std::string path_;
    int listener_ = -1;
    std::atomic<bool> greeted_{false};
    std::thread server_;
};
#endif

TEST_F(DiscoveryTest, RefusesAScannerWhoseDescriptorCannotBeReadAndSearchesNoFurther) {
    const auto ids = UniqueIds();
    sim::VirtualScannerOptions fine;
    fine.hooks.scannerName = link::ScannerName(ids.vid, ids.pid, "2-fine");
    TestScanner later(ids, fine);
    {
        UnreadableScanner unreadable(link::ScannerName(ids.vid, ids.pid, "1-unreadable"));
        EXPECT_FALSE(OpenDevice(static_cast<int>(ids.vid), static_cast<int>(ids.pid)));
        CloseDevice();  // hangs up on the scanner, if it was kept
        EXPECT_TRUE(unreadable.GreetedTheHost()) << "refused before its hello was read";
    }
    EXPECT_EQ(later.events().Count("opened"), 0);
}

TEST_F(DiscoveryTest, DiscardsWhatTheScannerQueuedBeforeTheOpen) {
    const auto ids = UniqueIds();
    TestScanner scanner(ids);
    for (int i = 0; i < 20; ++i) scanner.Run("scan stale " + std::to_string(i));
    scanner.Run("scan " + std::string(300, 's'));  // a stale multi-report message too

    ASSERT_TRUE(OpenDevice(static_cast<int>(ids.vid), static_cast<int>(ids.pid)));
    SetCallback(CollectMessage);
    scanner.Run("scan fresh");

    ASSERT_TRUE(WaitForCollected(1));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Collected(), (std::vector<DeliveredMessage>{{"fresh", 0}}));
}

TEST_F(DiscoveryTest, ShortInputReportsOpenButAreNeverTaken) {
    // A full-length scanner first, so the reader's buffer holds a whole
    // well-formed report that a cut one could borrow from.
    TestScanner fullLength(UniqueIds(1));
    ASSERT_TRUE(OpenDevice(static_cast<int>(fullLength.ids().vid),
                           static_cast<int>(fullLength.ids().pid)));
    SetCallback(CollectMessage);
    fullLength.Run("report " + ScanReport("primed", 0));
    ASSERT_TRUE(WaitForCollected(1));
    ClearCollected();

    const auto ids = UniqueIds();
    sim::VirtualScannerOptions shortReports;
    shortReports.inputLength = 32;
    TestScanner scanner(ids, shortReports);
    ASSERT_TRUE(OpenDevice(static_cast<int>(ids.vid), static_cast<int>(ids.pid)));
    SetCallback(CollectMessage);
    scanner.Run("scan abc");
    // A 64-byte packet from it is cut to its 32 bytes and never taken whole.
    scanner.Run("report " + ScanReport("long", 0));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Collected().empty());
}

}  // namespace
}  // namespace scanwire::testing
