// Fuzz target: the game screen's tutorial dialogs ("Game\Tutorial.cfg": steps, texts, arrows and
// pictures of the overlay) read as Play opens the game screen, then the first steps of a few of
// them shown and drawn.
// Input: the bytes of "Game\Tutorial.cfg"; every other file is the sample data's. Seeds: the
// sample's file.
#include "GameData.h"

#include "ui/TutorialManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzzdata::setUp())
        return 0;
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\Tutorial.cfg"), fuzzdata::text(data, size));
    fuzzdata::openGameScreen([](Game&) {
        if (TutorialManager* tutorial = Engine::getInstance()->getTutorialManager())
            for (const char* name : {"Levelauswahl", "Tutorial1", "Shop_Menu", "Windhose"})
                tutorial->showDialog(name);
    });
    return 0;
}
