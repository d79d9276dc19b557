#pragma once
// The element tree of a screen's windows: panels, buttons, labels and bars built in code. Each
// element knows where it lies on the back buffer, how it is anchored to its parent (or, as a
// window root, to the back buffer), whether it is visible, clickable and showing its children,
// its alpha and the speed at which the alpha moves, its hover animation and its identity. It lays
// itself out on any back-buffer size, hit-tests a point, advances alpha and hover animations and
// hands each visible element to its owner screen's draw operation; it draws nothing itself.
//
// Ownership: an element owns its children (deleted last first). Textures and animations named
// by a desc belong to the screen's managers. Every element's destruction is reported to the
// registered GuiElementWatchers, so screens drop references into deleted subtrees.
// Main thread only.
#include "core/Tween.h"
#include "platform/base/Types.h"

#include <memory>
#include <string>
#include <vector>

class Animation;
class GUIDrawKlasse;
class GuiElement;
class Textur;

/// A rectangle in back-buffer pixels, right and bottom exclusive.
struct ScreenRect : platform::Rect {
    ScreenRect() = default;
    ScreenRect(int l, int t, int r, int b) : platform::Rect{l, t, r, b} {}
    ScreenRect(const platform::Rect& r) : platform::Rect(r) {}
    /// From two points (top-left, bottom-right), truncated.
    ScreenRect(platform::Vec2 topLeft, platform::Vec2 bottomRight)
        : platform::Rect{int(topLeft.x), int(topLeft.y), int(bottomRight.x), int(bottomRight.y)} {}
    /// From four floats, truncated.
    ScreenRect(float l, float t, float r, float b) : platform::Rect{int(l), int(t), int(r), int(b)} {}
};

/// An element rectangle: position as doubles, size as ints. fixed: a position counted from the
/// right edge does not subtract the width, and the width is not clipped to the parent.
struct GuiRect {
    double x = 0.0;
    double y = 0.0;
    int width = 0;
    int height = 0;
    bool fixed = false;

    GuiRect() = default;
    GuiRect(int x, int y, int width, int height, bool fixed = false)
        : x(x), y(y), width(width), height(height), fixed(fixed) {}
    GuiRect(platform::Vec2 position, platform::Vec2 size)
        : x(position.x), y(position.y), width(int(size.x)), height(int(size.y)) {}
    GuiRect(float x, float y, float width, float height)
        : x(x), y(y), width(int(width)), height(int(height)) {}
    explicit GuiRect(const ScreenRect& r)
        : x(r.left), y(r.top), width(r.right - r.left), height(r.bottom - r.top) {}

    /// {trunc(x), trunc(y), trunc(x + width), trunc(y + height)}.
    ScreenRect toRECT() const { return ScreenRect(int(x), int(y), int(x + width), int(y + height)); }
};

/// Border side bits and the border's width in pixels.
namespace guiSide {
inline constexpr int kLeft = 1;
inline constexpr int kRight = 2;
inline constexpr int kTop = 4;
inline constexpr int kBottom = 8;
/// Carried into every inner-border hit mask.
inline constexpr int kMarker = 16;
} // namespace guiSide

struct GuiBorder {
    int sides = 0;
    int width = 0;
};

/// The four side bits of a sides value unpacked, with two integers and a fifth switch.
struct GuiBorderFlags {
    GuiBorderFlags(int a, int b, int sides, bool extra)
        : a(a), b(b), left(sides & guiSide::kLeft), right(sides & guiSide::kRight),
          top(sides & guiSide::kTop), bottom(sides & guiSide::kBottom), extra(extra) {}
    int a = 0;
    int b = 0;
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;
    bool extra = false;
};

/// How an element is placed: mode 0 by position (counted from the far edge when <= 0), 1 to 4
/// docked top, bottom, left, right, 5 fill, 6 centred horizontally at fx, 7 vertically at fy,
/// 8 both.
struct GuiAnchor {
    int mode = 0;
    double fx = 0.5;
    double fy = 0.5;
};

