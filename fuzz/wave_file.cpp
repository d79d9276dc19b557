// Opens arbitrary bytes as a WAVE file the way the sound loader does (format, data size, then
// every sample byte in pieces, a rewind and a second pass).
#include "core/WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WaveFile wave;
    if (FAILED(wave.openFromBytes(std::vector<std::uint8_t>(data, data + size))))
        return 0;
    std::uint8_t buf[333];
    std::uint32_t total = 0;
    for (int pass = 0; pass < 2; ++pass) {
        std::uint32_t got = 0;
        total = 0;
        while (SUCCEEDED(wave.read(buf, sizeof buf, &got)) && got > 0)
            total += got;
        if (total != wave.getSize())
            __builtin_trap();
        wave.resetFile();
    }
    return 0;
}
