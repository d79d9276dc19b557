// Fuzz target: the settings file ("config.cfg": display mode, volumes, buffers per sound, language,
// intro switch) read as the program starts: the hub, the sound service and the device are made
// from it, a frame is drawn, and the settings are written back.
// Input: the bytes of "config.cfg". Seeds: the settings the game writes.
#include "GameData.h"

// The working folder is made before the first input; the shell is started by each input, since
// the input is what it starts from.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzdata::fuzzerFlags(argc, argv, false);
    fuzzdata::setUp(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzzdata::setUp(false))
        return 0;
    fuzzdata::writeBytes(fuzzdata::settingsFile(), fuzzdata::text(data, size));
    if (fuzzdata::startShell(false)) { // the display modes of a real desktop to choose from
        if (Canvas* canvas = activeCanvas()) {
            canvas->beginFrame(0xFF000000u);
            canvas->endFrame();
        }
        Engine::getInstance()->saveConfig();
    }
    fuzzdata::stopShell();
    return 0;
}
