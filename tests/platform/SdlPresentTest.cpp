// Choosing how the SDL backend presents: the override's values and the software renderer names.
#include "platform/backend/sdl/SdlPresent.h"

#include <gtest/gtest.h>

namespace {

using platform::sdl::PresentPath;

TEST(SdlPresent, OverrideNamesAPathOrLeavesTheChoiceToTheMachine) {
    struct Case {
        const char* value;
        std::optional<PresentPath> want;
    } cases[] = {
        {"surface", PresentPath::Surface},
        {"TEXTURE", PresentPath::Texture},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"gpu", std::nullopt},
        {"surface ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::sdl::presentPathOverride(c.value), c.want) << (c.value ? c.value : "(unset)");
}

TEST(SdlPresent, SoftwareOpenGlRasterisersAreRecognisedByTheirNames) {
    struct Case {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"Example GPU 3000 (0x1234)", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::sdl::isSoftwareGlRenderer(c.renderer), c.software)
            << (c.renderer ? c.renderer : "");
}

} // namespace
