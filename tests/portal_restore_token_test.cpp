// The portal's restore token as a file that others may have prepared: the
// token is written only into a new file of the user's own, and only a small
// regular file of the user's is read back. Each test has a state directory
// of its own (XDG_STATE_HOME).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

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

TEST_F(RestoreToken, OnlyTheFirstLineOfASmallRegularFileOfTheUsersIsRead) {
    std::string ignored = "unset";
    EXPECT_EQ(loadRestoreToken(ignored), "");
    EXPECT_EQ(ignored, "") << "no file is no token, and nothing to say";

    write(path_, std::string(kToken) + "\nsecond line\n");
    EXPECT_EQ(loadRestoreToken(ignored), kToken);
    EXPECT_EQ(ignored, "");

    write(path_, std::string(4095, 'a') + "\n");
    EXPECT_EQ(loadRestoreToken(ignored), std::string(4095, 'a')) << "4 KiB in all is still a token file";
    EXPECT_EQ(ignored, "");
}

// A FIFO's open would block until someone writes: this one is opened for
// writing after a while if still needed, so that a reader caught in the
// open comes back, late.
class FifoRescue {
public:
    explicit FifoRescue(std::string path) : path_(std::move(path)) {
        thread_ = std::thread([this] {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!done_ && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (done_) return;
            int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        });
    }
    ~FifoRescue() {
        done_ = true;
        thread_.join();
    }

private:
    std::string path_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST_F(RestoreToken, AnythingButASmallRegularFileOfTheUsersIsNoTokenWithOneLineSayingWhy) {
    const std::string elsewhere = state_ + "/elsewhere";
    write(elsewhere, std::string(kToken) + "\n");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* why;
        bool needsRoot = false;  // to give a file away
    };
    const Case cases[] = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "it is not a regular file"},
        {"symbolic link", [&](const std::string& p) { ASSERT_EQ(symlink(elsewhere.c_str(), p.c_str()), 0); },
         "it is a symbolic link"},
        {"directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, "it is not a regular file"},
        {"100 MB file",
         [](const std::string& p) {
             int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(ftruncate(fd, 100 << 20), 0);
             close(fd);
         },
         "it is larger than 4 KiB"},
        {"file of another user",
         [](const std::string& p) {
             write(p, std::string(kToken) + "\n");
             ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
         },
         "it belongs to another user", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0) {
            std::printf("(a %s needs root to make; not tried)\n", c.what);
            continue;
        }
        std::error_code ignoredError;
        std::filesystem::remove_all(path_, ignoredError);
        c.make(path_);
        std::string ignored;
        std::string token;
        auto began = std::chrono::steady_clock::now();
        {
            FifoRescue rescue(path_);
            token = loadRestoreToken(ignored);
        }
        auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
        EXPECT_LT(tookMs, 1000) << "the read waited";
        EXPECT_TRUE(token.empty()) << token.size() << " bytes taken for a token";
        EXPECT_EQ(ignored, "ignoring the kept screen-sharing permission " + path_ + ": " + c.why);
    }
}

}  // namespace
