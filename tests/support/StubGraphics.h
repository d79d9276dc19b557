#pragma once
// A graphics service for the tests of the shell and of what runs on it: a 1024 x 768 window that
// is not full screen, a device that is always usable, no confirmation box, and nothing done when a
// change is asked for. A test's fake derives from it and overrides what it records or scripts.
#include "core/GraphicsService.h"

#include <cstdint>
#include <string_view>

namespace testsupport {

class StubGraphics : public GraphicsService {
public:
    HRESULT initDevice() override { return S_OK; }
    HRESULT resetDevice() override { return S_OK; }
    void setWindowStyle() override {}
    HRESULT testCooperativeLevel() override { return S_OK; }
    std::uint32_t getWidth() const override { return 1024; }
    std::uint32_t getHeight() const override { return 768; }
    std::uint32_t getConfirmedWidth() const override { return 1024; }
    std::uint32_t getConfirmedHeight() const override { return 768; }
    bool isFullscreen() const override { return false; }
    void saveConfig(Node*) override {}
    bool hasConfirmationBox() const override { return false; }
    int confirmationAnswer() const override { return -1; }
    void confirmResolution() override {}
    void revertResolution() override {}
    bool canToggleFullscreen(bool) override { return true; }
    void setFullscreenFlag(bool) override {}
    void changeResolution(bool) override {}
    void loadSplash(std::string_view) override {}
    void drawSplash() override {}
};

} // namespace testsupport
