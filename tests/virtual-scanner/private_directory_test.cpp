// The per-user directory the simulator's sockets live in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "link/linux/scanner_directory.h"

namespace scanwire::sim {
namespace {

TEST(PrivateDirectory, OnlyAPrivateDirectoryOfOursIsUsed) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/scanwire-dirtest-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const auto privateDir = [](const fs::path& p, mode_t mode) {
        ::mkdir(p.c_str(), 0700);
        ::chmod(p.c_str(), mode);
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        const char* mentions;  // nullptr: accepted
    } cases[] = {
        {"missing", [](const fs::path&) {}, nullptr},
        {"private", [&](const fs::path& p) { privateDir(p, 0700); }, nullptr},
        {"open to others", [&](const fs::path& p) { privateDir(p, 0755); }, "0755"},
        {"group-writable", [&](const fs::path& p) { privateDir(p, 0770); }, "0770"},
        {"symlink",
         [&](const fs::path& p) {
             privateDir(p.string() + "-real", 0700);
             ::symlink((p.string() + "-real").c_str(), p.c_str());
         },
         "symbolic link"},
        {"file", [](const fs::path& p) { ::close(::open(p.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)); },
         "not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = root / c.name;
        c.prepare(dir);
        struct stat before {};
        const bool existed = ::lstat(dir.c_str(), &before) == 0;
        if (c.mentions == nullptr) {
            EXPECT_NO_THROW(link::EnsurePrivateDirectory(dir));
            struct stat after {};
            ASSERT_EQ(::lstat(dir.c_str(), &after), 0);
            EXPECT_TRUE(S_ISDIR(after.st_mode));
            EXPECT_EQ(after.st_mode & 0777, 0700u);
        } else {
            try {
                link::EnsurePrivateDirectory(dir);
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
            }
            struct stat after {};
            ASSERT_EQ(::lstat(dir.c_str(), &after), 0);
            EXPECT_TRUE(existed);
            EXPECT_EQ(after.st_mode, before.st_mode) << "an existing directory is never repaired";
        }
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace scanwire::sim
