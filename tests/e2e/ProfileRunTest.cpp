// The whole program on the headless backend, run twice with the sample data: in the first run the
// player creates a profile (with a saved game) and closes the window; the second run finds it in
// the profile file of the settings folder, saved game included.
#include "core/Engine.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/SampleRun.h"
#include "frontend/MainMenu.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/window/WindowSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace win = platform::window;

// The menu beside a player who makes a profile in code: the profile manager is read when the
// menu starts, and the profile file is written when the menu closes.
class ProfileFrontEnd final : public FrontEnd {
public:
    ProfileFrontEnd() {
        ProfilManager* profiles = ProfilManager::getInstance();
        foundAtStart = profiles->getProfilCount();
        if (foundAtStart > 0) {
            Profil* first = profiles->getProfil(0);
            foundName = first->name;
            foundMoney = first->guthaben;
            if (std::unique_ptr<Node> game = profiles->loadSavegame(0))
                foundSavegame = game->getName();
        } else {
            auto profil = std::make_unique<Profil>();
            profil->name = "Ramses";
            profil->guthaben = 120;
            profil->savegame = std::make_unique<Node>("SAVEGAME");
            profiles->addProfil(std::move(profil), true);
        }
    }
    ~ProfileFrontEnd() override { ProfilManager::getInstance()->save(); }
    void update() override { screen.update(); }
    void render() override {
        screen.render();
        if (++frames == 3)
            platform::headless::headlessWindow().injectMessage(Engine::getInstance()->getMainWindow(),
                                                               win::msg::Destroy, 0, 0);
    }
    void buildMenu(int w) override { screen.buildMenu(w); }

    static inline int frames = 0;
    static inline int foundAtStart = -1;
    static inline std::string foundName;
    static inline int foundMoney = -1;
    static inline std::string foundSavegame;

private:
    MainMenu screen;
};

int runOnce() {
    ProfileFrontEnd::frames = 0;
    return e2e::SampleRun::run<ProfileFrontEnd>();
}

TEST(ProfileRun, AProfileCreatedInOneRunIsFoundInTheNext) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;

    ASSERT_EQ(runOnce(), 0);
    EXPECT_EQ(ProfileFrontEnd::foundAtStart, 0);
    EXPECT_TRUE(fs::exists(run.appData.file("Dunewick/profil.prf"))) << "written as the writer spells it";

    ASSERT_EQ(runOnce(), 0);
    EXPECT_EQ(ProfileFrontEnd::foundAtStart, 1) << "read back as Profil.prf from the same file";
    EXPECT_EQ(ProfileFrontEnd::foundName, "Ramses");
    EXPECT_EQ(ProfileFrontEnd::foundMoney, 120);
    EXPECT_EQ(ProfileFrontEnd::foundSavegame, "SAVEGAME");
}

} // namespace
