# Writes a C++ source that holds a file's bytes as the program's own resource.
# Usage: cmake -DIN=<file> -DOUT=<source.cpp> -DNAME=<function name> -P embed-resource.cmake
# The source defines std::span<const unsigned char> resources::<NAME>() (declared in
# core/AppResources.h).
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 row)
string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"// Generated from ${IN} by scripts/embed-resource.cmake; do not edit.
#include \"core/AppResources.h\"

namespace {
const unsigned char kBytes[${size}] = {
    ${bytes}
};
} // namespace

std::span<const unsigned char> resources::${NAME}() {
    return {kBytes, sizeof kBytes};
}
")
file(RENAME "${OUT}.tmp" "${OUT}")
