#pragma once
// The two small text displays of a running level. The info box is a framed panel next to the
// mouse with the picture of an object, its name as title and its tooltip; the Level opens it when
// the mouse has rested on an object and on a right click, and holds at most one. A floating text
// is a short message (a price, "no money") at the mouse or at a point: it stands for a second,
// then rises and fades out in the next; the Level deletes it once its alpha reaches 0.
// Main thread only.
#include "platform/base/Types.h"

#include <memory>
#include <string>
#include <vector>

class Animation;
class Engine;

class InfoBox {
public:
    /// Copies the texts and the icon (may be null: no picture) and lays the box out beside the
    /// mouse, kept on screen.
    InfoBox(const Animation* icon, std::string title, std::string text);
    ~InfoBox();
    InfoBox(const InfoBox&) = delete;
    InfoBox& operator=(const InfoBox&) = delete;

    /// The frame, the icon and both texts.
    void draw();

    /// Lifts the box so that its drawn frame ends above every area of the lower half of the
    /// screen that it meets (the HUD's panels along the bottom edge), as far as the top of the
    /// screen allows; the box's size and horizontal place stay.
    void keepClearOf(const std::vector<platform::Rect>& areas);

    /// The mouse position the box was made at (the Level closes it 50 pixels away from it).
    platform::Vec2 getAnchor() const { return {mouseX, mouseY}; }
    const platform::Rect& getBox() const { return box; }
    float getX() const { return x; }
    float getY() const { return y; }
    const std::string& getTitle() const { return title; }
    const std::string& getText() const { return text; }

    /// Set by the Level when the mouse has moved away; a closing box is deleted.
    bool closing = false;

private:
    /// Moves the box so that its drawn frame lies inside a screen of that size.
    void keepOnScreen(int screenWidth, int screenHeight);

    Engine* engine = nullptr;
    std::string text;
    std::string title;
    std::unique_ptr<Animation> icon;
    float x = 0.f;
    float y = 0.f;
    float mouseX = 0.f;
    float mouseY = 0.f;
    float width = 250.f;
    float height = 100.f;
    platform::Rect box;
};

class FloatingText {
public:
    /// At the mouse, moved left or right so that the measured text stays on screen.
    explicit FloatingText(std::string text);
    /// With (x, y) as the bottom centre, not moved.
    FloatingText(std::string text, int x, int y);

    /// Counts down, rises, fades and draws (halo, then the text in black).
    void update();

    float alpha = 255.f;
    float x = 0.f;
    float y = 0.f;
    std::string text;
    double wait = 1.0;
    Engine* engine = nullptr;
};
