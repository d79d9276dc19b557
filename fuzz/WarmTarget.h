#pragma once
// The entry points of a target that runs its inputs on the warm shell (GameData.h): the data, the
// shell and the game screen are made before the first input, so that what they reach is not taken
// for what an input reached; each input then goes as text to the target's fuzzInput. Included by
// the one source of such a target.
#include "GameData.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

/// One input: the target puts the bytes where the game reads them and has the game read them.
void fuzzInput(std::string_view bytes);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzdata::fuzzerFlags(argc, argv, true);
    fuzzdata::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzdata::setUp())
        fuzzInput(fuzzdata::text(data, size));
    return 0;
}
