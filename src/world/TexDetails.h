#pragma once
// A state picture of a level item: the rectangle of its first frame, the number of frames in a
// row, a further number that nothing reads and the picture itself (not owned). The game screen
// makes them from its configuration and hands them to LevelItem::setState.
#include "platform/base/Types.h"

class Textur;

struct TexDetails {
    platform::Rect firstFrame{0, 0, 50, 50};
    int frameCount = 10;
    int unused = 0;
    Textur* texture = nullptr;
};
