/*
 * Keeps a screen's window trees and tracks which element the mouse is over. mouseHit() picks the
 * element and its hover record, and update() then strengthens that record and weakens the others
 * until they are erased. hovered and hoverRecord are plain pointers into data owned by the windows
 * and by hovers, so whatever deletes an element or a record has to clear them first;
 * elementDeleted() does this for single elements.
 */
#include "ui/GUIDrawKlasse.h"

#include "core/FrameTimer.h"
#include "gfx/Animation.h"

#include <algorithm>

GUIDrawKlasse::GUIDrawKlasse(int count, const FrameTimer* t) : timer(t), windowCount(std::max(0, count)) {
    makeSlots();
    GuiElement::addWatcher(this);
}

GUIDrawKlasse::~GUIDrawKlasse() {
    // References first, so that deleting the trees has nothing left to drop.
    hovered = nullptr;
    hoverRecord = nullptr;
    // From here on the deletion of the roots is no longer reported to this half-destroyed object.
    GuiElement::removeWatcher(this);
    for (int i = 0; i < int(windows.size()); ++i) {
        windows[std::size_t(i)].reset();
        visible[std::size_t(i)].reset();
    }
    hovers.clear();
}

// Each flag is its own heap bool, so getWindowFlag() can hand out a pointer that stays good until
// the slots are made again.
void GUIDrawKlasse::makeSlots() {
    windows.clear();
    visible.clear();
    for (int i = 0; i < windowCount; ++i) {
        windows.emplace_back();
        visible.push_back(std::make_unique<bool>(false));
    }
}

// The hover data goes before the roots, so no record is left pointing into a deleted tree.
// currentWindow keeps its value although every flag is now off.
void GUIDrawKlasse::clearWindows() {
    hovered = nullptr;
    hoverRecord = nullptr;
    hovers.clear();
    for (auto& w : windows)
        w.reset();
    makeSlots();
}

void GUIDrawKlasse::elementDeleted(GuiElement* element) {
    if (hovered == element)
        hovered = nullptr;
    // Has to run before the erase below, which frees the record that hoverRecord points to.
    if (hoverRecord && hoverRecord->element == element)
        hoverRecord = nullptr;
    std::erase_if(hovers, [element](const std::unique_ptr<GuiHover>& h) { return h->element == element; });
}

void GUIDrawKlasse::update() {
    const double raw = timer ? timer->getRawDelta() : 0.0;
    const double scaled = timer ? timer->getDelta() : 0.0;
    // Runs from last to first, so erasing record i doesn't shift those still to be visited.
    for (std::size_t i = hovers.size(); i-- > 0;) {
        GuiHover* h = hovers[i].get();
        h->time += raw;
        if (h->element) {
            hoverFadeIn = h->element->getBehaviour().hoverFadeIn;
            hoverFadeOut = h->element->getBehaviour().hoverFadeOut;
        }
        if (h == hoverRecord) {
            // With a hoverFadeIn of 0.5, a frame of 0.1 seconds adds 0.2, so full strength takes
            // five frames. A time of 0 or less jumps straight to the end value, which also avoids
            // dividing by zero.
            h->fade = hoverFadeIn <= 0.0 ? 1.0 : std::clamp(h->fade + raw / hoverFadeIn, 0.0, 1.0);
        } else {
            h->fade = hoverFadeOut <= 0.0 ? 0.0 : std::clamp(h->fade - raw / hoverFadeOut, 0.0, 1.0);
            if (h->fade <= 0.0)
                hovers.erase(hovers.begin() + std::ptrdiff_t(i));
        }
    }
    for (auto& w : windows)
        if (w)
            w->update(float(scaled));
}

void GUIDrawKlasse::showWindow(int index) {
    for (auto& f : visible)
        *f = false;
    if (index >= 0 && index < windowCount)
        *visible[std::size_t(index)] = true;
    // Stored even when it is no window index, so getCurrentWindow() can return a value outside the
    // slots.
    currentWindow = index;
}

bool GUIDrawKlasse::mouseHit(float x, float y) {
    if (hovered && hovered->getDesc().hoverAnimation)
        hovered->getDesc().hoverAnimation->setSpeed(0.0);
    hovered = nullptr;
    hoverRecord = nullptr;
    for (int i = windowCount - 1; i >= 0; --i) {
        GuiElement* root = windows[std::size_t(i)].get();
        if (!root || !*visible[std::size_t(i)])
            continue;
        hovered = root->hitTest(int(x), int(y), false);
        // An element with alpha 0 doesn't end the search; the result from the next visible window
        // below replaces it.
        if (hovered && hovered->getDesc().alpha > 0.f)
            break;
    }
    if (!hovered)
        return false;
    // A record still fading out is reused, so its highlight rises again from its present strength
    // instead of starting at 0.
    hoverRecord = findHover(hovered);
    if (hovered->getDesc().hoverAnimation)
        hovered->getDesc().hoverAnimation->setSpeed(10.0);
    if (!hoverRecord) {
        hovers.push_back(std::make_unique<GuiHover>(GuiHover{hovered, 0.0, 0.0}));
        hoverRecord = hovers.back().get();
    }
    return true;
}

GuiHover* GUIDrawKlasse::findHover(const GuiElement* element) const {
    for (auto it = hovers.rbegin(); it != hovers.rend(); ++it)
        if ((*it)->element == element)
            return it->get();
    return nullptr;
}

// With an index outside the slots the passed root is deleted on return. The window's flag isn't
// touched.
GuiElement* GUIDrawKlasse::setWindow(int index, std::unique_ptr<GuiElement> root) {
    if (index < 0 || index >= windowCount)
        return nullptr;
    windows[std::size_t(index)] = std::move(root);
    return windows[std::size_t(index)].get();
}

GuiElement* GUIDrawKlasse::getWindow(int index) const {
    return index >= 0 && index < windowCount ? windows[std::size_t(index)].get() : nullptr;
}

GuiElement* GUIDrawKlasse::findElement(int id) const {
    for (int i = 0; i < windowCount; ++i)
        if (GuiElement* root = getWindow(i))
            if (GuiElement* found = root->findById(id))
                return found;
    return nullptr;
}

bool* GUIDrawKlasse::getWindowFlag(int index) const {
    return index >= 0 && index < windowCount ? visible[std::size_t(index)].get() : nullptr;
}

bool GUIDrawKlasse::isWindowVisible(int index) const {
    const bool* f = getWindowFlag(index);
    return f && *f;
}

void GUIDrawKlasse::setWindowVisible(int index, bool v) {
    if (bool* f = getWindowFlag(index))
        *f = v;
}

void GUIDrawKlasse::drawWindows() {
    for (int i = 0; i < windowCount; ++i)
        if (windows[std::size_t(i)] && *visible[std::size_t(i)])
            windows[std::size_t(i)]->draw();
}
