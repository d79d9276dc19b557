/*
 * Reads sprite animations from node trees and plays them. A frame list cuts images into frames
 * sorted by key; an animation refers to such a list, picks frames from it through its own order
 * table, and moves a fractional position through that table with each update. The manager stores
 * lists and animations under unique names and lends out plain pointers, so it must outlive their
 * users. Lists have to be stored before the animations that name them, because an animation looks
 * up its list once, while it is built.
 */
#include "gfx/Animation.h"

#include "core/FindByName.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "core/SearchPath.h"
#include "gfx/GameFiles.h"
#include "gfx/ResourceArchive.h"
#include "platform/base/CRuntime.h"

#include <algorithm>
#include <cstdint>

// Sections: images | frame lists | play types | animations | store

// ---- images -------------------------------------------------------------------------------------

namespace {

// Stands in when no image loader is set: frames then have keys and order but no texture, so
// animations can still be timed and stepped.
class NoImages final : public AnimationImages {
public:
    TexturPtr load(const std::string&, const SearchPath&, GobArchive*) override {
        // A null pointer never runs its deleter; the empty one is there only because the type asks
        // for one.
        return TexturPtr(nullptr, [](Textur*) {});
    }
    platform::Rect rectOf(const Textur*) const override { return {}; }
};

// Shared by the whole program and read when a manager is built, so a change does not reach
// managers that already exist.
std::unique_ptr<AnimationImages> (*imagesFactory)() = nullptr;

/// A grid entry cannot make more frames than this; a crafted file cannot exhaust memory.
constexpr std::int64_t kMaxCellsPerEntry = 1 << 16;

// Accepts a null node, so that callers can look up keys without checking the parent first.
const Node* child(const Node* n, const char* key) {
    return n ? n->getChild(0, key) : nullptr;
}

std::string textOf(const Node* n, const char* key) {
    const Node* c = child(n, key);
    return c ? c->getText(0, "") : std::string();
}

/// Rectangle moved by (dx, dy) with wrapping arithmetic (grid numbers come from files).
platform::Rect moved(const platform::Rect& r, std::int64_t dx, std::int64_t dy) {
    return {std::int32_t(r.left + dx), std::int32_t(r.top + dy), std::int32_t(r.right + dx),
            std::int32_t(r.bottom + dy)};
}

// The deleter moves along with the pointer, so the image is still released in the way its loader
// chose.
std::shared_ptr<Textur> share(TexturPtr p) {
    if (!p)
        return nullptr;
    return std::shared_ptr<Textur>(std::move(p));
}

} // namespace

// Never returns null: with no factory, or a factory that yields nothing, the imageless loader is
// used.
std::unique_ptr<AnimationImages> makeAnimationImages() {
    if (imagesFactory)
        if (std::unique_ptr<AnimationImages> images = imagesFactory())
            return images;
    return std::make_unique<NoImages>();
}

void setAnimationImagesFactory(std::unique_ptr<AnimationImages> (*factory)()) {
    imagesFactory = factory;
}

// ---- frame lists --------------------------------------------------------------------------------

AnimationFrames::AnimationFrames(std::string n) : name(std::move(n)) {}

AnimationFrames::AnimationFrames(const Node* node, GobArchive* archive, AnimationImages* images) {
    if (!node)
        return;
    name = textOf(node, "NAME");
    // Stops at the first index without an entry. File order matters only between equal keys, where
    // single frames come before sheet frames because they are read first.
    for (int i = 0; const Node* entry = node->getChild(i, "FRAME"); ++i)
        readFrame(entry, archive, images);
    for (int i = 0; const Node* entry = node->getChild(i, "ANIMATIONFILE"); ++i)
        readSheet(entry, archive, images);
}

AnimationFrames::~AnimationFrames() = default;

