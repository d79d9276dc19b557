/*
 * Keeps a tree of rectangular elements placed on the back buffer and carries layout, hit tests,
 * fades, slides and drawing through it by recursion. The design rect holds the requested placement
 * and rect the computed one: layout() derives the children's rects from their design, anchor and
 * the parent's insets, then descends. Tree and border changes lead back to layout(), and the
 * insets must be up to date before it runs. Each frame update() advances alpha, animations and
 * slides, and draw() hands visible elements to their owner's callback, parents before children.
 * Deletions are announced to one watcher list shared by the elements.
 */
#include "ui/GuiElement.h"

#include "gfx/Animation.h"
#include "gfx/Canvas.h"

#include <algorithm>
#include <cmath>

namespace {

// The function-local static is built on first use, so elements or watchers created during static
// initialisation elsewhere still find a valid list.
std::vector<GuiElementWatcher*>& watchers() {
    static std::vector<GuiElementWatcher*> list;
    return list;
}

/// n / 2 truncated towards zero.
/// The anchor modes made of one horizontal and one vertical rule: 0 places by position on both
/// axes, 6 centres across, 7 centres down, 8 centres both ways. Runs the horizontal rule, then
/// the vertical one; other modes place nothing.
template <class HP, class VP, class HC, class VC>
void placeByRules(int mode, HP horizontalByPosition, VP verticalByPosition, HC horizontalCentred,
                  VC verticalCentred) {
    // Docked (1 to 4) and fill (5) modes leave here untouched; layout() handles those for
    // children, and a root with such a mode keeps its rect.
    if (mode != 0 && (mode < 6 || mode > 8))
        return;
    if (mode == 6 || mode == 8)
        horizontalCentred();
    else
        horizontalByPosition();
    if (mode == 7 || mode == 8)
        verticalCentred();
    else
        verticalByPosition();
}

int half(int n) {
    return n / 2;
}

} // namespace

GuiElementDesc::GuiElementDesc(int id, const char* name, const char* textKey, Textur* texture,
                               Textur* hoverTexture)
    : name(name ? name : ""), textKey(textKey ? textKey : ""), id(id), texture(texture),
      hoverTexture(hoverTexture) {}

GuiElementDesc::GuiElementDesc(int id, Animation* hoverAnimation, const char* textKey)
    : textKey(textKey ? textKey : ""), id(id), hoverAnimation(hoverAnimation) {}

// ---- construction -------------------------------------------------------------------------------

GuiElement::GuiElement(const GuiElementDesc* d, const GuiRect* r, const ScreenRect* src,
                       const GuiBehaviour* b, const GuiAnchor* a, std::string t, GuiBorder outer,
                       GuiBorder inner)
    : text(std::move(t)) {
    if (d)
        desc = *d;
    if (r) {
        rect = *r;
        // The request is kept apart from rect because layout overwrites rect: a width clipped on a
        // small back buffer can grow again later.
        design = *r;
    }
    if (src)
        source = *src;
    if (a)
        anchor = *a;
    if (b)
        behaviour = *b;
    slide.clamp = true;
    slide.exponent = 1.0;
    border = outer;
    // Goes through the setter because it computes the insets of both borders and runs the first
    // layout. The outer border has to be stored before this call, or its width would be missing
    // from the insets.
    setInnerBorder(inner.sides, inner.width);
}

GuiElement::~GuiElement() {
    // Each pop runs the child's whole destructor, so watchers hear of descendants before they hear
    // of this element.
    while (!children.empty())
        children.pop_back();
    // A copy: a watcher may unregister itself while being told.
    const std::vector<GuiElementWatcher*> list = watchers();
    // The members still exist at this point, since they are destroyed after the destructor body,
    // but the child list is already empty.
    for (GuiElementWatcher* w : list)
        w->elementDeleted(this);
}

void GuiElement::addWatcher(GuiElementWatcher* w) {
    // Null and repeated registrations are ignored, so a watcher gets one call per deletion and a
    // single removeWatcher is enough.
    if (w && std::find(watchers().begin(), watchers().end(), w) == watchers().end())
        watchers().push_back(w);
}

void GuiElement::removeWatcher(GuiElementWatcher* w) {
    std::erase(watchers(), w);
}

// ---- tree ---------------------------------------------------------------------------------------

