#pragma once
// The game screen's lines on the game log (channel 8): "<Class::method>   <text>".
#include <string>

void logGame(const char* method, const std::string& text);
