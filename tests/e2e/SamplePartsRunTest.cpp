// The texture parts that the engine's shared screens ask for by part list, search path and name
// are all found in the sample data (a part is only found when the part list names its sheet's
// folder as the request spells it).
#include "core/Engine.h"
#include "e2e/SampleRun.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "ui/TutorialManager.h"

#include <gtest/gtest.h>

namespace {

class PartsFrontEnd final : public FrontEnd {
public:
    PartsFrontEnd() {
        auto* globals = myGlobals();
        for (Textur* part : globals->frameParts2)
            framePartsFound += part != nullptr;
        for (Textur* part : globals->frameParts3)
            framePartsFound += part != nullptr;
        TutorialManager overlay;
        arrow = overlay.getArrow() != nullptr;
        black = overlay.getBlack() != nullptr;
        avatar = overlay.getAvatar() != nullptr;
        platform::headless::headlessWindow().injectMessage(Engine::getInstance()->getMainWindow(),
                                                           platform::window::msg::Destroy, 0, 0);
    }
    void update() override {}
    void render() override {}
    void buildMenu(int) override {}

    static inline int framePartsFound = 0;
    static inline bool arrow = false, black = false, avatar = false;
};

TEST(SampleParts, TheOverlayAndTheFramesFindTheirParts) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    for (e2e::Data data : {e2e::Data::Archive, e2e::Data::LooseFiles}) {
        e2e::SampleRun run(data);
        PartsFrontEnd::framePartsFound = 0;
        ASSERT_EQ(e2e::SampleRun::run<PartsFrontEnd>(), 0);
        EXPECT_EQ(PartsFrontEnd::framePartsFound, 18);
        EXPECT_TRUE(PartsFrontEnd::arrow);
        EXPECT_TRUE(PartsFrontEnd::black);
        EXPECT_TRUE(PartsFrontEnd::avatar);
    }
}

} // namespace