GuiElement* GuiElement::addChild(std::unique_ptr<GuiElement> child, int index) {
    if (!child)
        return nullptr;
    // Taken before the move below, which leaves child empty.
    GuiElement* c = child.get();
    if (index < 0 || index > int(children.size()))
        children.push_back(std::move(child));
    else
        children.insert(children.begin() + index, std::move(child));
    // Must be set before layout(): an element without a parent places itself against the back
    // buffer, which would undo the placement made by this one.
    c->parent = this;
    // For anchor modes 0 to 8 layout() recomputes the child's position from its design; with
    // another mode this shift is what brings the child to its parent.
    c->moveBy(rect.x, rect.y);
    layout();
    return c;
}

std::unique_ptr<GuiElement> GuiElement::replaceChild(GuiElement* old, std::unique_ptr<GuiElement> newChild) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i].get() != old)
            continue;
        // The old child is destroyed before the new one enters, and reusing index i keeps the
        // drawing order. With a null newChild the old one is still deleted, but addChild returns
        // early and no layout follows.
        children.erase(children.begin() + std::ptrdiff_t(i));
        addChild(std::move(newChild), int(i));
        return nullptr;
    }
    return newChild;
}

std::unique_ptr<GuiElement> GuiElement::removeChild(GuiElement* e) {
    if (!e)
        return nullptr;
    for (std::size_t i = children.size(); i-- > 0;) {
        if (children[i].get() == e) {
            std::unique_ptr<GuiElement> taken = std::move(children[i]);
            children.erase(children.begin() + std::ptrdiff_t(i));
            // Detached, the element counts as a root: its next layout() places it against the back
            // buffer.
            taken->parent = nullptr;
            layout();
            return taken;
        }
        // The recursive call has already laid out the element's direct parent, so the levels above
        // need no layout of their own.
        if (std::unique_ptr<GuiElement> taken = children[i]->removeChild(e))
            return taken;
    }
    return nullptr;
}

bool GuiElement::deleteChild(GuiElement* e) {
    if (!e) {
        // Returns true even when there was nothing to delete, and runs no layout because no child
        // is left to place.
        while (!children.empty())
            children.pop_back();
        return true;
    }
    for (std::size_t i = children.size(); i-- > 0;) {
        if (children[i].get() == e) {
            children.erase(children.begin() + std::ptrdiff_t(i));
            layout();
            return true;
        }
        // A deeper element is taken out of its own parent and deleted here: asked to delete it,
        // nobody else would.
        if (std::unique_ptr<GuiElement> taken = children[i]->removeChild(e))
            return true;
    }
    return false;
}

void GuiElement::deleteChildren() {
    // In order, first child first, each slot emptied before the next goes.
    for (auto& c : children)
        c.reset();
    children.clear();
}

void GuiElement::deleteChildrenExcept(std::vector<int> keepIds) {
    for (auto& c : children)
        if (std::find(keepIds.begin(), keepIds.end(), c->desc.id) == keepIds.end())
            c.reset();
    // The reset slots stay null until this erase, so code called from the deletions must not walk
    // the list. The remaining children keep their rects until the next layout().
    std::erase_if(children, [](const std::unique_ptr<GuiElement>& c) { return !c; });
}

GuiElement* GuiElement::findById(int id) {
    // An element is tested before its descendants and earlier children before later ones, which
    // decides who is found when ids repeat.
    if (desc.id == id)
        return this;
    for (auto& c : children)
        if (GuiElement* found = c->findById(id))
            return found;
    return nullptr;
}

