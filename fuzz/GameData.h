#pragma once
// What the fuzz targets that read the game's own data share: a working folder with the sample
// data as loose files (from $DW_FUZZ_DATA, else the normal build's data folder), a settings folder,
// the shell started on the headless backend with the texts, the sound service and a player, and a
// way to put one data file's bytes in place before the game's own loader reads it.
//
// Every PNG picture there is replaced by one of the same size in one colour, which decodes in a
// fraction of the time the sample's art takes; the folder is removed at exit unless DW_FUZZ_KEEP=1,
// which also keeps the game's logs (without it they are not written).
//
// What every input needs is made once per process (setUp): the shell with its device, fonts,
// texts and sound service, every picture of the folder decoded and held, the player, and one game
// screen (warmGame) that stays open, so that the pictures, sounds and part lists it holds stay
// decoded for the game screens, dialogs and levels the inputs make. Every target replaces one
// file (or one tree) with the input, runs the loader that reads it as the game does on that
// state, and throws away or rebuilds what the input made, so that one input cannot change the
// next one's run.
#include "core/Application.h"
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "game/Game.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "gfx/ResourceArchive.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/gpu/Image.h"
#include "platform/window/WindowSystem.h"
#include "support/ShellStart.h"
#include "ui/Textmanager.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

// An input of these targets allocates thousands of small blocks (a level's node trees, texts and
// sounds), and the sanitizer's record of a whole call stack for each of them took about a third
// of every run. Two frames still name the function that allocated or freed a block in a report;
// ASAN_OPTIONS=malloc_context_size=30 (which overrides this) gives whole stacks when a crashing
// input is run again. Each target is one source file, so this is defined once per program.
extern "C" const char* __asan_default_options() {
    return "malloc_context_size=2";
}

namespace fuzzdata {

namespace fs = std::filesystem;

/// The sample data folder: $DW_FUZZ_DATA, else the one `make data` builds.
inline fs::path sampleData() {
    if (const char* env = std::getenv("DW_FUZZ_DATA"); env && *env)
        return env;
    return fs::path(DW_SOURCE_DIR) / "build" / "data";
}

/// The working folder of this process (below the system's temporary folder).
inline fs::path root() {
    static const fs::path r = fs::temp_directory_path() / ("dw_fuzz_" + std::to_string(::getpid()));
    return r;
}

inline fs::path work() {
    return root() / "work";
}

/// The settings file the shell reads ($APPDATA/Dunewick/config.cfg).
inline fs::path settingsFile() {
    return root() / "app" / "Dunewick" / "config.cfg";
}

inline const std::string& sampleSettings() {
    static const std::string text =
        "<>\r\n \t</>\r\n<Config>\r\n\t<Display>\r\n\t\t<Resolution> \"1024\" "
        "\"768\" </Resolution>\r\n\t\t<Fullscreen> \"0\" </Fullscreen>\r\n\t</Display>"
        "\r\n\t<ANWENDUNG>\r\n\t\t<INTRO> \"0\" </INTRO>\r\n\t</ANWENDUNG>\r\n"
        "</Config>\r\n";
    return text;
}

inline void writeBytes(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

/// The game data file name (backslashes, as the game names it) as a path in the working folder.
inline fs::path dataFile(std::string_view gameName) {
    std::string name(gameName);
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return work() / name;
}

/// Puts the sample's bytes of a data file back (after an input replaced them).
inline void restoreFile(std::string_view gameName) {
    std::error_code ec;
    fs::copy_file(sampleData() / dataFile(gameName).lexically_relative(work()), dataFile(gameName),
                  fs::copy_options::overwrite_existing, ec);
}

inline void removeRoot() {
    std::error_code ec;
    fs::remove_all(root(), ec);
}

/// The desktop the headless display reports, and with it the display modes the device offers:
/// 800 x 600, the smallest mode the device lists, unless DW_FUZZ_SCREEN=<width>x<height> says
/// otherwise. Every screen lays itself out on the device's size and draws the same parts; a frame
/// clears, draws, copies and presents 40 % fewer pixels than at the settings' 1024 x 768.
inline void smallDesktop() {
    std::uint32_t width = 800;
    std::uint32_t height = 600;
    if (const char* env = std::getenv("DW_FUZZ_SCREEN"); env && *env) {
        unsigned w = 0;
        unsigned h = 0;
        if (std::sscanf(env, "%ux%u", &w, &h) == 2 && w > 0 && h > 0) {
            width = w;
            height = h;
        }
    }
    platform::gpu::headlessGpu().desktop.width = width;
    platform::gpu::headlessGpu().desktop.height = height;
}

/// The shell's start-up as the program makes it, up to the first screen; small: on the small
/// desktop of smallDesktop.
inline bool startShell(bool small = true) {
    platform::selectBackend(platform::Backend::Headless);
    platform::window::resetWindowSystem();
    platform::gpu::headlessGpu().restoreDefaults();
    if (small)
        smallDesktop();
    platform::manualClock().setPresentStepMillis(16);
    if (testsupport::startShellWithTexts() != S_OK)
        return false;
    Engine* hub = Engine::getInstance();
    DSound::getInstance()->initDSound();
    hub->resetTutorialOverlay();
    if (Textmanager* texts = hub->getTextmanager())
        texts->loadTexte("Menu\\sprache.lng", nullptr, -1);
    return true;
}

/// Tears down what startShell made.
inline void stopShell() {
    singleInstances::destroyAll();
    resetShellState();
    platform::window::resetWindowSystem();
    platform::gpu::headlessGpu().restoreDefaults();
}

/// Calls visit with every PNG file (by its name's ending, in any case) below the working folder.
template <class Visit> void forEachPicture(Visit&& visit) {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(work(), ec)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (entry.is_regular_file() && ext == ".png")
            visit(entry.path());
    }
}

/// The width and height a PNG file's header gives (false when the bytes are no PNG).
inline bool pngSize(const fs::path& file, std::uint32_t& width, std::uint32_t& height) {
    unsigned char head[24] = {};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return false;
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(std::begin(kSignature), std::end(kSignature), head))
        return false;
    auto big = [&](int at) {
        return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 |
               std::uint32_t(head[at + 2]) << 8 | std::uint32_t(head[at + 3]);
    };
    width = big(16);
    height = big(20);
    return width > 0 && height > 0 && width <= 4096 && height <= 4096;
}