void AnimationFrames::readFrame(const Node* entry, GobArchive* archive, AnimationImages* images) {
    // Search paths are taken from the entry itself here, while a sheet has them in a SEARCHPATH
    // child.
    const SearchPath paths(entry);
    AnimFrame frame;
    if (const Node* file = child(entry, "TEXTUR_FILE"); file && images) {
        std::shared_ptr<Textur> image = share(images->load(file->getText(0, ""), paths, archive));
        if (image) {
            // The frame holds a plain pointer and frameImages keeps the image alive, so the
            // pointer is taken before the image is moved away.
            frame.texture = image.get();
            frame.rect = images->rectOf(image.get());
            frameImages.push_back(std::move(image));
        }
    }
    // Replaces the rectangle of the whole image, and applies even when no image was loaded.
    if (const Node* r = child(entry, "TEX_RECT"))
        frame.rect = {r->getInt(0, 0), r->getInt(1, 0), r->getInt(2, 0), r->getInt(3, 0)};
    if (const Node* k = child(entry, "OFFSET"))
        frame.key = k->getInt(0, 0);
    insertFrame(frame);
}

void AnimationFrames::readSheet(const Node* entry, GobArchive* archive, AnimationImages* images) {
    const SearchPath paths(child(entry, "SEARCHPATH"));
    platform::Rect first;
    if (const Node* file = child(entry, "TEXTUR_FILE"); file && images) {
        // A sheet that cannot be loaded still takes its place in the list: its frames have no
        // image, rather than the image of the sheet before.
        std::shared_ptr<Textur> sheet = share(images->load(file->getText(0, ""), paths, archive));
        if (sheet)
            first = images->rectOf(sheet.get());
        sheets.push_back(std::move(sheet));
    } else if (!sheets.empty() && sheets.back() && images) {
        // An entry without a file goes on cutting the latest sheet, starting from that sheet's
        // whole rectangle.
        first = images->rectOf(sheets.back().get());
    }
    // Gives the top-left cell of the grid; its width and height are also the step from one cell to
    // the next.
    if (const Node* r = child(entry, "FIRST_FRAME"))
        first = {r->getInt(0, 0), r->getInt(1, 0), r->getInt(2, 0), r->getInt(3, 0)};
    std::int64_t columns = 1;
    std::int64_t rows = 1;
    if (const Node* n = child(entry, "ANZAHL")) {
        columns = n->getInt(0, 1);
        rows = n->getInt(1, 1);
    }
    std::int64_t base = 0;
    if (const Node* k = child(entry, "OFFSET"))
        base = k->getInt(0, 0);
    // Computed in 64 bits, so that extreme coordinates from a file cannot overflow the
    // subtraction.
    const std::int64_t w = std::int64_t(first.right) - first.left;
    const std::int64_t h = std::int64_t(first.bottom) - first.top;
    Textur* texture = sheets.empty() ? nullptr : sheets.back().get();

    // Picks single cells by number and ignores the row count. With 4 columns, a first cell of (0,
    // 0, 32, 32) and a base of 10, cell 6 lies in row 1, column 2: its rectangle is (64, 32, 96,
    // 64) and its key 16. The key, not the place in this list, decides where the frame ends up.
    if (const Node* cells = child(entry, "REIHENFOLGE")) {
        // No columns: no cell can be named (and the cell number cannot be divided).
        if (columns == 0)
            return;
        const int n = std::min<int>(cells->getValueCount(), int(kMaxCellsPerEntry));
        for (int i = 0; i < n; ++i) {
            const std::int64_t v = cells->getInt(i, 0);
            const std::int64_t r = v / columns;
            const std::int64_t c = v % columns;
            insertFrame({texture, moved(first, c * w, r * h), std::int32_t(v + base)});
        }
        return;
    }
    // The product cannot overflow, as both factors come from int values and are multiplied in 64
    // bits.
    if (columns <= 0 || rows <= 0 || columns * rows > kMaxCellsPerEntry)
        return;
    // Numbers the cells row by row: 4 columns and 2 rows with a base of 0 give the keys 0 to 7.
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < columns; ++c)
            insertFrame({texture, moved(first, c * w, r * h), std::int32_t(base + r * columns + c)});
}

// Keeps the list sorted by key. A frame whose key is already there goes behind its equals, so they
// stay in the order of reading: a new 3 in 1, 3, 3, 5 lands just before the 5.
void AnimationFrames::insertFrame(const AnimFrame& frame) {
    auto at = std::upper_bound(frames.begin(), frames.end(), frame.key,
                               [](int key, const std::shared_ptr<AnimFrame>& f) { return key < f->key; });
    frames.insert(at, std::make_shared<AnimFrame>(frame));
}

// Out-of-range numbers give null, which matters because order tables from files reach this
// unchecked.
const AnimFrame* AnimationFrames::getFrame(int i) const {
    if (i < 0 || i >= int(frames.size()))
        return nullptr;
    return frames[std::size_t(i)].get();
}

