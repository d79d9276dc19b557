#pragma once
// The screen base: a screen's windows (each the root of a GuiElement tree) with one visibility
// flag per window, the element under the mouse, the hover highlight of the hovered element and
// of those fading out, the per-frame advance of every window, and the twenty draw operations
// through which a screen paints its elements (an element's behaviour names one of them).
//
// Drawing the windows is the derived screen's work: each frame it draws every window whose root
// is set and whose flag is on, in index order, so higher windows lie on top and are hit first.
// Hover records fade on the raw frame time (they run on while the game is paused); the windows
// advance on the scaled frame time.
//
// Ownership: the base owns the window roots, the flags and the hover records. Deleting an element
// anywhere (through the tree or clearWindows) drops the base's references to it. Main thread only.
#include "ui/GuiElement.h"

#include <memory>
#include <vector>

class FrameTimer;

/// The hover highlight of one element: seconds since made (real time) and strength 0 to 1.
struct GuiHover {
    GuiElement* element = nullptr;
    double time = 0.0;
    double fade = 0.0;
};

class GUIDrawKlasse : public GuiElementWatcher {
public:
    /// windowCount empty window slots with their flags off. timer: the frame timer whose raw and
    /// scaled frame times update() reads (the hub's; may be null: no time passes).
    GUIDrawKlasse(int windowCount, const FrameTimer* timer);
    /// Deletes every window root and flag, then every hover record.
    ~GUIDrawKlasse() override;
    GUIDrawKlasse(const GUIDrawKlasse&) = delete;
    GUIDrawKlasse& operator=(const GUIDrawKlasse&) = delete;

    /// The hover fades (raw time), then every window root's update (scaled time).
    virtual void update();
    /// Every flag off, then the flag of index on (when it is a window index).
    virtual void showWindow(int index);

    /// The element under (x, y) in the visible windows, highest window first; afterwards
    /// getHovered() is that element (or null). Starts the hovered element's hover animation at 10
    /// frames per second and stops the previous one's.
    bool mouseHit(float x, float y);
    /// The record of an element, searched from the last record to the first.
    GuiHover* findHover(const GuiElement* element) const;
    /// Deletes every window and flag and every hover record, then makes the empty slots again.
    void clearWindows();

    // ---- the twenty draw operations; the base draws nothing
    void drawNothing(GuiElement*, GuiRect*, ScreenRect*) {}
    virtual void drawElement2(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement3(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement4(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement5(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement6(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement7(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement8(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement9(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement10(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement11(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement12(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement13(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement14(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement15(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement16(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement17(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement18(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement19(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement20(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }
    virtual void drawElement21(GuiElement* e, GuiRect* r, ScreenRect* s) { drawNothing(e, r, s); }

    // ---- windows
    int getWindowCount() const { return windowCount; }
    /// Stores a root in slot index (deleting the one there); nothing outside the slots.
    GuiElement* setWindow(int index, std::unique_ptr<GuiElement> root);
    GuiElement* getWindow(int index) const;
    /// The first element of that id in the windows, searched in index order (null without one).
    GuiElement* findElement(int id) const;
    /// The visibility flag of a window (null outside the slots); screens may keep the pointer
    /// until clearWindows.
    bool* getWindowFlag(int index) const;
    bool isWindowVisible(int index) const;
    void setWindowVisible(int index, bool visible);
    /// Draws every visible window in index order (GuiElement::draw).
    void drawWindows();
    int getCurrentWindow() const { return currentWindow; }

    GuiElement* getHovered() const { return hovered; }
    GuiHover* getHoverRecord() const { return hoverRecord; }
    const std::vector<std::unique_ptr<GuiHover>>& getHovers() const { return hovers; }

    /// Drops every reference to an element that is being deleted.
    void elementDeleted(GuiElement* element) override;

protected:
    const FrameTimer* timer = nullptr;
    int windowCount = 0;
    std::vector<std::unique_ptr<GuiElement>> windows;
    std::vector<std::unique_ptr<bool>> visible;
    GuiElement* hovered = nullptr;
    GuiHover* hoverRecord = nullptr;
    int currentWindow = 0;
    double hoverFadeIn = 0.0;
    double hoverFadeOut = 0.0;
    std::vector<std::unique_ptr<GuiHover>> hovers;

private:
    void makeSlots();
};
