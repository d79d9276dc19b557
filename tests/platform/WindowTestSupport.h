#pragma once
// A headless window system with one registered class whose procedure records every message and
// hands it to the default handling; shared by the window and keyboard tests.
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/window/WindowSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace windowtest {

using namespace platform::window;

class HeadlessWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::selectBackend(platform::Backend::Headless);
        resetWindowSystem();
        WindowClass c;
        c.name = "TESTCLASS";
        c.style = classStyle::DoubleClicks;
        c.procedure = [this](WindowHandle w, std::uint32_t m, std::uintptr_t wp,
                             std::intptr_t lp) -> std::intptr_t {
            seen.push_back(Message{w, m, wp, lp, 0});
            if (onMessage) {
                std::intptr_t r = 0;
                if (onMessage(w, m, r))
                    return r;
            }
            return ws().defaultProcedure(w, m, wp, lp);
        };
        ASSERT_TRUE(ws().registerClass(c));
    }
    void TearDown() override { resetWindowSystem(); }

    static WindowSystem& ws() { return windowSystem(); }
    static platform::headless::HeadlessWindowBackend& headless() {
        return platform::headless::headlessWindow();
    }

    /// A window as the game makes it: hidden, then given its place and shown.
    WindowHandle makeShownWindow(std::uint32_t s = style::OverlappedWindow) {
        WindowHandle w = ws().createWindow("TESTCLASS", "Test", s, 0, 0, 1040, 807);
        EXPECT_NE(w, NoWindow);
        ws().setPlacement(w, 10, 10, 1040, 807, placement::Show);
        return w;
    }

    /// Message numbers the procedure has seen, in order.
    std::vector<std::uint32_t> seenNumbers() const {
        std::vector<std::uint32_t> out;
        for (const Message& m : seen)
            out.push_back(m.message);
        return out;
    }

    std::vector<Message> seen;
    /// Optional hook: return true to answer the message with r instead of the default handling.
    std::function<bool(WindowHandle, std::uint32_t, std::intptr_t& r)> onMessage;
};

} // namespace windowtest
