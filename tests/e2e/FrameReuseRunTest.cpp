// Frames the device keeps or redraws in part are the frames it would draw in full: the game
// screen is played twice in the same way, once with the reuse of unchanged drawing and once
// without (platform::gpu::setFrameReuse), and every frame shown is compared pixel for pixel. The
// way covers what the reuse must get right: the selection map standing still, the level start
// window opening over it, the running level with its small changes, and the pause menu with the
// menu blur fading in (a post effect whose fade moves) and then standing. The frames compared are
// what the headless backend gives for each present, also for the still frames that are not sent to
// the window again, and the pictures the screenshot key writes over the standing pause menu. The
// levels a player brings to life are compared the same way: the pointer resting on a field and
// then moving over it while papyrus grows, the won and the lost windows over growing crops, and a
// busy level (the mill pressing, a jackal, the pointer on a field), and the lost window over the
// floating texts of the sowing, faded out and drawn on.
#include "core/Application.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/LevelFarmer.h"
#include "e2e/LivingLevelPlayer.h"
#include "e2e/SampleRun.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "gfx/FontManager.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/base/CRuntime.h"
#include "platform/gpu/Device.h"
#include "platform/input/KeyCodes.h"
#include "support/TestSupport.h"
#include "world/LevelItem.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kLevelName = "Tutorial Part 1";

/// A frame shown, compressed (the same pixels give the same bytes and other pixels others), with
/// what the player was looking at.
struct Shot {
    std::string what;
    std::vector<unsigned char> bytes;
    int width = 0;
    int height = 0;
};

std::vector<unsigned char> compressed(const std::vector<std::uint32_t>& px) {
    uLongf size = compressBound(uLong(px.size() * 4));
    std::vector<unsigned char> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(px.data()), uLong(px.size() * 4), 1);
    out.resize(size);
    return out;
}

std::vector<std::uint32_t> expanded(const Shot& s) {
    std::vector<std::uint32_t> px(std::size_t(s.width) * std::size_t(s.height));
    uLongf size = uLongf(px.size() * 4);
    uncompress(reinterpret_cast<Bytef*>(px.data()), &size, s.bytes.data(), uLong(s.bytes.size()));
    return px;
}

/// The frame the headless backend showed last, compressed, as the player saw it.
Shot lastShown(const std::string& what) {
    const auto& shown = platform::gpu::headlessGpu().lastFrame;
    return {what, compressed(shown.pixels), shown.width, shown.height};
}

/// Adds a failure for each of the first frames of b that differ from those of a, with the first
/// pixel that differs.
void expectSameFrames(const std::vector<Shot>& a, const std::vector<Shot>& b) {
    ASSERT_EQ(a.size(), b.size());
    int unequal = 0;
    for (std::size_t i = 0; i < a.size() && unequal < 5; ++i) {
        ASSERT_EQ(a[i].width, b[i].width);
        ASSERT_EQ(a[i].height, b[i].height);
        if (a[i].bytes == b[i].bytes)
            continue;
        const auto pa = expanded(a[i]), pb = expanded(b[i]);
        std::size_t first = 0, count = 0;
        for (std::size_t k = 0; k < pa.size(); ++k)
            if (pa[k] != pb[k] && count++ == 0)
                first = k;
        if (count == 0)
            continue;
        ADD_FAILURE() << "frame " << i << " (" << a[i].what << ") differs in " << count
                      << " pixels, first at (" << first % std::size_t(a[i].width) << ", "
                      << first / std::size_t(a[i].width) << ")";
        ++unequal;
    }
}

/// The map for a while, the level's start window, the running level, the pause menu; each frame
/// shown is kept.
class WayPlayer final : public e2e::GameScreenPlayer {
public:
    WayPlayer() {
        e2e::addPlayer("Tester");
        makeGame();
    }

    void update() override {
        // What the last frame showed (the device presented it after render()).
        if (frame > 0 && !platform::gpu::headlessGpu().lastFrame.pixels.empty())
            shots.push_back(lastShown(stage));
        GameScreenPlayer::update();
    }

