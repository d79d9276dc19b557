// The whole program on the headless backend with the sample data, as loose files and from the
// archive: the splash, then the front end, and after the window is destroyed a clean exit
// with the settings and the logs written.
#include "core/Application.h"
#include "core/DataBounds.h"
#include "core/Engine.h"
#include "core/SingleInstances.h"
#include "e2e/SampleRun.h"
#include "frontend/MainMenu.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/base/Bytes.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Image.h"
#include "platform/window/WindowSystem.h"
#include "support/ByteImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
namespace win = platform::window;
using platform::gpu::PresentedFrame;

// The front end, watched: it remembers the last splash frame (shown before it existed) and its
// own frames, and closes the window after a few.
class WatchedMenu final : public FrontEnd {
public:
    void update() override { screen.update(); }
    void render() override {
        screen.render();
        own = platform::gpu::headlessGpu().lastFrame;
        if (++frames == 3)
            platform::headless::headlessWindow().injectMessage(Engine::getInstance()->getMainWindow(),
                                                               win::msg::Destroy, 0, 0);
    }
    void buildMenu(int w) override { screen.buildMenu(w); }

    static inline PresentedFrame splash;
    static inline PresentedFrame own;
    static inline int frames = 0;

private:
    // Taken before the menu is made: its loading screen presents frames of its own.
    static bool takeSplash() {
        splash = platform::gpu::headlessGpu().lastFrame;
        return true;
    }
    bool splashTaken = takeSplash();
    MainMenu screen;
};

bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16, 24})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

struct RunCase {
    const char* name;
    bool archive;
};

class ShellRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ShellRunTest, SplashThenMenuThenCleanExit) {
    const fs::path data = DW_DATA_DIR;
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run(GetParam().archive ? e2e::Data::Archive : e2e::Data::LooseFiles);
    WatchedMenu::frames = 0;

    const int code = e2e::SampleRun::run<WatchedMenu>();

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(singleInstances::names().empty());
    EXPECT_EQ(WatchedMenu::frames, 3);
    const auto& titles = platform::headless::headlessWindow().titles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Dunewick  1024 x 768"), titles.end());

    // The splash shows the picture over the whole back buffer; the front end its own backdrop.
    platform::gpu::DecodedImage picture;
    ASSERT_TRUE(platform::gpu::decodeImageFile((data / "Menu" / "splash_1024x768.jpg").string(), picture));
    const PresentedFrame& splash = WatchedMenu::splash;
    ASSERT_EQ(splash.width, 1024);
    ASSERT_EQ(splash.height, 768);
    for (auto [x, y] : {std::pair{5, 5}, std::pair{512, 384}, std::pair{1000, 700}})
        EXPECT_TRUE(near(splash.at(x, y), picture.pixels[std::size_t(y) * 1024 + std::size_t(x)]))
            << x << "," << y << std::hex << " " << splash.at(x, y);
    const PresentedFrame& own = WatchedMenu::own;
    ASSERT_EQ(own.width, 1024);
    for (auto [x, y] : {std::pair{5, 5}, std::pair{1018, 762}}) {
        // The first-start tutorial fading in over the menu blends into the alpha channel too; what
        // the player sees are the colours.
        EXPECT_NE(own.at(x, y) & 0xFFFFFFu, 0u) << x << "," << y << ": the backdrop covers the corners";
        EXPECT_FALSE(near(own.at(x, y), splash.at(x, y))) << x << "," << y << ": not the splash any more";
    }

    const std::string config = testsupport::readFile(run.appData.file("Dunewick/config.cfg"));
    EXPECT_NE(config.find("\t\t<Resolution> \"1024\" \"768\" </Resolution>\r\n"), std::string::npos);
    EXPECT_NE(config.find("\t\t<Fullscreen> \"0\" </Fullscreen>\r\n"), std::string::npos);
    EXPECT_NE(config.find("\t\t<INTRO> \"0\" </INTRO>\r\n"), std::string::npos);
    const std::size_t display = config.find("<Display>"), sound = config.find("<Sound>"),
                      musik = config.find("<Musik>"), anwendung = config.find("<ANWENDUNG>");
    EXPECT_LT(display, sound);
    EXPECT_LT(sound, musik);
    EXPECT_LT(musik, anwendung);
    EXPECT_NE(anwendung, std::string::npos);