/// Every PNG picture of the working folder replaced by a stand-in of the same size in one colour,
/// half opaque: the loaders read the same files and make the same parts from sheets of the same
/// size, so every sprite samples inside its sheet as with the sample's art (a smaller stand-in
/// is drawn magnified and clamped at its edge for most pixels, which cost half of each run), and
/// a picture of rows all alike inflates in a fraction of the time the sample's art takes.
inline void standInPictures() {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> bySize;
    forEachPicture([&](const fs::path& file) {
        // A file that is no PNG (none in the sample) gets the smallest stand-in.
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (!pngSize(file, width, height))
            width = height = 64;
        std::string& bytes = bySize[{width, height}];
        if (bytes.empty()) {
            std::vector<std::uint32_t> pixels(std::size_t(width) * height, 0x80C0A060u);
            std::vector<std::uint8_t> png;
            platform::gpu::encodePng(pixels.data(), int(width), int(height), int(width), true, png);
            bytes.assign(reinterpret_cast<const char*>(png.data()), png.size());
        }
        writeBytes(file, bytes);
    });
}

/// Every picture of the working folder decoded once onto the device and held for the whole run:
/// the picture cache answers every later load of one of them with that texture (pictures are
/// never written to, so sharing them is what the game does while two owners hold one), so the
/// loading screens, shop cards and level sheets an input makes are not decoded again for each
/// input once their last owner has let go.
inline void holdPictures() {
    static std::vector<platform::gpu::Ref<platform::gpu::Texture>> held;
    D3D* d3d = D3D::existing();
    if (!d3d)
        return;
    forEachPicture([&](const fs::path& file) {
        std::string name = file.lexically_relative(work()).string();
        for (char& c : name)
            if (c == '/')
                c = '\\';
        platform::gpu::Ref<platform::gpu::Texture> texture;
        if (d3d->loadTexture(texture, name, resourceArchive()))
            held.push_back(std::move(texture));
    });
}

/// The game screen that stays open for the whole run (made by setUp, after the player).
Game& warmGame();

/// DW_FUZZ_KEEP=1: the working folder (with the game's logs) stays after the run.
inline bool keepFolder() {
    const char* keep = std::getenv("DW_FUZZ_KEEP");
    return keep && std::string_view(keep) == "1";
}