/// One of the screen's twenty element draw operations (dispatched virtually).
using GuiDrawOp = void (GUIDrawKlasse::*)(GuiElement* element, GuiRect* rect, ScreenRect* source);

struct GuiBehaviour {
    GuiBehaviour() = default;
    GuiBehaviour(GUIDrawKlasse* owner, GuiDrawOp callback, bool visible, bool childrenShown,
                 double hoverFadeIn, double hoverFadeOut, bool clickable)
        : visible(visible), clickable(clickable), childrenShown(childrenShown), hoverFadeIn(hoverFadeIn),
          hoverFadeOut(hoverFadeOut), owner(owner), callback(callback) {}

    bool visible = true;
    bool clickable = true;
    bool childrenShown = true;
    unsigned char reserved = 0;
    /// Seconds for the hover highlight to rise from 0 to 1 (<= 0: at once) and to fall back.
    double hoverFadeIn = 0.0;
    double hoverFadeOut = 0.0;
    GUIDrawKlasse* owner = nullptr;
    GuiDrawOp callback = nullptr;
};

/// An element's identity and alpha state.
struct GuiElementDesc {
    GuiElementDesc() = default;
    /// Null strings become empty.
    GuiElementDesc(int id, const char* name, const char* textKey, Textur* texture, Textur* hoverTexture);
    GuiElementDesc(int id, Animation* hoverAnimation, const char* textKey);
    void assign(const GuiElementDesc& other) { *this = other; }

    std::string name;
    std::string textKey;
    std::string extra1;
    std::string extra2;
    int id = 0;
    Textur* texture = nullptr;
    Textur* extraTexture = nullptr;
    Animation* hoverAnimation = nullptr;
    Textur* hoverTexture = nullptr;
    bool flag = false;
    bool shareFlag = false;
    float alphaSpeed = 0.f;
    int values[4] = {0, 0, 0, 0};
    float minAlpha = 0.f;
    float alpha = 255.f;
    float maxAlpha = 255.f;
};

/// The sides value and the four strips (top, left, bottom, right) of a border.
struct GuiBorderStrips {
    int sides = 0;
    ScreenRect top;
    ScreenRect left;
    ScreenRect bottom;
    ScreenRect right;
};

/// Told of every element's destruction (from its destructor, children first).
class GuiElementWatcher {
public:
    virtual ~GuiElementWatcher() = default;
    virtual void elementDeleted(GuiElement* element) = 0;
};

class GuiElement {
public:
    /// rect is relative to the future parent; anchor null gives mode 0 at (0.5, 0.5). The element
    /// is laid out at once as a root against the back buffer (canvasWidth, canvasHeight).
    GuiElement(const GuiElementDesc* desc, const GuiRect* rect, const ScreenRect* source,
               const GuiBehaviour* behaviour, const GuiAnchor* anchor, std::string text, GuiBorder border,
               GuiBorder innerBorder);
    /// Deletes the children, last first, and reports the deletion to the watchers.
    ~GuiElement();
    GuiElement(const GuiElement&) = delete;
    GuiElement& operator=(const GuiElement&) = delete;

