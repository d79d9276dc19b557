// Image decoding of arbitrary bytes: every outcome is a clean failure or a picture of the size
// the decoder reported, never a crash or a read outside the input.
#include "platform/gpu/Image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::gpu::DecodedImage img;
    if (platform::gpu::decodeImage(data, size, img)) {
        if (img.pixels.size() != std::size_t(img.width) * std::size_t(img.height))
            __builtin_trap();
    }
    return 0;
}
