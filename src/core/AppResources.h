#pragma once
// The program's own resources, built into it from data/art (see CMakeLists.txt). They live as
// long as the program; no file is read for them.
#include <span>

namespace resources {

/// The application icon as a PNG file's bytes (64 x 64, with alpha), from data/art/icon.svg.
std::span<const unsigned char> applicationIcon();

} // namespace resources
