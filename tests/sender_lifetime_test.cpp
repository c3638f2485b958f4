#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/sender.h"
#include "release_tracker.h"

namespace {

class SenderLifetime : public ::testing::Test {
protected:
    ReleaseTracker* make(const std::string& name) {
        trackers_.push_back(std::make_unique<ReleaseTracker>(name, log_));
        return trackers_.back().get();
    }
    template <typename T>
    void fill(CP<T>& member, const std::string& name) {
        member.attach(make(name)->as<T>());
    }
    std::vector<std::string> log_;
    std::vector<std::unique_ptr<ReleaseTracker>> trackers_;
};

TEST_F(SenderLifetime, StartValues) {
    auto s = std::make_unique<Sender>();
    EXPECT_EQ(s->peerSocket, INVALID_SOCKET);
    EXPECT_EQ(s->options.port, 7777);
    EXPECT_FALSE(s->d3dDevice);
    EXPECT_EQ(s->pictureWidth, 0);
    EXPECT_EQ(s->desktopRect.right, 0);
    EXPECT_EQ(s->ringNext, 0);
    EXPECT_FALSE(s->zeroCopy);
    EXPECT_EQ(s->nvenc.library, nullptr);
    EXPECT_EQ(s->nvenc.frameCount, 0u);
    EXPECT_EQ(s->nvenc.errorText[0], '\0');
    EXPECT_TRUE(s->inputTimes.empty());
    EXPECT_EQ(s->statWindowStartMs, 0);
    EXPECT_EQ(s->maxInputSlots, 0);
}

TEST_F(SenderLifetime, EveryFilledMemberReleasedOnceInReverseDeclarationOrder) {
    {
        Sender s;
        fill(s.d3dDevice, "d3dDevice");
        fill(s.d3dContext, "d3dContext");
        fill(s.duplication, "duplication");
        fill(s.dxgiOutput, "dxgiOutput");
        fill(s.desktopTexture, "desktopTexture");
        fill(s.composeTexture, "composeTexture");
        fill(s.nv12Texture, "nv12Texture");
        fill(s.stagingTexture, "stagingTexture");
        for (int k = 0; k < 4; ++k) fill(s.ringTextures[k], "ringTextures" + std::to_string(k));
        for (int k = 0; k < 4; ++k) fill(s.ringViews[k], "ringViews" + std::to_string(k));
        fill(s.deviceManager, "deviceManager");
        fill(s.videoDevice, "videoDevice");
        fill(s.videoContext, "videoContext");
        fill(s.vpEnumerator, "vpEnumerator");
        fill(s.videoProcessor, "videoProcessor");
        fill(s.vpInputView, "vpInputView");
        fill(s.vpOutputView, "vpOutputView");
        fill(s.encoder, "encoder");
        fill(s.encoderEvents, "encoderEvents");
    }
    const std::vector<std::string> expected = {
        "encoderEvents",  "encoder",       "vpOutputView",   "vpInputView",   "videoProcessor",
        "vpEnumerator",   "videoContext",  "videoDevice",    "deviceManager", "ringViews3",
        "ringViews2",     "ringViews1",    "ringViews0",     "ringTextures3", "ringTextures2",
        "ringTextures1",  "ringTextures0", "stagingTexture", "nv12Texture",   "composeTexture",
        "desktopTexture", "dxgiOutput",    "duplication",    "d3dContext",    "d3dDevice"};
    EXPECT_EQ(log_, expected);
    for (auto& t : trackers_) EXPECT_EQ(t->refs(), 0u);
}

TEST_F(SenderLifetime, EmptyMembersAreUntouched) {
    {
        Sender s;  // never set up, as after a failed bind
    }
    EXPECT_TRUE(log_.empty());
    {
        Sender s;  // list mode: capture members and an encoder only
        fill(s.d3dDevice, "d3dDevice");
        fill(s.dxgiOutput, "dxgiOutput");
        fill(s.encoder, "encoder");
    }
    EXPECT_EQ(log_, (std::vector<std::string>{"encoder", "dxgiOutput", "d3dDevice"}));
}

TEST_F(SenderLifetime, ResetReleasesOnceAndLeavesEmpty) {
    CP<ID3D11Device> p;
    p.reset();
    EXPECT_TRUE(log_.empty());
    p.attach(make("device")->as<ID3D11Device>());
    p.reset();
    EXPECT_FALSE(p);
    p.reset();
    EXPECT_EQ(log_, (std::vector<std::string>{"device"}));
    // Filling through put() releases what was held first.
    p.attach(make("first")->as<ID3D11Device>());
    ID3D11Device** slot = p.put();
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(log_.back(), "first");
}

}  // namespace