    static inline std::vector<Shot> shots;
    static inline std::string stage;

private:
    /// 0: not yet at the pause menu, 1: the screenshot key is down, 2: it was released.
    int pausePhase = 0;
    /// The first time the player reaches the stage it looks at the screen for that many frames:
    /// true then, and the stage is noted.
    bool arrive(const char* name, int frames) {
        if (stage == name)
            return false;
        stage = name;
        rest(frames);
        return true;
    }
    void play() override {
        if (frame > 2500) {
            stage = "gave up";
            finish();
            return;
        }
        switch (game->getState()) {
        case kStoryDialog:
            stage = "story";
            readStory();
            return;
        case kLevelSelection:
            if (arrive("map", 30))
                return;
            if (const LevelItem* item = tutorialItem(kLevelName))
                clickMarker(*item, 10);
            return;
        case kLevelPaused:
            if (game->getShownWindow() == gameWindow::kLevelStart) {
                if (arrive("level start window", 40))
                    return;
                clickElement(gameId::kLevelStartOk, 10);
                return;
            }
            if (pausePhase == 0 && arrive("pause menu", 60))
                return;
            // The screenshot key, as a player presses it, over the standing pause menu; the
            // frames after it are compared too (the back buffer held the picture, unshown).
            if (pausePhase < 2) {
                auto& h = platform::headless::headlessWindow();
                const bool press = pausePhase++ == 0;
                h.injectKey(Engine::getInstance()->getMainWindow(), platform::input::key::F7, press);
                stage = press ? "screenshot" : "after the screenshot";
                rest(press ? 2 : 20);
                return;
            }
            stage = "done";
            finish();
            return;
        case kLevelRunning:
            if (arrive("running level", 40))
                return;
            clickElement(gameId::kPauseButton, 10);
            return;
        default:
            return;
        }
    }
};

struct Played {
    std::vector<Shot> shots;
    platform::gpu::FrameReuseCounts counts;
    /// Presents that kept the frame the window showed, and the frames sent to the window.
    int kept = 0;
    int sent = 0;
    /// The file the screenshot key wrote (empty: none was written).
    std::string screenshot;
    std::string end;
};

Played play(bool reuse) {
    e2e::SampleRun run;
    const bool was = platform::gpu::setFrameReuse(reuse);
    platform::crtSrand(1);
    WayPlayer::shots.clear();
    WayPlayer::stage.clear();
    const platform::gpu::FrameReuseCounts before = platform::gpu::frameReuseCounts();
    runApplication(e2e::SampleRun::factories([] { return std::make_unique<WayPlayer>(); }));
    const platform::gpu::FrameReuseCounts after = platform::gpu::frameReuseCounts();
    const int kept = platform::gpu::headlessGpu().keptPresents;
    const int sent = platform::headless::headlessWindow().presentCount();
    platform::gpu::setFrameReuse(was);
    Played p;
    p.shots = std::move(WayPlayer::shots);
    p.end = WayPlayer::stage;
    p.counts.drawn = after.drawn - before.drawn;
    p.counts.partial = after.partial - before.partial;
    p.counts.reused = after.reused - before.reused;
    p.kept = kept;
    p.sent = sent;
    for (const auto& f : std::filesystem::directory_iterator(std::filesystem::current_path()))
        if (f.path().filename().string().rfind("Dunewick_Screen_", 0) == 0)
            p.screenshot = testsupport::readFile(f.path().string());
    return p;
}

TEST(FrameReuseRunTest, FramesKeptOrRedrawnInPartAreTheFramesDrawnInFull) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    const Played full = play(false);
    const Played reused = play(true);
    ASSERT_EQ(full.end, "done");
    ASSERT_EQ(reused.end, "done");
    EXPECT_EQ(full.counts.reused + full.counts.partial, 0u);
    // The reuse was at work: frames kept whole, and frames redrawn in part.
    EXPECT_GT(reused.counts.reused, 0u);
    EXPECT_GT(reused.counts.partial, 0u);
    // Still frames were not sent to the window again, and the frames compared below are what the
    // headless backend gives for them all the same.
    EXPECT_EQ(full.kept, 0);
    EXPECT_GT(reused.kept, 0);
    EXPECT_LT(reused.sent, full.sent);
    ASSERT_FALSE(full.screenshot.empty()) << "the screenshot key wrote no picture";
    EXPECT_TRUE(full.screenshot == reused.screenshot) << "the screenshots differ";
    ASSERT_EQ(full.shots.size(), reused.shots.size());
    for (const char* stage :
         {"map", "level start window", "running level", "pause menu", "screenshot", "after the screenshot"})
        EXPECT_TRUE(std::any_of(full.shots.begin(), full.shots.end(), [&](const Shot& s) {
            return s.what == stage;
        })) << stage;
    expectSameFrames(full.shots, reused.shots);
    std::printf("%zu frames compared; with the reuse %llu drawn (%llu of them in part), %llu kept, %d of "
                "%d presents sent to the window\n",
                full.shots.size(), (unsigned long long)reused.counts.drawn,
                (unsigned long long)reused.counts.partial, (unsigned long long)reused.counts.reused,
                reused.sent, reused.sent + reused.kept);
}

