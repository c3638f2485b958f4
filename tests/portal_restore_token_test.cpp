// The portal's restore token as a file that others may have prepared: the
// token is written only into a new file of the user's own. Each test has a state directory
// of its own (XDG_STATE_HOME).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/portal/restore_token.h"

namespace {

using platform::portal::loadRestoreToken;
using platform::portal::restoreTokenPath;
using platform::portal::saveRestoreToken;

constexpr const char* kToken = "0c3f5e3a-8c1b-4f0e-9f5d-6a1b2c3d4e5f";

class RestoreToken : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vym-token-XXXXXX";
        state_ = mkdtemp(pattern);
        setenv("XDG_STATE_HOME", state_.c_str(), 1);
        std::filesystem::create_directories(state_ + "/vym-sender");
        path_ = restoreTokenPath();
        ASSERT_EQ(path_, state_ + "/vym-sender/portal-restore-token");
    }
    void TearDown() override {
        unsetenv("XDG_STATE_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(state_, ignored);
    }
    static void write(const std::string& file, const std::string& text, mode_t mode = 0600) {
        std::ofstream(file, std::ios::binary) << text;
        chmod(file.c_str(), mode);
    }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string state_;
    std::string path_;
};

TEST_F(RestoreToken, IsWrittenIntoANewPrivateFileAndNeverThroughALinkLeftBeside) {
    // Links at the old fixed temporary name and at the token's own name, to
    // a file anyone may read.
    const std::string victim = state_ + "/victim";
    write(victim, "victim\n", 0644);
    ASSERT_EQ(symlink(victim.c_str(), (path_ + ".new").c_str()), 0);
    ASSERT_TRUE(saveRestoreToken(kToken));
    EXPECT_EQ(read(victim), "victim\n");
    struct stat st {};
    ASSERT_EQ(lstat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    ASSERT_EQ(lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read(path_), std::string(kToken) + "\n");

    // A link put where the token is is replaced, not written through.
    ASSERT_EQ(unlink(path_.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), path_.c_str()), 0);
    ASSERT_TRUE(saveRestoreToken("second"));
    EXPECT_EQ(read(victim), "victim\n");
    ASSERT_EQ(lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read(path_), "second\n");

    // Nothing is left beside but the link that was there before.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(state_ + "/vym-sender"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"portal-restore-token", "portal-restore-token.new"}));
}

}  // namespace