    const std::string d3dLog = testsupport::readFile(run.work.file("Logs/D3D_Log.txt"));
    EXPECT_NE(d3dLog.find("D3D::loadTexture   Textur geladen:  menu\\splash_1024x768.jpg"),
              std::string::npos);
    EXPECT_NE(d3dLog.find("D3D::~D3D   D3D Device freigegeben!"), std::string::npos);
    const std::string texLog = testsupport::readFile(run.work.file("Logs/Textures_Log.txt"));
    EXPECT_NE(texLog.find("create Texturpart succeeded:misc.prt"), std::string::npos);
    EXPECT_EQ(texLog.find("fehlgeschlagen"), std::string::npos);
    const std::string mainLog = testsupport::readFile(run.work.file("Logs/Logger_Log.txt"));
    const std::string lastLine = "Log::~Log   Log geschlossen!Logs/Logger_Log.txt\r\n";
    ASSERT_GE(mainLog.size(), lastLine.size());
    EXPECT_EQ(mainLog.substr(mainLog.size() - lastLine.size()), lastLine);
}

// The first member of that name in an archive image: the place of its table entry, 0 when none.
std::size_t archiveEntry(const std::string& image, std::string_view name) {
    const std::uint32_t count = platform::readLe32(reinterpret_cast<const std::uint8_t*>(image.data() + 4));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 8 + std::size_t(i) * 268;
        const std::string field(image.c_str() + at + 8);
        if (field.size() == name.size() &&
            std::equal(field.begin(), field.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return at;
    }
    return 0;
}

// Data made for the game may hold files far larger than the sample's: a level list of 800 KB (the
// sample's padded with line ends) starts the game like the sample's, loose and from the archive.
TEST_P(ShellRunTest, ALevelListManyTimesTheSamplesStartsTheGame) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run(GetParam().archive ? e2e::Data::Archive : e2e::Data::LooseFiles);
    const fs::path data = DW_DATA_DIR;
    std::string levels = testsupport::readFile((data / "Game" / "Levels.cfg").string());
    ASSERT_FALSE(levels.empty());
    levels += std::string(800 * 1024 - levels.size(), '\n');
    if (!GetParam().archive) {
        testsupport::writeFile(run.work.file("Game/Levels.cfg"), levels);
    } else {
        // The member's data moves to the end of the archive, grown; its entry points there.
        std::string image = testsupport::readFile(run.work.file("Dunewick.gob"));
        const std::size_t entry = archiveEntry(image, "Game\\Levels.cfg");
        ASSERT_NE(entry, 0u);
        image.replace(entry, 8,
                      testsupport::le32(std::uint32_t(image.size())) +
                          testsupport::le32(std::uint32_t(levels.size())));
        testsupport::writeFile(run.work.file("Dunewick.gob"), image + levels);
    }
    WatchedMenu::frames = 0;

    const int code = e2e::SampleRun::run<WatchedMenu>();

    EXPECT_EQ(code, 0);
    EXPECT_EQ(WatchedMenu::frames, 3) << "the menu came up";
    EXPECT_TRUE(platform::headless::headlessWindow().messageBoxes().empty());
    EXPECT_EQ(testsupport::readFile(run.work.file("Logs/Logger_Log.txt")).find("is not used"),
              std::string::npos);
}

