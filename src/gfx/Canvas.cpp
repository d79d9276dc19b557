/*
 * Keeps one unowned canvas pointer for the whole process and answers size queries from it, or with
 * 1024 x 768.
 */
#include "gfx/Canvas.h"

namespace {
Canvas* current = nullptr;
constexpr int kDesignWidth = 1024;
constexpr int kDesignHeight = 768;
} // namespace

Canvas* activeCanvas() {
    return current;
}
void setActiveCanvas(Canvas* canvas) {
    current = canvas;
}
int canvasWidth() {
    return current ? current->getWidth() : kDesignWidth;
}
int canvasHeight() {
    return current ? current->getHeight() : kDesignHeight;
}
