// Fuzz target: the settings file ("config.cfg": display mode, volumes, buffers per sound, language,
// intro switch) as the program reads it: the first input by the shell's start-up, every later one
// on the running shell with the same reader, checks and defaults, applied as at start-up (the
// display mode chosen and the device brought to it, the volumes, the sound manager's buffers per
// sound, the text table, the intro switch); then a frame is drawn and the settings are written
// back.
// Input: the bytes of "config.cfg". Seeds: the settings the game writes.
#include "GameData.h"

#include "core/PlayerNotices.h"

#include <cstdlib>
#include <unistd.h>

namespace {

// The settings file read again and applied; then the front end's own texts, which it loads over
// whatever the settings named.
void readSettings() {
    Engine* hub = Engine::getInstance();
    hub->reloadConfig();
    if (Textmanager* texts = hub->getTextmanager())
        texts->loadTexte("Menu\\sprache.lng", nullptr, -1);
}

// Every file of the settings folder removed (the settings, a damaged file moved aside).
void emptySettingsFolder() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fuzzdata::settingsFile().parent_path(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}

// What an input left in the settings folder and told the player is removed and the settings are
// applied again as on a first start (no settings file): every input starts from that shell, and
// an input the reader refuses leaves the display mode as it is. The next input's reading makes
// the text table anew, so the front end's texts are not loaded into this one.
void undoInput() {
    emptySettingsFolder();
    PlayerNotices::getInstance()->clear();
    Engine::getInstance()->reloadConfig();
}

// The display the shell runs on from the second input on: the small desktop of the start-up, on a
// monitor that also offers the sizes, refresh rates and formats a real one lists, so that the
// display mode an input asks for is chosen from a real mode list. The shell on the small desktop
// keeps an input that asks for no mode cheap: an input that changes the mode or switches between
// window and full screen resets the device twice (to its mode and back), and a reset costs with
// the size of the back buffer and of the targets made with it.
void offerMonitorModes() {
    using platform::gpu::Format;
    auto& modes = platform::gpu::headlessGpu().modes;
    modes[Format::X8R8G8B8] = {{800, 600, 60, Format::X8R8G8B8},   {800, 600, 75, Format::X8R8G8B8},
                               {1024, 768, 60, Format::X8R8G8B8},  {1024, 768, 75, Format::X8R8G8B8},
                               {1280, 720, 60, Format::X8R8G8B8},  {1280, 1024, 60, Format::X8R8G8B8},
                               {1920, 1080, 60, Format::X8R8G8B8}, {640, 480, 60, Format::X8R8G8B8}};
    modes[Format::R5G6B5] = {{800, 600, 60, Format::R5G6B5}, {1024, 768, 60, Format::R5G6B5}};
    D3D::getInstance()->enumDisplayModes();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzdata::fuzzerFlags(argc, argv, true);
    // Every input writes the settings, and their atomic replacement flushes the file to its disk:
    // on a busy disk that wait took most of an input's time. The working folder goes into memory
    // (/dev/shm) unless TMPDIR names another place.
    if (const char* tmp = std::getenv("TMPDIR"); (!tmp || !*tmp) && ::access("/dev/shm", W_OK) == 0)
        ::setenv("TMPDIR", "/dev/shm", 1);
    fuzzdata::setUp(false);
    return 0;
}

// The first input is read by the program's own start-up: the shell is started from it, once, on
// the small desktop. Every later input is read on the running shell.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzzdata::setUp(false))
        return 0;
    // The fuzzer runs the target once with an empty input before the runs whose coverage it
    // keeps; the start-up is left to the first of those, so that it counts as reached.
    static bool probed = false;
    if (!probed) {
        probed = true;
        if (size == 0)
            return 0;
    }
    static int shell = 0; // 0 not started, 1 running, -1 failed to start
    emptySettingsFolder();
    fuzzdata::writeBytes(fuzzdata::settingsFile(), fuzzdata::text(data, size));
    if (shell == 0) {
        shell = fuzzdata::startShell(true) ? 1 : -1;
        if (shell == 1)
            offerMonitorModes();
    } else if (shell == 1)
        readSettings();
    if (shell != 1)
        return 0;
    if (Canvas* canvas = activeCanvas()) {
        canvas->beginFrame(0xFF000000u);
        canvas->endFrame();
    }
    Engine::getInstance()->saveConfig();
    undoInput();
    return 0;
}