/// Once per process: the working folder with the sample data and the settings; with shell, the
/// shell started in it and an active player who has seen the opening story and plays without the
/// tutorial. False when the sample data is missing (the target then does nothing).
inline bool setUp(bool shell = true) {
    static const bool ok = [shell] {
        const fs::path data = sampleData();
        if (!fs::exists(data / "Game" / "Levels.cfg")) {
            std::fprintf(stderr, "fuzz: no sample data in %s (make data, or set DW_FUZZ_DATA)\n",
                         data.c_str());
            return false;
        }
        removeRoot();
        std::error_code ec;
        fs::create_directories(root() / "app" / "Dunewick", ec);
        fs::copy(data, work(), fs::copy_options::recursive, ec);
        if (ec)
            return false;
        fs::remove(work() / "Dunewick.gob", ec);
        // The game's logs are written only where the folder is kept to be read (DW_FUZZ_KEEP=1):
        // without their folder the channel files stay closed and drop their lines, so no input
        // pays for lines formatted and flushed to disk one by one.
        if (keepFolder())
            fs::create_directories(work() / "Logs", ec);
        standInPictures();
        writeBytes(settingsFile(), sampleSettings());
        ::setenv("APPDATA", (root() / "app").c_str(), 1);
        // One input at a time draws small frames: the rasteriser's worker threads cost more in
        // hand-overs than they save there, and a fuzzing machine runs one target per processor.
        ::setenv("DW_RASTER_WORKERS", "1", 0);
        fs::current_path(work(), ec);
        // The game reads what its data names from its own folders only, as the program does.
        platform::setReadableFolders({".", Engine::getSettingsDir()});
        // DW_FUZZ_KEEP=1 keeps the folder (and the game's logs in it) after the run.
        if (!keepFolder())
            std::atexit(removeRoot);
        if (!shell)
            return true;
        if (!startShell())
            return false;
        holdPictures();
        Profil* player = ProfilManager::getInstance()->addProfil(std::make_unique<Profil>(), true);
        player->name = "Fuzz";
        player->guthaben = 500;
        player->addDialogDone("Dialog1");
        player->Tutorial(false);
        warmGame();
        return true;
    }();
    return ok;
}

/// For LLVMFuzzerInitialize, before setUp: the fuzzer's command line with every folder or file
/// made absolute (setUp moves the process into its working folder before the fuzzer reads them)
/// and, for a target whose inputs run on state kept from one input to the next (keepState),
/// "-detect_leaks=0" unless the line sets it. The fuzzer's own leak check runs after every input
/// that left more blocks allocated than it freed and scans the whole heap (the kept game
/// screen's included), which took half of each run once the state was kept; a leak is still
/// found by the check at the end of the run.
inline void fuzzerFlags(int* argc, char*** argv, bool keepState) {
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    args.clear();
    bool leakFlag = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (i > 0 && !arg.empty() && arg[0] != '-')
            arg = fs::absolute(arg).string();
        leakFlag = leakFlag || arg.rfind("-detect_leaks=", 0) == 0;
        args.push_back(std::move(arg));
    }
    if (keepState && !leakFlag && !args.empty())
        args.insert(args.begin() + 1, "-detect_leaks=0");
    pointers.clear();
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = int(args.size());
    *argv = pointers.data();
}

/// What LLVMFuzzerInitialize of a target that reads the game's data does: the fuzzer's flags
/// (fuzzerFlags, state kept from one input to the next), then the data, the shell and the game
/// screen made (setUp) and what the target keeps for all its inputs (prepare, when given), so
/// that what they reach before the first input is not taken for what an input reached.
inline int initialize(int* argc, char*** argv, void (*prepare)()) {
    fuzzerFlags(argc, argv, true);
    if (setUp() && prepare)
        prepare();
    return 0;
}

/// The input as text (the loaders read bytes; a NUL is a byte like any other).
inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace fuzzdata

#include "core/FrameTimer.h"
#include "gfx/Canvas.h"

namespace fuzzdata {

inline Game& warmGame() {
    // Never closed: it lives until the process ends, as the data it holds does.
    static Game* const game = std::make_unique<Game>().release();
    return *game;
}

/// Frames of 50 ms: the clock and the frame timer moved on, update() run, and draw() drawing the
/// whole frame of the device.
template <class Update, class Draw> void stepFrames(int frames, Update&& update, Draw&& draw) {
    for (int i = 0; i < frames; ++i) {
        platform::manualClock().advanceMillis(50.0);
        Engine::getInstance()->getFrameTimer()->tick();
        update();
        if (Canvas* canvas = activeCanvas()) {
            canvas->beginFrame(0xFF000000u);
            draw();
            canvas->endFrame();
        }
    }
}

/// Frames of 50 ms of the game screen: its update and its whole picture drawn.
inline void runFrames(Game& game, int frames) {
    stepFrames(
        frames, [&] { game.update(); },
        [&] {
            game.drawScene();
            game.drawGui(false);
        });
}

/// The active player of setUp.
inline Profil* player() {
    return ProfilManager::getInstance()->getActiveProfil();
}

} // namespace fuzzdata

/// The fuzzer's entry points of a target that reads the game's data on the state setUp made:
/// prepare (a function, or nullptr) runs once after setUp, run(data, size) for each input. A
/// target without the sample data does nothing.
#define GAME_DATA_FUZZ_TARGET(prepare, run)                                                                  \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {                                           \
        return fuzzdata::initialize(argc, argv, prepare);                                                    \
    }                                                                                                        \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {                      \
        if (fuzzdata::setUp())                                                                               \
            run(data, size);                                                                                 \
        return 0;                                                                                            \
    }