/// Brings a level to life and looks at it for look frames (kLook unless set), each frame shown kept
/// from then on; on
/// a field it rests on it for a while and then moves across it.
class LivingWayPlayer final : public e2e::LivingLevelPlayer {
public:
    using LivingLevelPlayer::LivingLevelPlayer;
    static constexpr int kLook = 60;
    static inline int look = kLook;

    void update() override {
        if (looked > 0)
            shots.push_back(lastShown(looked < look / 2 ? "resting" : "moving"));
        GameScreenPlayer::update();
    }

    static inline std::vector<Shot> shots;
    static inline bool cameAbout = false;

private:
    int looked = 0;
    void play() override {
        if (frame > 8000) {
            finish();
            return;
        }
        if (looked == 0) {
            if (bringAbout()) {
                looked = 1;
                cameAbout = true;
            }
            return;
        }
        if (++looked > look) {
            finish();
            return;
        }
        if (way == e2e::Living::OnField && looked > look / 2) {
            const platform::Vec2 p = onField(*world());
            e2e::ScriptedHands::moveTo(int(p.x) - 40 + 3 * (looked - look / 2), int(p.y) + (looked % 3));
        }
    }
};

struct LivingCase {
    const char* name;
    e2e::Living way;
};

class FrameReuseLivingTest : public ::testing::TestWithParam<LivingCase> {};

/// A living level played one way, with the reuse or without, and what reached the window.
struct LivingPlayed {
    std::vector<Shot> shots;
    platform::gpu::FrameReuseCounts counts;
    bool cameAbout = false;
    /// Frames sent to the window, those of them sent as their changed rectangles alone, the
    /// frame pixels sent, and where the last frame landed in the window.
    int sent = 0;
    int sentInPart = 0;
    std::uint64_t pixelsSent = 0;
    platform::Rect shownAt;
};

/// shownWidth x shownHeight: the client size the window system shows the window at (0: the
/// window's own), the frame scaled into it.
LivingPlayed playLiving(e2e::Living way, bool reuse, int shownWidth = 0, int shownHeight = 0) {
    e2e::SampleRun run;
    auto& window = platform::headless::headlessWindow();
    if (shownWidth > 0)
        window.setShownClientSize(shownWidth, shownHeight);
    const bool was = platform::gpu::setFrameReuse(reuse);
    platform::crtSrand(1);
    LivingWayPlayer::shots.clear();
    LivingWayPlayer::cameAbout = false;
    const platform::gpu::FrameReuseCounts before = platform::gpu::frameReuseCounts();
    runApplication(e2e::SampleRun::factories([way] { return std::make_unique<LivingWayPlayer>(way); }));
    const platform::gpu::FrameReuseCounts after = platform::gpu::frameReuseCounts();
    platform::gpu::setFrameReuse(was);
    LivingPlayed p;
    p.cameAbout = LivingWayPlayer::cameAbout;
    p.shots = std::move(LivingWayPlayer::shots);
    p.counts = {after.drawn - before.drawn, after.partial - before.partial, after.reused - before.reused,
                after.pixels - before.pixels};
    p.sent = window.presentCount();
    p.sentInPart = window.presentsInPart();
    p.pixelsSent = window.framePixelsSent();
    p.shownAt = window.presentedRect();
    return p;
}

TEST_P(FrameReuseLivingTest, FramesKeptOrRedrawnInPartAreTheFramesDrawnInFull) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    const LivingPlayed full = playLiving(GetParam().way, false);
    ASSERT_TRUE(full.cameAbout) << "the level did not come to life";
    const LivingPlayed reused = playLiving(GetParam().way, true);
    ASSERT_TRUE(reused.cameAbout) << "the level did not come to life";
    ASSERT_GE(full.shots.size(), std::size_t(LivingWayPlayer::kLook));
    // The reuse was at work, and kept or drew in part the frames it should.
    EXPECT_GT(reused.counts.reused + reused.counts.partial, 0u);
    expectSameFrames(full.shots, reused.shots);
}

