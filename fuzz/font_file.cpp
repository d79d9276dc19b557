// Font files installed from memory are outside data: install them, make a font of the family they
// name and draw every byte with it.
#include "platform/gpu/font/DeviceFont.h"
#include "platform/gpu/font/FontRegistry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace platform;
using namespace platform::gpu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FontRegistry registry;
    std::uint32_t count = 0;
    const FontResourceHandle handle = registry.installFromMemory(data, size, &count);
    if (handle == 0)
        return 0;
    const auto families = registry.familiesOf(handle);
    FontParams params;
    params.height = 24;
    params.weight = 700;
    params.italic = true;
    params.faceName = families.empty() ? std::string() : families.front();
    std::unique_ptr<DeviceFont> font;
    if (DeviceFont::create(registry, params, font) == S_OK) {
        char text[256];
        for (int i = 0; i < 255; ++i)
            text[i] = char(i + 1);
        text[255] = 0;
        std::vector<std::uint32_t> pixels(64 * 64, 0xFFFFFFFF);
        PixelBufferSink sink(pixels.data(), 64, 64, 64);
        Rect r{0, 0, 64, 64};
        font->drawText(&sink, text, -1, &r, DT_WORDBREAK | DT_CENTER, 0xFF000000);
    }
    registry.remove(handle);
    return 0;
}
