// Fuzz target: the fonts tree ("Fonts\fonts.fnt": the font files it installs from the data and the
// named fonts with their faces, sizes and styles) read as the device builds its font manager, then
// a text drawn with every font it made, plain and with a halo.
// Input: the bytes of "Fonts\fonts.fnt"; every other file is the sample data's. Seeds: the
// sample's file.
#include "GameData.h"

#include "gfx/FontManager.h"

namespace {

void runInput(const std::uint8_t* data, std::size_t size) {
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
}

} // namespace

GAME_DATA_FUZZ_TARGET(nullptr, runInput)