// Something that is no regular file where the archive would be, every loose file beside it: the
// game starts on the loose files, and its log says what lies in the archive's place.
TEST(ShellDataRunTest, AFifoInTheArchivesPlaceIsNamedAndTheLooseFilesAreRead) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run(e2e::Data::LooseFiles);
    ASSERT_EQ(::mkfifo(run.work.file("Dunewick.gob").c_str(), 0600), 0);
    WatchedMenu::frames = 0;

    const int code = e2e::SampleRun::run<WatchedMenu>();

    EXPECT_EQ(code, 0);
    EXPECT_EQ(WatchedMenu::frames, 3) << "the menu came up";
    const std::string log = testsupport::readFile(run.work.file("Logs/Logger_Log.txt"));
    EXPECT_NE(log.find("Dunewick.gob cannot be used: it is not a regular file; loose files are read instead"),
              std::string::npos)
        << log;
}

// A player's profile with a level to resume.
const std::string kSavedProfile = "<>\r\n \t</>\r\n<PROFILE>\r\n\t<PROFIL>\r\n\t\t<NAME> \"Alt\" </NAME>\r\n"
                                  "\t\t<SAVEGAME>\r\n\t\t\t<ACTIVE_LEVEL>\r\n\t\t\t\t<NAME> \"Level 1\" "
                                  "</NAME>\r\n\t\t\t</ACTIVE_LEVEL>\r\n\t\t</SAVEGAME>\r\n\t</PROFIL>\r\n"
                                  "\t<LASTACTIVE> \"0\" </LASTACTIVE>\r\n</PROFILE>";