TEST(FrameReuseRunTest, AScaledWindowIsSentTheChangedRectanglesOfTheSameFrames) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    // The window system shows the window larger than the frames (a window manager's maximised
    // window): every frame is scaled into it, and one redrawn in part is sent on in part.
    constexpr int kShownWidth = 1600, kShownHeight = 1000;
    const LivingPlayed full = playLiving(e2e::Living::OnField, false, kShownWidth, kShownHeight);
    const LivingPlayed reused = playLiving(e2e::Living::OnField, true, kShownWidth, kShownHeight);
    ASSERT_TRUE(full.cameAbout && reused.cameAbout) << "the level did not come to life";
    ASSERT_GE(full.shots.size(), std::size_t(LivingWayPlayer::kLook));
    EXPECT_NE(reused.shownAt, (platform::Rect{0, 0, full.shots.back().width, full.shots.back().height}))
        << "the frames were not scaled";
    EXPECT_EQ(full.sentInPart, 0);
    EXPECT_GT(reused.counts.partial, 0u);
    EXPECT_GT(reused.sentInPart, 0) << "no frame redrawn in part was sent in part to the scaled window";
    EXPECT_LT(reused.pixelsSent, full.pixelsSent / 2);
    expectSameFrames(full.shots, reused.shots);
}

// Under the lost window the level stands still, and the floating texts of the sowing, faded out,
// go on being drawn every frame: their halos of alpha 0 are no longer laid out copy by copy. The
// frames are those drawn in full, frame by frame, with the faded halos drawn the short way in both.
TEST(FrameReuseRunTest, FadedFloatingTextsUnderTheLostWindowAreTheFramesDrawnInFull) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    const std::uint64_t unseen0 = FontManager::unseenHalosDrawn();
    const LivingPlayed full = playLiving(e2e::Living::Lost, false);
    const std::uint64_t unseen1 = FontManager::unseenHalosDrawn();
    const LivingPlayed reused = playLiving(e2e::Living::Lost, true);
    ASSERT_TRUE(full.cameAbout && reused.cameAbout) << "the level did not come to life";
    ASSERT_GE(full.shots.size(), std::size_t(LivingWayPlayer::kLook));
    EXPECT_GT(unseen1 - unseen0, std::uint64_t(LivingWayPlayer::kLook)) << "no faded halo was drawn";
    EXPECT_EQ(FontManager::unseenHalosDrawn() - unseen1, unseen1 - unseen0);
    EXPECT_GT(reused.counts.reused, 0u);
    expectSameFrames(full.shots, reused.shots);
}

TEST(FrameReuseRunTest, SwayingPalmsAreDrawnAgainAlongTheirTexelsThatShow) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    // The palms of the crops level sway now and then (turned pictures, mostly transparent around
    // the trunk): a frame draws them again only along the strips of their rows that show, fewer
    // pixels than their boxes, and every frame is the frame drawn in full. The player looks long
    // enough for them to sway.
    LivingWayPlayer::look = 4 * LivingWayPlayer::kLook;
    const LivingPlayed full = playLiving(e2e::Living::OnSand, false);
    const bool was = platform::gpu::setSpriteShapes(false);
    const LivingPlayed boxes = playLiving(e2e::Living::OnSand, true);
    platform::gpu::setSpriteShapes(was);
    const LivingPlayed shapes = playLiving(e2e::Living::OnSand, true);
    LivingWayPlayer::look = LivingWayPlayer::kLook;
    ASSERT_TRUE(full.cameAbout && boxes.cameAbout && shapes.cameAbout) << "the level did not come to life";
    ASSERT_GE(full.shots.size(), std::size_t(LivingWayPlayer::kLook));
    EXPECT_GT(shapes.counts.partial, 0u);
    EXPECT_EQ(shapes.counts.drawn, boxes.counts.drawn);
    EXPECT_LT(shapes.counts.pixels, boxes.counts.pixels) << "pixels drawn again by the palms' shapes";
    expectSameFrames(full.shots, boxes.shots);
    expectSameFrames(full.shots, shapes.shots);
    std::printf("pixels drawn: %llu by the boxes, %llu by the shapes\n",
                (unsigned long long)boxes.counts.pixels, (unsigned long long)shapes.counts.pixels);
}

INSTANTIATE_TEST_SUITE_P(Ways, FrameReuseLivingTest,
                         ::testing::Values(LivingCase{"PointerOnAField", e2e::Living::OnField},
                                           LivingCase{"WonOverGrowingCrops", e2e::Living::Won},
                                           LivingCase{"LostOverGrowingCrops", e2e::Living::Lost},
                                           LivingCase{"BusyLevel", e2e::Living::Busy}),
                         [](const ::testing::TestParamInfo<LivingCase>& i) {
                             return std::string(i.param.name);
                         });

} // namespace
