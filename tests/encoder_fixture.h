// A Sender with a picture size, and the simulated encoder transforms, for
// the encoder choice and configuration tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/sender.h"
#include "platform/faults.h"
#include "platform/sim/mf/mf_sim.h"
#include "release_tracker.h"
#include "test_support.h"

class EncoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::faults::clear();
        sim::mf::onlySimulatedEncoders();
        sender.pictureWidth = 1280;
        sender.pictureHeight = 720;
    }
    void TearDown() override {
        platform::faults::clear();
        sim::mf::restoreEncoders();
    }

    // Runs configureEncoder on a fresh activation object of `encoder` and
    // keeps the log lines it wrote.
    bool configure(const std::shared_ptr<sim::mf::SimEncoder>& encoder) {
        CP<IMFActivate> activate;
        activate.attach(sim::mf::createActivate(encoder));
        StderrCapture capture;
        bool ok = sender.configureEncoder(activate.get());
        lines = capture.lines();
        return ok;
    }
    bool pick() {
        StderrCapture capture;
        bool ok = sender.pickEncoder();
        lines = capture.lines();
        return ok;
    }

    static UINT32 uint32Of(IMFAttributes* type, const GUID& key) {
        UINT32 value = 0xFFFFFFFF;
        EXPECT_EQ(type->GetUINT32(key, &value), S_OK);
        return value;
    }
    static UINT64 uint64Of(IMFAttributes* type, const GUID& key) {
        UINT64 value = ~0ull;
        EXPECT_EQ(type->GetUINT64(key, &value), S_OK);
        return value;
    }
    static GUID guidOf(IMFAttributes* type, const GUID& key) {
        GUID value{};
        EXPECT_EQ(type->GetGUID(key, &value), S_OK);
        return value;
    }
    static bool has(IMFAttributes* type, const GUID& key) {
        UINT32 u = 0;
        UINT64 w = 0;
        return SUCCEEDED(type->GetUINT32(key, &u)) || SUCCEEDED(type->GetUINT64(key, &w));
    }

    // A device manager for the zero-copy path; the encoders only pass it on.
    void giveDeviceManager() {
        manager_ = std::make_unique<ReleaseTracker>("deviceManager", releases_);
        manager_->AddRef();
        sender.deviceManager.attach(manager_->as<IMFDXGIDeviceManager>());
    }

private:
    // Declared before the sender, so it outlives the sender's reference.
    std::vector<std::string> releases_;
    std::unique_ptr<ReleaseTracker> manager_;

protected:
    Sender sender;
    std::vector<std::string> lines;
};
