// Texts come from data files: lay out and draw any bytes with any rectangle and format.
#include "platform/gpu/font/DeviceFont.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::gpu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // 16 bytes of rectangle, 4 of format, 1 of font height, then the text.
    if (size < 21)
        return 0;
    Rect r;
    std::memcpy(&r.left, data, 4);
    std::memcpy(&r.top, data + 4, 4);
    std::memcpy(&r.right, data + 8, 4);
    std::memcpy(&r.bottom, data + 12, 4);
    std::uint32_t format = 0;
    std::memcpy(&format, data + 16, 4);
    static auto font = DeviceFont::createFixedMetric(7);
    const std::string text(reinterpret_cast<const char*>(data + 21), size - 21);
    std::vector<std::uint32_t> pixels(32 * 32, 0xFFFFFFFF);
    PixelBufferSink sink(pixels.data(), 32, 32, 32);
    Rect measured = r;
    font->drawText(&sink, text.c_str(), std::int32_t(text.size()), &measured, format | DT_CALCRECT,
                   0xFF000000);
    font->drawText(&sink, text.c_str(), -1, &r, format & ~DT_CALCRECT, 0x80FF0000);
    return 0;
}
