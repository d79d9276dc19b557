#pragma once
// Measuring a text in a named font: the extent it would take inside a rectangle, as the device
// font reports it (DrawText's rectangle calculation). Without a font of that name, or without the
// font service, the rectangle stays as given. Main thread only.
#include "platform/base/Types.h"

#include <cstdint>
#include <string>

/// Writes the measured extent of text (cp1252) in font into rect, placed by format.
void measureText(const std::string& font, const std::string& text, platform::Rect& rect,
                 std::uint32_t format);
