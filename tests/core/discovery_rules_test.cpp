// How an interface's path text is recognised as our scanner's.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/discovery.h"
#include "diagnostics/log.h"
#include "wire/device_ids.h"

namespace scanwire {
namespace {

// The ID text must be wholly lower or wholly upper case, with four hex digits to an ID: 0xCD
// matches as "00cd" but not as "cd".
TEST(Discovery, MatchesEitherCaseOfTheIds) {
    struct Case {
        const char* path;
        int vid, pid;
        bool matches;
    };
    // The last two rows ask for IDs outside 16 bits. Cut to 16 bits, -1 would read as "ffff" and
    // match its path, so the range has to be checked before the text is compared.
    const Case cases[] = {
        {R"(\\?\hid#vid_12ab&pid_00cd#7&1&0000#{4d1e55b2})", 0x12AB, 0xCD, true},
        {R"(\\?\HID#VID_12AB&PID_00CD&MI_00#8&2&0)", 0x12AB, 0xCD, true},
        {"/dev/hidraw3#vid_12ab&pid_00cd", 0x12AB, 0xCD, true},
        {"/tmp/scanwire-0/vid_f5ca&pid_5c01.123", 0xF5CA, 0x5C01, true},
        {"/dev/hidraw3#Vid_12ab&Pid_00cd", 0x12AB, 0xCD, false},
        {"/dev/hidraw3#vid_12AB&pid_00CD", 0x12AB, 0xCD, false},
        {"/dev/hidraw3#vid_12ab&pid_00ce", 0x12AB, 0xCD, false},
        {"/dev/hidraw3#vid_12ab&pid_cd", 0x12AB, 0xCD, false},
        {"/dev/hidraw3#vid_ffff&pid_ffff", -1, -1, false},
        {"/dev/hidraw3#vid_10000&pid_0001", 0x10000, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(wire::PathMatchesIds(c.path, c.vid, c.pid), c.matches);
    }
}

// An interface list of the test's own: HID interfaces' paths by index, which
// indices refuse to open, and the report lengths each declares (none: they
// cannot be read).
class FakeInterfaces final : public platform::InterfaceList {
public:
    // Carries its index out of the search, so a test can tell which interface was picked. The
    // reads and writes do nothing, since a choice rests on the report lengths and the scanned-data
    // layout.
    struct OpenedDevice final : platform::Device {
        OpenedDevice(int index, std::optional<platform::ReportLengths> lengths, bool pointOfSale)
            : index(index), lengths(lengths), pointOfSale(pointOfSale) {}
        std::optional<platform::ReportLengths> ReadReportLengths() override { return lengths; }
        // A default layout is enough, because the cases vary whether there is one and not what it
        // holds.
        std::optional<platform::PosScanLayout> ReadPosScanLayout() override {
            return pointOfSale ? std::optional(platform::PosScanLayout{}) : std::nullopt;
        }
        void SetInputQueue(int) override {}
        platform::ReadResult BeginRead(std::span<std::uint8_t>) override { return {}; }
        platform::ReadResult WaitRead(platform::Event&, std::optional<platform::Milliseconds>) override { return {}; }
        void CancelRead() override {}
        platform::WriteResult BeginWrite(std::span<const std::uint8_t>, platform::Event&) override { return {}; }
        platform::WriteResult WaitWrite(platform::Event&, platform::Milliseconds) override { return {}; }
        void CancelWrite() override {}
        int index;
        std::optional<platform::ReportLengths> lengths;
        bool pointOfSale;
    };

    // Keyed by index so that a case can leave gaps: {0, 90} lists nothing from 1 to 89.
    std::map<int, std::string> paths;
    std::set<int> refusing;
    std::map<int, platform::ReportLengths> lengths;
    std::set<int> pointOfSale;  // interfaces with a point-of-sale scanner's scanned-data report
    std::map<int, platform::OpenFault> faults;  // why each refusing one refuses; NoAccess when not given

    // A gap gives the same empty answer as an index past the last interface, so a search cannot
    // take the first empty answer for the end of the list.
    std::optional<platform::ListedInterface> At(int index) const override {
        const auto found = paths.find(index);
        if (found == paths.end()) return std::nullopt;
        // The IDs come from the path text itself, so a case sets both by giving the path alone.
        return platform::ListedInterface{found->second, platform::InterfaceKind::Hid, wire::IdsInPath(found->second)};
    }
    using platform::InterfaceList::Open;
    // A refusal is settled before the lengths are looked up, so an index in both sets refuses. The
    // wait is ignored: the answer comes at once.
    platform::OpenResult Open(int index, const platform::OpenWait&) const override {
        if (refusing.count(index)) {
            // The detail names the index, which lets the logging test below find the reason of one
            // particular interface in the log.
            const auto fault = faults.find(index);
            return {fault == faults.end() ? platform::OpenFault::NoAccess : fault->second,
                    "interface " + std::to_string(index) + " refused"};
        }
        const auto declared = lengths.find(index);
        const bool scanned = pointOfSale.count(index) > 0;
        // An interface without declared lengths still opens and then reports that they cannot be
        // read, which the search has to treat differently from a refusal.
        if (declared == lengths.end()) return {std::make_unique<OpenedDevice>(index, std::nullopt, scanned)};
        return {std::make_unique<OpenedDevice>(index, declared->second, scanned)};
    }
};

// Cannot be mistaken for a found interface, as the indices in the cases start at 0.
constexpr int Absent = -1;

// Asks for the IDs that the "ours" paths below spell out. The cast holds because
// FakeInterfaces::Open creates no other kind of device, and the index is copied out before the
// device is destroyed.
int FoundIndex(const FakeInterfaces& interfaces) {
    const auto device = FindDevice(interfaces, 0x12AB, 0xCD);
    return device ? static_cast<FakeInterfaces::OpenedDevice&>(*device).index : Absent;
}

// No lengths are declared here, so whatever opens has unreadable lengths and the order of the
// indices decides. With 3 and 5 ours and 3 refusing, the answer is 5.
TEST(Discovery, OpensTheFirstMatchingInterfaceThatOpensWithinTheFirst128) {
    const std::string ours = "/dev/hidraw#vid_12ab&pid_00cd", other = "/dev/hidraw#vid_0001&pid_0002";
    struct Case {
        const char* name;
        std::map<int, std::string> paths;
        std::set<int> refusing;
        int expected;
    };
    // The bound counts indices and not listed interfaces: a lone match at 127 is found, while a
    // lone match at 128 is not, although it is the only entry.
    const Case cases[] = {
        {"first of two", {{0, other}, {3, ours}, {5, ours}}, {}, 3},
        {"gaps do not end the search", {{0, other}, {90, ours}}, {}, 90},
        {"one that does not open is skipped", {{3, ours}, {5, ours}}, {3}, 5},
        {"none opens", {{3, ours}, {5, ours}}, {3, 5}, Absent},
        {"index 127 is the last examined", {{127, ours}}, {}, 127},
        {"index 128 is never examined", {{128, ours}}, {}, Absent},
        {"no interfaces at all", {}, {}, Absent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInterfaces interfaces;
        interfaces.paths = c.paths;
        interfaces.refusing = c.refusing;
        EXPECT_EQ(FoundIndex(interfaces), c.expected);
    }
}

// Windows lists each top-level collection of a scanner as an interface with
// the same IDs; the one with scan-data reports in and command reports out is
// the scanner's, or the one with a point-of-sale scanner's scanned data.
TEST(Discovery, PrefersAMatchingInterfaceWithOurReportsBothWays) {
    const std::string ours = "/dev/hidraw#vid_12ab&pid_00cd", other = "/dev/hidraw#vid_0001&pid_0002";
    // The paths within a set are identical, so nothing but the index and the declared reports can
    // decide between them.
    const std::map<int, std::string> two{{0, ours}, {1, ours}}, three{{0, ours}, {1, ours}, {2, ours}};
    // Input length first, then output. 64 both ways is the scanner's own shape; 32 in is too short
    // to be preferred and 65 is over the limit. The 62 and 2 pair counts only together with the
    // scanned-data layout, which a case grants through scannedData.
    const platform::ReportLengths both{64, 64}, inputOnly{64, 0}, outputOnly{0, 64}, shortInput{32, 64},
        tooLong{65, 64}, pointOfSale{62, 2};
    struct Case {
        const char* name;
        std::map<int, std::string> paths;
        std::set<int> refusing;
        std::map<int, platform::ReportLengths> lengths;  // none: cannot be read
        int expected;
        // Has a default so that rows without a point-of-sale interface can leave it out; it stands
        // last for that reason.
        std::set<int> scannedData = {};  // a point-of-sale scanner's scanned-data report
    };
    // An input-only interface is kept as a fallback while the search goes on for a better one:
    // with 0 input only, 1 unreadable and 2 both ways, the answer is 2. If the second does not
    // open, the fallback 0 is returned. An unreadable or too long interface that comes first ends
    // the search instead, even with a full match right behind it.
    const Case cases[] = {
        {"input only, then both", two, {}, {{0, inputOnly}, {1, both}}, 1},
        {"output only, then both", two, {}, {{0, outputOnly}, {1, both}}, 1},
        {"short input, then both", two, {}, {{0, shortInput}, {1, both}}, 1},
        {"the first of two with both", three, {}, {{0, inputOnly}, {1, both}, {2, both}}, 1},
        {"past one that cannot be read", three, {}, {{0, inputOnly}, {2, both}}, 2},
        {"another device's with both is no match", {{0, ours}, {1, other}}, {}, {{0, inputOnly}, {1, both}}, 0},
        {"one with both that does not open", two, {1}, {{0, inputOnly}, {1, both}}, 0},
        {"none with both: the first that opens", three, {0}, {{1, inputOnly}, {2, outputOnly}}, 1},
        {"a point-of-sale scanner's scanned data after its other collection",
         two,
         {},
         {{0, inputOnly}, {1, pointOfSale}},
         1,
         {1}},
        {"our reports before a point-of-sale collection", two, {}, {{0, both}, {1, pointOfSale}}, 0, {1}},
        // Its reads would fail at once, for ever: passed over.
        {"output only alone is no scanner", {{0, ours}}, {}, {{0, outputOnly}}, Absent},
        {"output only, then input only", two, {}, {{0, outputOnly}, {1, inputOnly}}, 1},
        // The open refuses these; no other is tried.
        {"the first cannot be read", two, {}, {{1, both}}, 0},
        {"the first is too long", two, {}, {{0, tooLong}, {1, both}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each row, so no refusal or length is carried over from the row before.
        FakeInterfaces interfaces;
        interfaces.paths = c.paths;
        interfaces.refusing = c.refusing;
        interfaces.lengths = c.lengths;
        interfaces.pointOfSale = c.scannedData;
        EXPECT_EQ(FoundIndex(interfaces), c.expected);
    }
}

// An open that fails says why: each interface's reason is logged once, and
// the reason returned is the one that tells the host most.
TEST(Discovery, AFailedOpenGivesTheMostTellingReasonAndLogsEachOnce) {
    using platform::OpenFault;
    const std::string ours = "/dev/hidraw#vid_12ab&pid_00cd", other = "/dev/hidraw#vid_0001&pid_0002";
    const std::map<int, std::string> two{{0, ours}, {1, ours}};
    const platform::ReportLengths outputOnly{0, 64}, tooLong{65, 64}, both{64, 64};
    struct Case {
        const char* name;
        std::map<int, std::string> paths;
        // Gives both which indices refuse and why; the loop below splits it into the two members
        // of the fake.
        std::map<int, OpenFault> refusing;
        std::map<int, platform::ReportLengths> lengths;  // none: cannot be read
        OpenFault expected;
    };
    // Taken together the rows rank the reasons: no access beats busy, busy beats gone, and gone
    // beats not found. No access also beats reports too long, which in turn beats gone. The rank
    // decides and not the order of the interfaces: busy at 0 and no access at 1 give no access.
    const Case cases[] = {
        {"nothing listed", {}, {}, {}, OpenFault::NotFound},
        {"only another device's", {{0, other}}, {}, {{0, both}}, OpenFault::NotFound},
        {"busy, then no access", two, {{0, OpenFault::Busy}, {1, OpenFault::NoAccess}}, {}, OpenFault::NoAccess},
        {"gone, then busy", two, {{0, OpenFault::Gone}, {1, OpenFault::Busy}}, {}, OpenFault::Busy},
        {"raced away", two, {{0, OpenFault::NotFound}, {1, OpenFault::Gone}}, {}, OpenFault::Gone},
        {"no input report", {{0, ours}}, {}, {{0, outputOnly}}, OpenFault::NotAScanner},
        {"no input report, then no access", two, {{1, OpenFault::NoAccess}}, {{0, outputOnly}}, OpenFault::NoAccess},
        {"lengths that cannot be read", {{0, ours}}, {}, {}, OpenFault::NotAScanner},
        {"reports too long", {{0, ours}}, {}, {{0, tooLong}}, OpenFault::ReportsTooLong},
        {"no access beside one too long", two, {{0, OpenFault::NoAccess}}, {{1, tooLong}}, OpenFault::NoAccess},
        {"gone beside one too long", two, {{0, OpenFault::Gone}}, {{1, tooLong}}, OpenFault::ReportsTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInterfaces interfaces;
        interfaces.paths = c.paths;
        for (const auto& [index, fault] : c.refusing) {
            interfaces.refusing.insert(index);
            interfaces.faults[index] = fault;
        }
        interfaces.lengths = c.lengths;
        // Starts before the open so that the lines logged by it are caught, and is made anew for
        // each row so that earlier rows' lines are not counted.
        const diagnostics::ErrorCapture capture;
        // Stricter than FindDevice, which hands back a first interface with unreadable or too long
        // reports: here the same interface has to end as a failure with its reason.
        const auto found = OpenMatchingScanner(interfaces, 0x12AB, 0xCD);
        // Stops the test at once, since a failure's fault and detail mean nothing when a scanner
        // was found.
        ASSERT_FALSE(found.scanner);
        EXPECT_EQ(found.failure.fault, c.expected);
        EXPECT_FALSE(found.failure.detail.empty());
        const std::string logged = capture.Text();
        // Covers the reasons that lost as well: with busy at 0 and no access at 1, the log must
        // hold both although one is returned.
        for (const auto& [index, fault] : c.refusing) {
            const std::string detail = "interface " + std::to_string(index) + " refused";
            const auto first = logged.find(detail);
            EXPECT_NE(first, std::string::npos) << logged;
            // Searches on from one past the first match. If there was none, npos + 1 wraps to 0
            // and the whole text is searched again in vain, so just the check above fails.
            EXPECT_EQ(logged.find(detail, first + 1), std::string::npos) << "logged twice: " << logged;
        }
        // With no interface to blame, the log has to name the IDs that were looked for, in the
        // padded form used in paths.
        if (c.expected == OpenFault::NotFound) {
            EXPECT_NE(logged.find("vid_12ab&pid_00cd"), std::string::npos) << logged;
        }
    }
}

}  // namespace
}  // namespace scanwire