// Data the game cannot start on: it says which file is missing or broken (on the terminal, in
// the log and in a box), exits with 1, writes no settings and keeps the profiles as they are.
TEST(ShellDataRunTest, MissingOrBrokenDataFailsTheStartNamingTheFileAndWritesNothing) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    auto cut = [](const char* name, double part) {
        return [=](const fs::path& work) {
            const std::string bytes = testsupport::readFile((work / name).string());
            testsupport::writeFile((work / name).string(),
                                   bytes.substr(0, std::size_t(double(bytes.size()) * part)));
        };
    };
    // A first start that wrongly went on would play the intro before its menu: the cases whose
    // data would let it go on have none, so that such a start ends after a few frames.
    auto cutTo = [](const char* name, std::size_t size) {
        return [=](const fs::path& work) {
            testsupport::writeFile((work / name).string(),
                                   testsupport::readFile((work / name).string()).substr(0, size));
            fs::remove(work / "intro.wmv");
        };
    };
    auto cutInHalf = [](const char* name) {
        return [=](const fs::path& work) {
            const std::string bytes = testsupport::readFile((work / name).string());
            testsupport::writeFile((work / name).string(), bytes.substr(0, bytes.size() / 2));
            fs::remove(work / "intro.wmv");
        };
    };
    auto remove = [](const char* name) { return [=](const fs::path& work) { fs::remove(work / name); }; };
    const struct {
        const char* name;
        e2e::Data data;
        std::function<void(const fs::path&)> damage;
        const char* named;
    } cases[] = {
        {"an empty working folder", e2e::Data::LooseFiles,
         [](const fs::path& work) {
             for (const auto& e : fs::directory_iterator(work))
                 if (e.path().filename() != "Logs")
                     fs::remove_all(e.path());
         },
         "Fonts\\fonts.fnt is missing (no Dunewick.gob"},
        {"a tiny archive", e2e::Data::Archive,
         [](const fs::path& work) { testsupport::writeFile((work / "Dunewick.gob").string(), "GOB"); },
         "Dunewick.gob is damaged"},
        {"an archive cut in half", e2e::Data::Archive, cut("Dunewick.gob", 0.5), "Dunewick.gob is damaged"},
        {"no language file", e2e::Data::LooseFiles, remove("Menu/sprache.lng"),
         "Menu//sprache.lng is missing"},
        {"a broken language file", e2e::Data::LooseFiles,
         [](const fs::path& work) { testsupport::writeFile((work / "Menu/sprache.lng").string(), "<>"); },
         "Menu//sprache.lng is broken"},
        {"no part-list picture", e2e::Data::LooseFiles, remove("Game/game_hud.png"),
         "the picture game_hud.png of the part list game\\game.prt is missing"},
        {"no game configuration", e2e::Data::LooseFiles, remove("Game/Game.cfg"),
         "Game\\Game.cfg is missing"},
        // A file that is there but refused is named as what it is, never as missing.
        {"a level list larger than any file the game reads", e2e::Data::LooseFiles,
         [](const fs::path& work) {
             fs::resize_file(work / "Game/Levels.cfg", databounds::kLargestFileBytes + 1);
         },
         "Game\\Levels.cfg cannot be used: it is larger than 268435456 bytes"},
        {"a level list that is no regular file", e2e::Data::LooseFiles,
         [](const fs::path& work) {
             fs::remove(work / "Game/Levels.cfg");
             ::mkfifo((work / "Game/Levels.cfg").c_str(), 0600);
         },
         "Game\\Levels.cfg cannot be used: it is not a regular file"},
        // Only what is always loose, and a FIFO where the archive would be: the archive is named
        // as what it is, not as missing.
        {"a FIFO in the archive's place", e2e::Data::LooseFiles,
         [](const fs::path& work) {
             for (const auto& e : fs::directory_iterator(work))
                 if (e.path().filename() != "Logs" && e.path().filename() != "intro.wmv" &&
                     e.path().filename() != "Musik")
                     fs::remove_all(e.path());
             ::mkfifo((work / "Dunewick.gob").c_str(), 0600);
         },
         "Fonts\\fonts.fnt is missing (Dunewick.gob cannot be used: it is not a regular file)"},
        // A count whose table cannot fit in the file, with every loose file beside it.
        {"an archive that claims 4294967295 members", e2e::Data::LooseFiles,
         [](const fs::path& work) {
             std::string image = testsupport::readFile(std::string(DW_DATA_DIR) + "/Dunewick.gob");
             image.replace(4, 4, std::string(4, '\xFF'));
             testsupport::writeFile((work / "Dunewick.gob").string(), image);
             fs::remove(work / "intro.wmv");
         },
         "Dunewick.gob is damaged: its table of 4294967295 members runs past the end of the file"},
        // A level list cut to its head (no root) or to half of it: the map would show no levels,
        // or levels without their map.
        {"a level list cut to its head", e2e::Data::LooseFiles, cutTo("Game/Levels.cfg", 10),
         "Game\\Levels.cfg is broken"},
        {"a level list cut in half", e2e::Data::LooseFiles, cutInHalf("Game/Levels.cfg"),
         "Game\\Levels.cfg is broken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::SampleRun run(c.data);
        fs::remove(run.appData.file("Dunewick/config.cfg"));
        testsupport::writeFile(run.appData.file("Dunewick/profil.prf"), kSavedProfile);
        c.damage(run.work.path());
        WatchedMenu::frames = 0; // a start that wrongly goes on closes its window after a few frames
        testing::internal::CaptureStderr();
        const int code = e2e::SampleRun::run<WatchedMenu>();
        const std::string terminal = testing::internal::GetCapturedStderr();

        EXPECT_EQ(code, 1);
        EXPECT_NE(terminal.find(c.named), std::string::npos) << terminal;
        EXPECT_FALSE(fs::exists(run.appData.file("Dunewick/config.cfg"))) << "no settings written";
        EXPECT_EQ(run.profiles(), kSavedProfile) << "the profiles are kept as they are";
        EXPECT_TRUE(singleInstances::names().empty());
        // Checked last: a case without its box still lets the cases after it run.
        const auto& boxes = platform::headless::headlessWindow().messageBoxes();
        EXPECT_EQ(boxes.size(), 1u);
        if (boxes.size() != 1)
            continue;
        EXPECT_EQ(boxes[0].caption, "Failure!");
        EXPECT_NE(boxes[0].text.find(c.named), std::string::npos) << boxes[0].text;
    }
}

INSTANTIATE_TEST_SUITE_P(Data, ShellRunTest,
                         ::testing::Values(RunCase{"LooseFiles", false}, RunCase{"Archive", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
