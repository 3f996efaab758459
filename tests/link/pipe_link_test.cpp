// The Windows link's own decisions as units: whose pipe is trusted, what
// the pipes' DACL grants, and the names. Under Wine there is one user and
// DACLs are not enforced, so a stranger's pipe cannot be served end to end.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "link/windows/pipe_names.h"
#include "link/windows/pipe_trust.h"
#include "link/windows/user_sid.h"
#include "os/windows/unique_handle.h"
#include "os/windows/wide_text.h"

namespace scanwire::link {
namespace {

// An SID from its text; empty bytes for text that is no SID.
SidBytes Sid(const std::string& text) {
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(os::Widen(text).c_str(), &sid)) return {};
    const auto* bytes = static_cast<const BYTE*>(sid);
    SidBytes result(bytes, bytes + ::GetLengthSid(sid));
    ::LocalFree(sid);
    return result;
}

TEST(PipeTrust, OnlyTheSameUserIsTrusted) {
    const std::string us = CurrentUserSidText();
    ASSERT_TRUE(us.starts_with("S-1-")) << us;
    // The same authority and domain, another relative ID.
    const std::string neighbour = us.substr(0, us.rfind('-')) + "-4242";
    SidBytes truncated = Sid(us);
    truncated.resize(truncated.size() - 2);

    struct Case {
        const char* name;
        SidBytes peer;
        bool trusted;
    };
    const Case cases[] = {
        {"our own user", Sid(us), true},
        {"another user of our domain", Sid(neighbour), false},
        {"SYSTEM", Sid("S-1-5-18"), false},
        {"the Administrators group", Sid("S-1-5-32-544"), false},
        {"Everyone", Sid("S-1-1-0"), false},
        {"no SID", {}, false},
        {"a cut SID", truncated, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsTrustedPeer(c.peer, Sid(us)), c.trusted);
        EXPECT_EQ(IsTrustedPeer(Sid(us), c.peer), c.trusted) << "the comparison is symmetric";
    }
}

TEST(PipeTrust, OurOwnProcessIsOurUser) {
    const auto ours = ProcessUserSid(::GetCurrentProcess());
    ASSERT_TRUE(ours);
    EXPECT_TRUE(IsTrustedPeer(*ours, Sid(CurrentUserSidText())));
    EXPECT_EQ(ProcessUserSid(::GetCurrentProcessId()), ours);
    // No process has ID 3 (IDs are multiples of 4).
    EXPECT_FALSE(ProcessUserSid(DWORD{3}));
}

// The DACL grants all to our user and SYSTEM, nothing to anyone else, and
// inherits nothing.
TEST(PipeTrust, PipesGrantOnlyOurUserAndSystem) {
    OwnerOnlySecurity security;
    const auto descriptor = security.Attributes()->lpSecurityDescriptor;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);

    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr);
    ASSERT_EQ(dacl->AceCount, 2);
    const SidBytes expected[] = {Sid(CurrentUserSidText()), Sid("S-1-5-18")};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        SCOPED_TRACE(i);
        void* entry = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &entry));
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        // Generic all, or what it maps to for files and pipes.
        EXPECT_TRUE(ace->Mask == GENERIC_ALL || ace->Mask == FILE_ALL_ACCESS) << std::hex << ace->Mask;
        const auto* sid = reinterpret_cast<const BYTE*>(&ace->SidStart);
        EXPECT_TRUE(IsTrustedPeer(SidBytes(sid, sid + ::GetLengthSid(const_cast<BYTE*>(sid))), expected[i]));
    }
}

TEST(PipeNames, CarryTheUserAndTheScanner) {
    const std::string input = InputPipeName("S-1-5-21-1-2-3-1001", "vid_f5ca&pid_5c01.42");
    EXPECT_EQ(input, "\\\\.\\pipe\\scanwire-S-1-5-21-1-2-3-1001-vid_f5ca&pid_5c01.42");
    EXPECT_EQ(OutputPipeName(input), input + ".out");
    EXPECT_TRUE(MarkerDirectory().ends_with("\\scanwire\\scanners")) << MarkerDirectory();
}

// Both ends of a pipe this process serves: the server and the client are us.
TEST(PipeTrust, BothEndsOfOurOwnPipeAreTrusted) {
    const std::string name = InputPipeName(CurrentUserSidText(), "trust-test." + std::to_string(::GetCurrentProcessId()));
    OwnerOnlySecurity security;
    os::UniqueHandle server(::CreateNamedPipeW(
        os::Widen(name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_REJECT_REMOTE_CLIENTS, 1, 512, 512, 0,
        security.Attributes()));
    ASSERT_TRUE(server);
    os::UniqueHandle client(::CreateFileW(os::Widen(name).c_str(),
                                          GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          0, nullptr));
    ASSERT_TRUE(client);
    EXPECT_TRUE(PipeServerIsTrusted(client.get()));
    EXPECT_TRUE(PipeClientIsTrusted(server.get()));
    EXPECT_FALSE(PipeServerIsTrusted(::GetCurrentProcess())) << "not a pipe";
}

}  // namespace
}  // namespace scanwire::link
