// Tests that run on an X server of their own, started before the test body
// and killed after it: Xvfb of a given size, or Xorg with the dummy video
// driver. A test is skipped only where the server cannot be had on this
// machine (not installed; for Xorg, no root rights for its private
// configuration); an installed server that does not start fails it.
//
//     using CaptureX = OnXvfb<1920, 1080>;
//     TEST_F(CaptureX, ...) { server->becomeDisplay(); ... }
//
// A fixture of its own that overrides SetUp calls this one's first and
// returns when it left no server.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "x_server.h"

class OnXServer : public ::testing::Test {
protected:
    // Xvfb of width x height; 0 x 0 for Xorg with the dummy driver.
    OnXServer(int width, int height) : width_(width), height_(height) {}

    void SetUp() override {
        server = width_ > 0 ? XServer::xvfb(width_, height_) : XServer::xorgDummy();
        if (server) return;
        if (width_ > 0) {
            if (!XServer::xvfbInstalled()) GTEST_SKIP() << XServer::missing();
            FAIL() << "Xvfb did not start";
        }
        if (!XServer::xorgDummyInstalled()) GTEST_SKIP() << XServer::missing();
        // Debian's Xorg takes a configuration file of our own only from
        // root; elsewhere these cases cannot be set up.
        if (geteuid() != 0) GTEST_SKIP() << "Xorg did not start: it needs root rights for a private configuration";
        FAIL() << "Xorg with the dummy driver did not start";
    }

    std::unique_ptr<XServer> server;

private:
    int width_;
    int height_;
};

template <int Width, int Height>
class OnXvfb : public OnXServer {
protected:
    OnXvfb() : OnXServer(Width, Height) {}
};

class OnXorgDummy : public OnXServer {
protected:
    OnXorgDummy() : OnXServer(0, 0) {}
};
