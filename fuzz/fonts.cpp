// Fuzz target: the fonts tree ("Fonts\fonts.fnt": the font files it installs from the data and the
// named fonts with their faces, sizes and styles) read as the device builds its font manager, then
// a text drawn with every font it made, plain and with a halo.
// Input: the bytes of "Fonts\fonts.fnt"; every other file is the sample data's. Seeds: the
// sample's file.
#include "GameData.h"

#include "gfx/FontManager.h"

// The data, the shell and the game screen are made before the first input, so that what they
// reach is not taken for what an input reached.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzdata::fuzzerFlags(argc, argv, true);
    fuzzdata::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzzdata::setUp())
        return 0;
    fuzzdata::writeBytes(fuzzdata::dataFile("Fonts\\fonts.fnt"), fuzzdata::text(data, size));
    D3D* d3d = D3D::getInstance();
    d3d->loadFonts();
    FontManager* fonts = d3d->getFontManager();
    Canvas* canvas = activeCanvas();
    if (fonts && canvas) {
        canvas->beginFrame(0xFF000000u);
        int y = 10;
        for (const auto& font : fonts->getFonts()) {
            platform::Rect box{10, y, 600, y + 80};
            fonts->drawText(font.get(), "Dunewick 1234 \xC4\xD6\xDC", &box, 0, 0xFFFFFFFFu);
            fonts->drawTextOutline(font.get(), "Papyrus", &box, 2.0, 4, 1, 0, 0xFF000000u);
            y = (y + 40) % 700;
        }
        canvas->endFrame();
    }
    return 0;
}