// Maps t from 0 to 1 onto the list: with 5 frames, 0.5 gives index 2 and 1 gives index 4.
const AnimFrame* AnimationFrames::getFrameAt(double t) const {
    if (frames.empty())
        return nullptr;
    const double index = double(frames.size() - 1) * t;
    // Written as a negation so that NaN is turned away too, before the cast to int.
    if (!(index >= 0.0) || index >= double(frames.size()))
        return nullptr;
    return getFrame(int(index));
}

Textur* AnimationFrames::getSheet(int i) const {
    return i >= 0 && i < int(sheets.size()) ? sheets[std::size_t(i)].get() : nullptr;
}

// ---- play types ---------------------------------------------------------------------------------

int playType::fromText(const std::string& text) {
    if (text == "FORWARD_BACKWARD")
        return kForwardBackward;
    if (text == "CLAMP")
        return kClamp;
    if (text == "FW_BW_STOP")
        return kForwardBackwardStop;
    if (text == "TIMER")
        return kTimer;
    if (text == "ONCE")
        return kOnce;
    // Unknown or empty text plays as a loop.
    return kLoop;
}

// ---- animations ---------------------------------------------------------------------------------

Animation::Animation(const Node* node, GobArchive* archive, AnimationManager* manager) {
    if (!node) {
        logLine(8, 0, "Animation::Animation   Kann keine leere Animation erstellen!");
        return;
    }
    name = textOf(node, "NAME");
    // A list given by name wins over an inline one. It is only looked up, not loaded, so frames
    // stays null when it is not stored yet.
    if (const Node* listName = child(node, "ANIMATION_FRAME_NAME")) {
        frames = manager ? manager->findFrames(listName->getText(0, "")) : nullptr;
    } else if (const Node* inline_ = child(node, "ANIMATION_FRAME")) {
        auto built =
            std::make_unique<AnimationFrames>(inline_, archive, manager ? manager->getImages() : nullptr);
        // Nameless lists stay out of the store, where an empty name counts like any other and a
        // second one would be dropped as a duplicate.
        if (manager && !built->getName().empty()) {
            // The store alone owns named lists; when the name was taken the stored list is played.
            frames = manager->addFrames(std::move(built));
        } else {
            ownedFrames = std::move(built);
            frames = ownedFrames.get();
        }
    }
    const int count = frames ? frames->getFrameCount() : 0;
    maxFrames = count;
    if (const Node* list = child(node, "FRAMES")) {
        // Entries are indexes into the frame list, so a file can repeat, skip or reorder frames.
        // The number of entries, not of frames, is the length of the animation.
        order.reserve(std::size_t(list->getValueCount()));
        for (int i = 0; i < list->getValueCount(); ++i)
            order.push_back(list->getInt(i, 0));
    } else {
        // Without a table each frame is played once, in key order.
        for (int i = 0; i < count; ++i)
            order.push_back(i);
    }
    if (const Node* n = child(node, "MAXFRAMES"))
        maxFrames = n->getInt(0, maxFrames);
    if (const Node* n = child(node, "STARTFRAME"))
        startFrame = n->getInt(0, 0);
    if (const Node* n = child(node, "INVERT"))
        invert = n->getBool(0, false);
    if (const Node* n = child(node, "OFFSET")) {
        offsetX = n->getFloat(0, 0.f);
        offsetY = n->getFloat(1, 0.f);
    }
    // In table entries per unit of dt, since update() advances by dt * speed.
    if (const Node* n = child(node, "SPEED"))
        speed = n->getDouble(0, 25.0);
    if (const Node* n = child(node, "PLAY_TYP"))
        type = playType::fromText(n->getText(0, ""));
}

Animation::~Animation() = default;

std::unique_ptr<Animation> Animation::clone() const {
    std::unique_ptr<Animation> copy(new Animation(*this));
    // The copy plays the same list but never releases it; the original outlives its copies.
    copy->ownedFrames = nullptr;
    return copy;
}