std::vector<GuiElement*> GuiElement::collect() {
    std::vector<GuiElement*> out{this};
    for (auto& c : children) {
        std::vector<GuiElement*> sub = c->collect();
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

void GuiElement::setDesc(const GuiElementDesc* d) {
    // Replaces the whole record, including alpha, its speed and its bounds, so a running fade
    // continues with the new values. Null changes nothing.
    if (d)
        desc.assign(*d);
}

// ---- layout -------------------------------------------------------------------------------------

void GuiElement::placeRoot() {
    const int W = canvasWidth();
    const int H = canvasHeight();
    const double dx = design.x;
    const double dy = design.y;
    const int dw = design.width;
    const int dh = design.height;
    // Zero counts from the right edge too. With W 800 and dw 200, dx -10 gives 590, so the right
    // edge lies at 790; when fixed, x itself becomes 790.
    auto horizontalByPosition = [&] { rect.x = dx > 0 ? dx : (design.fixed ? W + dx : W - dw + dx); };
    auto verticalByPosition = [&] { rect.y = dy > 0 ? dy : H - dh + dy; };
    // Clamped to stay on the back buffer. With W 800 and dw 200, fx 0.5 gives 300, while fx 1.0
    // would give 700 and is held at 600. A dw of 1000 is cut to 800 and starts at 0.
    auto horizontalCentred = [&] {
        rect.width = std::min(dw, W);
        rect.x = std::max(0.0, std::min(W * anchor.fx - half(rect.width), double(W - rect.width)));
    };
    auto verticalCentred = [&] {
        rect.height = std::min(dh, H);
        rect.y = std::max(0.0, std::min(H * anchor.fy - half(rect.height), double(H - rect.height)));
    };
    placeByRules(anchor.mode, horizontalByPosition, verticalByPosition, horizontalCentred, verticalCentred);
}

void GuiElement::layout() {
    computeBorderRects();
    // The area inside both borders, in absolute pixels: x 100, width 300 and insets of 5 give L
    // 105 and R 395.
    int L = int(rect.x + insetLeft);
    int T = int(rect.y + insetTop);
    int R = int(rect.x + rect.width - insetRight);
    int B = int(rect.y + rect.height - insetBottom);
    if (!parent)
        placeRoot();

    // Pass 1: docked children take strips of the remaining area.
    for (auto& cp : children) {
        // List order matters, as each docked child takes from what earlier ones left. In an 800 by
        // 600 area, a top child of 50 followed by a left child gives the left one y 50 and height
        // 550; the other way round it gets the full 600.
        GuiElement& c = *cp;
        const int dw = c.design.width;
        const int dh = c.design.height;
        switch (c.anchor.mode) {
        case 1:
            c.rect.x = L;
            c.rect.y = T;
            c.rect.width = R - L;
            c.rect.height = std::min(dh, B - T);
            T += c.rect.height;
            break;
        case 2:
            c.rect.x = L;
            c.rect.width = R - L;
            c.rect.height = std::min(dh, B - T);
            // Needs the height from the line above, which may have been cut to the space left.
            c.rect.y = B - c.rect.height;
            B -= c.rect.height;
            break;
        case 3:
            c.rect.x = L;
            c.rect.y = T;
            c.rect.width = std::min(dw, R - L);
            c.rect.height = B - T;
            L += c.rect.width;
            break;
        case 4:
            c.rect.y = T;
            c.rect.width = std::min(dw, R - L);
            c.rect.height = B - T;
            c.rect.x = R - c.rect.width;
            R -= c.rect.width;
            break;
        default:
            break;
        }
    }

    // Pass 2: the others within what is left. Positions count from the outer edges as the docked
    // children left them; a fill child empties the remaining area but moves no edge.
    const double OL = L - insetLeft;
    // Adding the insets back makes design positions ignore the border: with a parent at y 100 and
    // an inset of 5, T is 105 but OT is 100, so dy 20 lands at 120. The centring rules use the
    // inner area instead.
    const double OT = T - insetTop;
    const double OR = R + insetRight;
    const double OB = B + insetBottom;
    for (auto& cp : children) {
        GuiElement& c = *cp;
        const double dx = c.design.x;
        const double dy = c.design.y;
        const int dw = c.design.width;
        const int dh = c.design.height;
        auto horizontalByPosition = [&] {
            if (dx > 0)
                c.rect.x = OL + dx;
            else
                c.rect.x = c.design.fixed ? OR + dx : OR + dx - dw;
            // Relies on x being set just before. With OR 400 and x 350, a width of 80 is cut to
            // 50, while a fixed child keeps 80 and sticks out. Heights are cut in either case.
            c.rect.width = c.design.fixed ? dw : std::min(dw, int(OR - c.rect.x));
        };
        auto verticalByPosition = [&] {
            c.rect.y = dy > 0 ? OT + dy : OB + dy - dh;
            c.rect.height = std::min(dh, int(OB - c.rect.y));
        };
        // The lambda sees L and R by reference, so it centres in the area as it is when called. L
        // 100, R 500, fx 0.5 and width 100 give x 250.
        auto horizontalCentred = [&] {
            c.rect.width = std::min(dw, R - L);
            c.rect.x = std::max(double(L), std::min(L + (R - L) * c.anchor.fx - half(c.rect.width),
                                                    double(R - c.rect.width)));
        };
        auto verticalCentred = [&] {
            c.rect.height = std::min(dh, B - T);
            c.rect.y = std::max(double(T), std::min(T + (B - T) * c.anchor.fy - half(c.rect.height),
                                                    double(B - c.rect.height)));
        };
        if (c.anchor.mode == 5) {
            // Fills what is left.
            c.rect.x = L;
            c.rect.width = R - L;
            // Done after the width is taken. A later centred or fill sibling now finds zero width,
            // while siblings placed by position still use OL to OB.
            R = L;
            c.rect.y = T;
            c.rect.height = B - T;
            B = T;
        } else {
            placeByRules(c.anchor.mode, horizontalByPosition, verticalByPosition, horizontalCentred,
                         verticalCentred);
        }
    }

    // Comes last because each child derives its own inner area from the rect just assigned to it.
    for (auto& c : children)
        c->layout();
}

void GuiElement::moveBy(double dx, double dy) {
    // Moves the computed rects only. The design stays, so a later layout may place the elements
    // anew, and the border strips follow only when they are recomputed.
    rect.x += dx;
    rect.y += dy;
    for (auto& c : children)
        c->moveBy(dx, dy);
}

void GuiElement::setPosition(double x, double y) {
    const int ox = int(rect.x - x);
    const int oy = int(rect.y - y);
    rect.x = x;
    rect.y = y;
    // The current size becomes the design size as well, so a width cut by an earlier layout is
    // kept from here on.
    design = rect;
    for (auto& c : children)
        c->shiftHalf(ox, oy);
    if (parent)
        parent->layout();
}

void GuiElement::shiftHalf(double dx, double dy) {
    if (parent)
        return;
    moveBy(dx / 2, dy / 2);
}

void GuiElement::computeInsets() {
    // Cleared first so that repeated calls do not add up. Both borders count on a shared side:
    // outer 2 and inner 3 give an inset of 5.
    insetLeft = insetRight = insetTop = insetBottom = 0;
    auto add = [this](const GuiBorder& b) {
        if (b.sides & guiSide::kLeft)
            insetLeft += b.width;
        if (b.sides & guiSide::kRight)
            insetRight += b.width;
        if (b.sides & guiSide::kTop)
            insetTop += b.width;
        if (b.sides & guiSide::kBottom)
            insetBottom += b.width;
    };
    add(border);
    add(innerBorder);
}

void GuiElement::setBorder(int sides, int width) {
    border = {sides, width};
    // Has to precede layout(), which reads the insets to find the children's area.
    computeInsets();
    layout();
}

void GuiElement::setInnerBorder(int sides, int width) {
    innerBorder = {sides, width};
    computeInsets();
    layout();
}

void GuiElement::computeBorderRects() {
    const double x = rect.x;
    const double y = rect.y;
    const double w = rect.width;
    const double h = rect.height;
    const int b1 = border.width;
    const int b2 = innerBorder.width;
    auto strip = [](double l, double t, double r, double b) {
        return ScreenRect(int(l), int(t), int(r), int(b));
    };

    // Strips of sides that are not set keep their former values, so a reader must check sides
    // before using one.
    borderStrips.sides = border.sides;
    if (border.sides & guiSide::kTop)
        borderStrips.top = strip(x, y, x + w, y + b1);
    if (border.sides & guiSide::kBottom)
        borderStrips.bottom = strip(x, y + h - b1, x + w, y + h);
    if (border.sides & guiSide::kLeft)
        borderStrips.left = strip(x, y, x + b1, y + h);
    if (border.sides & guiSide::kRight)
        borderStrips.right = strip(x + w - b1, y, x + w, y + h);

    innerStrips.sides = innerBorder.sides;
    // An inner strip steps past the outer border of its own side only. With outer 2 and inner 3 on
    // the left, it runs from x + 2 to x + 5.
    auto outerOf = [&](int side) { return (border.sides & side) ? b1 : 0; };
    if (innerBorder.sides & guiSide::kTop) {
        const int o = outerOf(guiSide::kTop);
        innerStrips.top = strip(x, y + o, x + w, y + o + b2);
    }
    if (innerBorder.sides & guiSide::kBottom) {
        const int o = outerOf(guiSide::kBottom);
        innerStrips.bottom = strip(x, y + h - o - b2, x + w, y + h - o);
    }
    if (innerBorder.sides & guiSide::kLeft) {
        const int o = outerOf(guiSide::kLeft);
        innerStrips.left = strip(x + o, y, x + o + b2, y + h);
    }
    if (innerBorder.sides & guiSide::kRight) {
        const int o = outerOf(guiSide::kRight);
        innerStrips.right = strip(x + w - o - b2, y, x + w - o, y + h);
    }
}

namespace {

/// The sides of sides whose strip of the given width holds (x, y) of rect; reduce: per side the
/// width of an outer border to step over first (0 for none).
int edgeMask(const GuiRect& r, int x, int y, int sides, int width, const int reduce[4]) {
    int mask = 0;
    // Distances are measured from the start of the strip: with the rect at 10, an outer border of
    // 2 and an inner width of 3, the left side answers for x 12 to 15, both ends included.
    const int dLeft = int(x - r.x) - reduce[0];
    const int dRight = int(x - (r.x + r.width)) + reduce[1];
    const int dTop = int(y - r.y) - reduce[2];
    const int dBottom = int(y - (r.y + r.height)) + reduce[3];
    // Each side looks at its own axis alone, so a corner reports two bits, such as left and top
    // together as 5. A point outside the rect can match too.
    if ((sides & guiSide::kLeft) && dLeft >= 0 && dLeft <= width)
        mask |= guiSide::kLeft;
    if ((sides & guiSide::kRight) && dRight >= -width && dRight < 1)
        mask |= guiSide::kRight;
    if ((sides & guiSide::kTop) && dTop >= 0 && dTop <= width)
        mask |= guiSide::kTop;
    if ((sides & guiSide::kBottom) && dBottom >= -width && dBottom < 1)
        mask |= guiSide::kBottom;
    return mask;
}

} // namespace

int GuiElement::borderHit(int x, int y) const {
    const int none[4] = {0, 0, 0, 0};
    return edgeMask(rect, x, y, border.sides, border.width, none);
}

int GuiElement::innerBorderHit(int x, int y) const {
    auto outer = [this](int side) { return (border.sides & side) ? border.width : 0; };
    // The order left, right, top, bottom must match the indices edgeMask reads.
    const int reduce[4] = {outer(guiSide::kLeft), outer(guiSide::kRight), outer(guiSide::kTop),
                           outer(guiSide::kBottom)};
    int mask = edgeMask(rect, x, y, innerBorder.sides, innerBorder.width, reduce);
    // Set wherever the point lies, so a non-zero mask does not prove a hit; test the side bits.
    if (innerBorder.sides & guiSide::kMarker)
        mask |= guiSide::kMarker;
    return mask;
}

// ---- hit testing --------------------------------------------------------------------------------

GuiElement* GuiElement::hitTest(int px, int py, bool any) {
    // Truncation goes towards zero, so with the rect at 10.5 a point at 10 gives 0 and still
    // counts as inside.
    const int dx = int(px - rect.x);
    const int dy = int(py - rect.y);
    // Returns before the children are asked, so parts of a child outside its parent cannot be hit.
    if (dx < 0 || dx >= rect.width || dy < 0 || dy >= rect.height)
        return nullptr;
    const bool candidate = desc.alpha > 0.f && (any || (behaviour.visible && behaviour.clickable));
    // Last child first, because draw() paints it on top. This element is only the fallback, so a
    // button on a non-clickable panel is still found.
    if (behaviour.childrenShown)
        for (std::size_t i = children.size(); i-- > 0;)
            if (GuiElement* hit = children[i]->hitTest(px, py, any))
                return hit;
    return candidate ? this : nullptr;
}

// ---- per frame ----------------------------------------------------------------------------------

void GuiElement::update(float dt) {
    const float a = desc.alpha + desc.alphaSpeed * dt;
    desc.alpha = std::min(a, desc.maxAlpha);
    // The lower bound is applied last and therefore wins if the bounds ever cross.
    if (desc.alpha < desc.minAlpha)
        desc.alpha = desc.minAlpha;
    for (auto& c : children)
        c->update(dt);
    if (desc.hoverAnimation)
        desc.hoverAnimation->update(dt);
    if (sliding)
        updateSlide(dt);
}

void GuiElement::draw() {
    // Hides the whole subtree, whatever the children's own visible flags say.
    if (!behaviour.visible)
        return;
    // An element lacking an owner or callback still draws its children, so it can serve as a plain
    // container.
    if (behaviour.owner && behaviour.callback)
        (behaviour.owner->*behaviour.callback)(this, &rect, &source);
    if (behaviour.childrenShown)
        for (auto& c : children)
            c->draw();
}

void GuiElement::fadeIn() {
    // At 255 per second a rise from 0 to 255 takes one second. The speed stays set afterwards, and
    // the clamp in update() holds alpha at maxAlpha.
    desc.alphaSpeed = 255.f;
    for (auto& c : children)
        c->fadeIn();
}

void GuiElement::fadeOut() {
    // Ends at minAlpha, not necessarily at 0; an element with a minimum above 0 can still be hit.
    desc.alphaSpeed = -255.f;
    for (auto& c : children)
        c->fadeOut();
}

void GuiElement::setAlpha(float a) {
    // Not clamped here; the next update() brings it within each element's own bounds.
    desc.alpha = a;
    for (auto& c : children)
        c->setAlpha(a);
}

void GuiElement::setMinAlpha(float a) {
    desc.minAlpha = a;
    for (auto& c : children)
        c->setMinAlpha(a);
}

// ---- shared values ------------------------------------------------------------------------------

GuiElement* GuiElement::shareHolder() {
    GuiElement* e = this;
    // Only the parents' flags count, not this element's own. The climb stops at the first
    // unflagged parent, even if one further up is flagged.
    while (e->parent && e->parent->desc.shareFlag)
        e = e->parent;
    return e;
}

int GuiElement::getSharedValue0() {
    return shareHolder()->desc.values[0];
}

int GuiElement::getSharedValue1() {
    GuiElement* e = this;
    // Climbs only while the parent's own resolved value is at least 1. With values 5, 0, 0 from a
    // flagged root through a flagged middle to a leaf, the leaf gets 5; if the root holds 0, the
    // leaf keeps its own.
    while (e->parent && e->parent->desc.shareFlag && e->parent->getSharedValue1() >= 1)
        e = e->parent;
    return e->desc.values[1];
}

void GuiElement::setSharedValue(int v) {
    shareHolder()->desc.values[2] = v;
}

// ---- slide --------------------------------------------------------------------------------------

void GuiElement::setCollapsible(int x, int y, int width, int height) {
    collapsedRect = GuiRect(x, y, width, height, false);
    // The rect at this moment becomes the expanded size, so call this once the element has its
    // final layout.
    expandedRect = rect;
    slide.elapsed = 0.0;
    slide.duration = 1.0;
    slide.start = slide.current = {float(expandedRect.width), float(expandedRect.height)};
    slide.target = {float(collapsedRect.width), float(collapsedRect.height)};
    collapsed = false;
    slideLastWidth = rect.width;
}

void GuiElement::expand() {
    sliding = true;
    // Starting from the current size lets a slide be reversed midway without a jump; it then takes
    // the full duration again.
    slide.start = slide.current;
    slide.target = {float(expandedRect.width), float(expandedRect.height)};
    slide.elapsed = 0.0;
}

void GuiElement::collapse() {
    sliding = true;
    slide.start = slide.current;
    slide.target = {float(collapsedRect.width), float(collapsedRect.height)};
    slide.elapsed = 0.0;
}

bool GuiElement::toggleCollapsed() {
    if (collapsed)
        expand();
    else
        collapse();
    // expand() and collapse() leave this flag alone, so calling them directly does not change what
    // the next toggle does.
    collapsed = !collapsed;
    return collapsed;
}

void GuiElement::updateSlide(double dt) {
    slide.update(dt);
    // Only the width follows the slide; the height is left as it is. Going from 200 to 180 moves x
    // by 20 to the right.
    rect.width = int(slide.current.x);
    // The right edge stays where it is.
    rect.x -= slide.current.x - slideLastWidth;
    slideLastWidth = slide.current.x;
    if (slide.elapsed >= slide.duration)
        sliding = false;
    // Run at every step so the border strips and children follow the new width.
    layout();
}