    // ---- tree
    /// Takes ownership; inserts before index (append when index < 0 or past the end), moves the
    /// child and its descendants by this element's position and lays this element out. Returns
    /// the child.
    GuiElement* addChild(std::unique_ptr<GuiElement> child, int index = -1);
    /// Deletes old and puts newChild in its slot. When old is not a child nothing changes and
    /// newChild is handed back.
    std::unique_ptr<GuiElement> replaceChild(GuiElement* old, std::unique_ptr<GuiElement> newChild);
    /// Takes e out of the tree below this element (searched last child first, recursively)
    /// without deleting it and hands it to the caller; null when e is not below this element.
    std::unique_ptr<GuiElement> removeChild(GuiElement* e);
    /// null: deletes every child, last child first. Else deletes e wherever it is below this
    /// element (searched as removeChild does); a direct child's removal lays this element out
    /// again. False when e is not below this element.
    bool deleteChild(GuiElement* e);
    void deleteChildren();
    /// Deletes every child whose id is not in keepIds.
    void deleteChildrenExcept(std::vector<int> keepIds);
    /// The element itself when its id matches, else the first match depth first.
    GuiElement* findById(int id);
    /// This element and every descendant, depth first.
    std::vector<GuiElement*> collect();
    int getChildCount() const { return int(children.size()); }
    /// The children in order (the element keeps owning them).
    std::vector<GuiElement*> getChildren() const {
        std::vector<GuiElement*> out;
        for (const auto& c : children)
            out.push_back(c.get());
        return out;
    }
    /// The i-th child, or null outside the list.
    GuiElement* getChild(int i) const {
        return i >= 0 && i < int(children.size()) ? children[i].get() : nullptr;
    }
    GuiElement* getParent() const { return parent; }
    void setParent(GuiElement* p) { parent = p; }

    // ---- geometry
    void layout();
    /// The deepest, last-drawn candidate under the point; any: also non-clickable, invisible
    /// elements with alpha above 0.
    GuiElement* hitTest(int x, int y, bool any);
    void moveBy(double dx, double dy);
    void setPosition(double x, double y);
    void shiftHalf(double dx, double dy);
    void setBorder(int sides, int width);
    void setInnerBorder(int sides, int width);
    void computeBorderRects();
    const GuiBorderStrips& getBorderStrips() const { return borderStrips; }
    const GuiBorderStrips& getInnerBorderStrips() const { return innerStrips; }
    int borderHit(int x, int y) const;
    int innerBorderHit(int x, int y) const;

    // ---- per frame
    /// Alpha by alphaSpeed within the bounds, the children, the hover animation and the slide.
    void update(float dt);
    /// When visible: the owner's draw operation for this element, then (childrenShown) the children.
    void draw();
    void fadeIn();
    void fadeOut();
    void setAlpha(float a);
    void setMinAlpha(float a);

    // ---- shared values
    int getSharedValue0();
    int getSharedValue1();
    void setSharedValue(int v);

    // ---- slide
    void setCollapsible(int x, int y, int width, int height);
    void expand();
    void collapse();
    bool toggleCollapsed();
    void updateSlide(double dt);
    bool isSliding() const { return sliding; }

    // ---- records
    GuiElementDesc& getDesc() { return desc; }
    GuiBehaviour& getBehaviour() { return behaviour; }
    GuiRect& getRect() { return rect; }
    GuiRect& getDesignRect() { return design; }
    GuiAnchor& getAnchor() { return anchor; }
    ScreenRect& getSource() { return source; }
    const std::string& getText() const { return text; }
    void setText(std::string t) { text = std::move(t); }
    void setDesc(const GuiElementDesc* d);
    void setBehaviour(const GuiBehaviour& b) { behaviour = b; }

    /// Registers or removes a watcher of element deletions (the caller keeps ownership).
    static void addWatcher(GuiElementWatcher* w);
    static void removeWatcher(GuiElementWatcher* w);

private:
    void placeRoot();
    GuiElement* shareHolder();
    void computeInsets();

    GuiElementDesc desc;
    GuiElement* parent = nullptr;
    bool sliding = false;
    bool collapsed = false;
    Tween slide;
    double slideLastWidth = 0.0;
    std::vector<std::unique_ptr<GuiElement>> children;
    GuiRect rect;
    GuiRect design;
    GuiRect collapsedRect;
    GuiRect expandedRect;
    ScreenRect source;
    GuiAnchor anchor;
    GuiBorder border;
    GuiBorder innerBorder;
    GuiBehaviour behaviour;
    std::string text;
    int insetLeft = 0;
    int insetRight = 0;
    int insetTop = 0;
    int insetBottom = 0;
    GuiBorderStrips borderStrips;
    GuiBorderStrips innerStrips;
};