// One call runs one of three phases: holding at the end, running backward, or running forward. A
// change of phase takes effect with the next call.
void Animation::update(double dt) {
    const int n = int(order.size());
    if (waiting) {
        waitTime -= dt;
        // Holds the last entry until the waiting time is used up, then the way back begins.
        frame = n - 1;
        if (waitTime < 0.0) {
            waiting = false;
            backward = true;
        }
    } else if (backward) {
        frame -= dt * speed;
        if (frame <= 0.0) {
            frame = 0.0;
            backward = false;
            // These two types end after one trip there and back. With speed at 0 the next forward
            // phase does not move; kForwardBackward keeps its speed and sets off again.
            if (type == playType::kForwardBackwardStop || type == playType::kTimer) {
                speed = 0.0;
                finished = true;
            }
        }
    } else {
        frame += dt * speed;
        // Tested against n, not n - 1, so that the last entry is shown as long as the others. With
        // 4 entries and steps of 1, position 4 still shows entry 3, and only 5 ends the pass.
        if (frame > n) {
            // The position for the types that stop at the end, wait there or turn round; kLoop and
            // kClamp set it back to 0.
            frame = n - 1;
            switch (type) {
            case playType::kLoop:
                frame = 0.0;
                // Marks a completed pass; the loop itself keeps running.
                finished = true;
                break;
            case playType::kOnce:
                speed = 0.0;
                finished = true;
                break;
            case playType::kClamp:
                // Stops like kOnce, but on the first entry instead of the last.
                speed = 0.0;
                finished = true;
                frame = 0.0;
                break;
            case playType::kTimer:
                waiting = true;
                break;
            case playType::kForwardBackward:
            case playType::kForwardBackwardStop:
                backward = true;
                break;
            default:
                break;
            }
        }
        // With an empty table the end position above is -1; this brings it back to 0.
        if (frame < 0.0)
            frame = 0.0;
    }
    // Uses the speed after the phases above, so a step that stops the animation adds nothing.
    // Backward and waiting steps count as well, which makes this a total and not a position.
    framesPlayed += speed * dt;
}

const AnimFrame* Animation::getCurrentFrame() const {
    const int n = int(order.size());
    if (n == 0 || !frames)
        return nullptr;
    int t = 0;
    // The position can lie beyond the last entry, through update() or setFrame(), so it is held
    // there.
    if (frame >= double(n - 1))
        t = n - 1;
    else if (frame > 0.0)
        t = int(frame);
    // Inverting mirrors the place in the table and leaves the playback as it is: with 4 entries,
    // position 1.7 is entry 1, or entry 2 when inverted.
    const int index = order[std::size_t(invert ? n - 1 - t : t)];
    return frames->getFrame(index);
}

// Only negative values are corrected; getCurrentFrame() deals with ones that are too large. Speed
// stays as it is, so an animation that has stopped does not start again.
void Animation::setFrame(int f) {
    frame = f < 0 ? 0 : f;
    backward = false;
    framesPlayed = 0.0;
}

// Ignores invert, and gives null for a start outside the table instead of the nearest entry.
const AnimFrame* Animation::getStartFrame() const {
    if (!frames || startFrame < 0 || startFrame >= int(order.size()))
        return nullptr;
    return frames->getFrame(order[std::size_t(startFrame)]);
}

// ---- store --------------------------------------------------------------------------------------

AnimationManager::AnimationManager() : images(makeAnimationImages()) {}

AnimationManager::AnimationManager(std::unique_ptr<AnimationImages> i)
    : images(i ? std::move(i) : makeAnimationImages()) {}

// Users go before what they use: animations point into the frame lists, and the lists hold images
// that came from the loader.
AnimationManager::~AnimationManager() {
    animations.clear();
    frameLists.clear();
    images.reset();
}

// Frame lists are read first because the animations after them look up their lists by name.
// Testing the name beforehand avoids loading images for a list that addFrames() would throw away.
void AnimationManager::load(const Node* root, GobArchive* archive) {
    if (!root)
        return;
    for (int i = 0; const Node* entry = root->getChild(i, "ANIMATION_FRAMES"); ++i)
        if (!hasFrames(textOf(entry, "NAME")))
            addFrames(std::make_unique<AnimationFrames>(entry, archive, images.get()));
    for (int i = 0; const Node* entry = root->getChild(i, "ANIMATION"); ++i)
        if (!hasAnimation(textOf(entry, "NAME")))
            addAnimation(std::make_unique<Animation>(entry, archive, this));
}

