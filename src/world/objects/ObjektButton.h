#pragma once
// An upgrade or rebuild button drawn beside a map object: a normal and a hover picture (parts of
// "game.prt" that the object's own texture manager keeps), the place where it was last drawn and
// its drawing scale. The object owns its buttons; a button takes clicks at the place where it was
// last drawn and none before its first drawing. Main thread only.
struct Mouse;
class Textur;

struct ObjektButton {
    /// Drawn while the mouse is not over the button; its size is the button's size.
    Textur* normal = nullptr;
    /// Drawn while the mouse is over the button.
    Textur* hover = nullptr;
    /// Top-left corner in back-buffer pixels, set each time the button is drawn.
    float x = 0.f;
    float y = 0.f;
    /// Drawing scale of both pictures and of the hit rectangle.
    float scaleX = 1.f;
    float scaleY = 1.f;
    /// Whether the button has been drawn.
    bool placed = false;

    /// The scaled width and height of the normal picture (0 without one).
    float width() const;
    float height() const;
    /// The mouse strictly inside (x, y)-(x + width, y + height); the edges do not count.
    bool isHit(const Mouse* mouse) const;
    /// Stores the place and draws the hover picture when the mouse is over it, else the normal
    /// one, unrotated and opaque.
    void drawAt(float atX, float atY, const Mouse* mouse);
};
