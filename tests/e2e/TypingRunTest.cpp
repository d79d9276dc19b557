// A name typed fast on the new-player screen of a first start keeps every letter, in the order
// typed: each key goes down and comes up again within one frame, so no keyboard poll of the
// program ever finds it down, at a person's pace (80 ms a key) and with the whole name between two
// frames. The capital comes with Left Shift held around its key, as a keyboard sends it.
#include "core/Engine.h"
#include "core/Profil.h"
#include "e2e/PersonPacedPlayer.h"
#include "e2e/SampleRun.h"
#include "frontend/MainMenu.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/input/KeyCodes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace key = platform::input::key;
using e2e::gameSeconds;

class FastTypist final : public FrontEnd {
public:
    void update() override {
        menu.update();
        const Profil* pending = menu.getNewProfile();
        if (gameSeconds() > 60.0 || (!pending && started)) {
            Engine::getInstance()->setRunning(false);
            return;
        }
        if (!pending || menu.getCurrentWindow() != 1)
            return;
        if (!started) {
            started = true;
            nextKey = gameSeconds() + 0.5;
        }
        // Every key of this turn goes down and up before the frame ends.
        while (typed < letters.size() && gameSeconds() >= nextKey) {
            typeOne(letters[typed], typed == 0);
            ++typed;
            if (gap > 0.0) {
                nextKey += gap;
                break;
            }
        }
        if (typed == letters.size() && doneAt < 0.0)
            doneAt = gameSeconds();
        // What the name field shows once the typing is some time over.
        if (doneAt >= 0.0 && gameSeconds() >= doneAt + 1.0) {
            shown = pending->name;
            Engine::getInstance()->setRunning(false);
        }
    }
    void render() override { menu.render(); }
    void buildMenu(int w) override { menu.buildMenu(w); }

    static inline double gap = 0.0; // seconds between two keys; 0: all between two frames
    static inline std::string shown;

private:
    static void typeOne(std::uint8_t code, bool shift) {
        auto& h = platform::headless::headlessWindow();
        if (shift)
            h.setKeyDown(key::LeftShift, true);
        h.setKeyDown(code, true);
        h.setKeyDown(code, false);
        if (shift)
            h.setKeyDown(key::LeftShift, false);
    }

    // T e s t e r
    const std::vector<std::uint8_t> letters = {key::T, key::E, key::S, key::T, key::E, key::R};
    MainMenu menu;
    bool started = false;
    std::size_t typed = 0;
    double nextKey = 0.0;
    double doneAt = -1.0;
};

TEST(TypingRun, KeysPressedAndReleasedWithinOneFrameAllReachTheNameInOrder) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    struct Case {
        const char* name;
        double gap;
    };
    const Case cases[] = {
        {"80 ms a key", 0.08},
        {"the whole name between two frames", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::SampleRun run;
        FastTypist::gap = c.gap;
        FastTypist::shown = "(the typing never ended)";
        ASSERT_EQ(e2e::SampleRun::run<FastTypist>(), 0);
        EXPECT_EQ(FastTypist::shown, "Tester");
    }
}

} // namespace