void AnimationManager::loadFile(const std::string& file) {
    GobArchive* archive = resourceArchive();
    std::unique_ptr<Node> root = Node::load(file, archive);
    load(root.get(), archive);
}

Animation* AnimationManager::loadAnimationFromNode(const std::string& wanted, const Node* root,
                                                   GobArchive* archive) {
    if (!root)
        return nullptr;
    const Node* entry = nullptr;
    for (int i = 0; const Node* c = root->getChild(i, "ANIMATION"); ++i)
        if (textOf(c, "NAME") == wanted) {
            entry = c;
            break;
        }
    if (!entry)
        return nullptr;
    // Checked only after the entry was found, so a name missing from this tree gives null even if
    // the store has it.
    if (Animation* stored = findAnimation(wanted))
        return stored;
    const std::string listName = textOf(entry, "ANIMATION_FRAME_NAME");
    for (int i = 0; const Node* c = root->getChild(i, "ANIMATION_FRAMES"); ++i)
        if (textOf(c, "NAME") == listName) {
            // The list has to be stored before the animation is built below, or the lookup by name
            // would find nothing.
            if (!hasFrames(listName))
                addFrames(std::make_unique<AnimationFrames>(c, archive, images.get()));
            break;
        }
    return addAnimation(std::make_unique<Animation>(entry, archive, this));
}

Animation* AnimationManager::loadAnimation(const std::string& wanted, const std::string& file) {
    if (wanted.empty())
        return nullptr;
    GobArchive* archive = resourceArchive();
    // Objects ask for their animations one by one from the same few files: each is parsed once.
    const std::shared_ptr<const Node> root = loadSharedTree(file, archive);
    return loadAnimationFromNode(wanted, root.get(), archive);
}

// A stored animation is returned without touching the file, so the file matters only for the first
// request of a name.
Animation* AnimationManager::findOrLoadAnimation(const std::string& wanted, const std::string& file) {
    if (Animation* stored = findAnimation(wanted))
        return stored;
    if (file.empty())
        return nullptr;
    return loadAnimation(wanted, file);
}

Animation* AnimationManager::findAnimation(const std::string& wanted) const {
    return findLastBy(animations, &Animation::name, wanted);
}

// Hands out a copy with a playback position of its own. It still uses the stored frames, so it
// must not outlive the manager.
std::unique_ptr<Animation> AnimationManager::getAnimation(const std::string& wanted) const {
    const Animation* stored = findAnimation(wanted);
    return stored ? stored->clone() : nullptr;
}

bool AnimationManager::hasAnimation(const std::string& wanted) const {
    return std::any_of(animations.begin(), animations.end(),
                       [&](const auto& a) { return a->name == wanted; });
}

bool AnimationManager::hasFrames(const std::string& wanted) const {
    return std::any_of(frameLists.begin(), frameLists.end(),
                       [&](const auto& f) { return f->getName() == wanted; });
}

AnimationFrames* AnimationManager::findFrames(const std::string& wanted) const {
    for (auto it = frameLists.rbegin(); it != frameLists.rend(); ++it)
        if ((*it)->getName() == wanted)
            return it->get();
    return nullptr;
}

// When the name is taken, the new animation is destroyed and the stored one returned, so callers
// must go on with the returned pointer.
Animation* AnimationManager::addAnimation(std::unique_ptr<Animation> animation) {
    if (!animation)
        return nullptr;
    if (Animation* stored = findAnimation(animation->name))
        return stored;
    animations.push_back(std::move(animation));
    return animations.back().get();
}

AnimationFrames* AnimationManager::addFrames(std::unique_ptr<AnimationFrames> frames) {
    if (!frames)
        return nullptr;
    if (AnimationFrames* stored = findFrames(frames->getName()))
        return stored;
    frameLists.push_back(std::move(frames));
    return frameLists.back().get();
}

// Reaches stored animations only; whoever holds a copy from getAnimation() has to update it.
void AnimationManager::updateAll(double dt) {
    for (auto& a : animations)
        a->update(dt);
}

// Returns the stored animation itself, rewound to its start, so other users of the same animation
// see the rewind too.
Animation* AnimationManager::getRandomAnimation() {
    if (animations.empty())
        return nullptr;
    Animation* a = animations[std::size_t(platform::crtRand()) % animations.size()].get();
    a->frame = 0.0;
    a->framesPlayed = 0.0;
    a->backward = false;
    return a;
}
