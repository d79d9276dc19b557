#pragma once
// The game screen's lines on the game log (channel 8): "<Class::method>   <text>".
#include "core/Logger.h"

#include <string_view>

inline void logGame(std::string_view method, std::string_view text) {
    logMethod(8, 0, method, text);
}
