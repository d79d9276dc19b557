#pragma once
// Animations: frame lists cut from texture sheets (AnimationFrames), animations that play a
// sequence of those frames in one of six play types (Animation), and the per-owner store that
// reads animation files (".ani" configuration trees) and hands out shared animations or copies
// (AnimationManager).
//
// Ownership: the store owns every frame list and animation it holds; a copy from getAnimation
// belongs to the caller and shares the frame list, so the store must outlive its copies. A frame
// list owns the images it loaded (sheets and single frames), released with it; copies of a frame
// list share them. Images are loaded through the store's AnimationImages.
// Main thread only; nothing is allocated in update or getCurrentFrame.
#include "platform/base/Types.h"

#include <memory>
#include <string>
#include <vector>

class GobArchive;
class Node;
class SearchPath;
class Textur;

/// An image handle owned by whoever requested it, released through the deleter of its source.
using TexturPtr = std::unique_ptr<Textur, void (*)(Textur*)>;

/// Where a store's frame lists get their images: stands for the store's own texture cache.
class AnimationImages {
public:
    virtual ~AnimationImages() = default;
    /// Loads file, trying the folders of paths in order (the name alone when there are none),
    /// from the archive when one is given. The caller owns the result; a null handle when the
    /// image cannot be loaded.
    virtual TexturPtr load(const std::string& file, const SearchPath& paths, GobArchive* archive) = 0;
    /// The image's own rectangle (0, 0, width, height).
    virtual platform::Rect rectOf(const Textur* image) const = 0;
};

/// The images a store uses when none is given: the factory installed with
/// setAnimationImagesFactory (the texture cache, once the device exists), else one that loads
/// nothing.
std::unique_ptr<AnimationImages> makeAnimationImages();
void setAnimationImagesFactory(std::unique_ptr<AnimationImages> (*factory)());

/// One frame: the texture (may be null, not owned), its source rectangle and its order key.
struct AnimFrame {
    Textur* texture = nullptr;
    platform::Rect rect;
    int key = 0;
};

class AnimationFrames {
public:
    /// An empty list with a name.
    explicit AnimationFrames(std::string name = {});
    /// Builds a list from an "ANIMATION_FRAMES" or "ANIMATION_FRAME" node (null: empty list).
    AnimationFrames(const Node* node, GobArchive* archive, AnimationImages* images);
    /// A copy refers to the same records and images.
    AnimationFrames(const AnimationFrames&) = default;
    AnimationFrames& operator=(const AnimationFrames&) = default;
    ~AnimationFrames();

    /// Inserts before the first record whose key is greater (stable for equal keys).
    void insertFrame(const AnimFrame& frame);
    /// The i-th record, or null outside the list.
    const AnimFrame* getFrame(int i) const;
    int getFrameCount() const { return int(frames.size()); }
    /// The record at trunc((count - 1) * t); null for an empty list or outside it.
    const AnimFrame* getFrameAt(double t) const;
    const std::string& getName() const { return name; }
    /// The sheets kept by "ANIMATIONFILE" entries, in load order (null for one that could not be
    /// loaded).
    int getSheetCount() const { return int(sheets.size()); }
    Textur* getSheet(int i) const;

private:
    void readFrame(const Node* entry, GobArchive* archive, AnimationImages* images);
    void readSheet(const Node* entry, GobArchive* archive, AnimationImages* images);

    std::string name;
    std::vector<std::shared_ptr<AnimFrame>> frames;
    std::vector<std::shared_ptr<Textur>> sheets;
    /// Images of "FRAME" entries: not sheets, but released with the list all the same.
    std::vector<std::shared_ptr<Textur>> frameImages;
};

class AnimationManager;

/// Play types.
namespace playType {
inline constexpr int kLoop = 0;
inline constexpr int kForwardBackward = 1;
inline constexpr int kClamp = 2;
inline constexpr int kForwardBackwardStop = 3;
inline constexpr int kTimer = 4;
inline constexpr int kOnce = 5;
/// The type of a "PLAY_TYP" text (matched exactly); 0 for any other.
int fromText(const std::string& text);
} // namespace playType

class Animation {
public:
    /// An empty animation: no frames, type 0, speed 25.
    Animation() = default;
    /// Builds from an "ANIMATION" node. A null node logs and gives the empty animation. An inline
    /// "ANIMATION_FRAME" list goes to the manager's store and the animation plays the stored list
    /// of that name; without a manager (or without a name) the animation keeps the list itself.
    Animation(const Node* node, GobArchive* archive, AnimationManager* manager);
    ~Animation();
    Animation& operator=(const Animation&) = delete;

    /// A copy owned by the caller: every field, the frame list shared and never owned.
    std::unique_ptr<Animation> clone() const;

    /// Advances by dt seconds by the play type's rules at either end.
    void update(double dt);
    /// The frame to draw now, or null.
    const AnimFrame* getCurrentFrame() const;
    /// Puts the animation on a frame (negative: 0), clears backward and frames played.
    void setFrame(int f);
    void setSpeed(double fps) { speed = fps; }
    bool isPlayedOut() const { return maxFrames > 0 && framesPlayed >= maxFrames; }
    /// The frame at order[startFrame], or null.
    const AnimFrame* getStartFrame() const;
    /// The length of the play order.
    int getFrameCount() const { return int(order.size()); }

    float offsetX = 0.f;
    float offsetY = 0.f;
    std::string name;
    AnimationFrames* frames = nullptr;
    std::vector<int> order;
    int type = playType::kLoop;
    int maxFrames = 0;
    int startFrame = 0;
    bool invert = false;
    double speed = 25.0;
    /// Seconds the "TIMER" type holds its last frame; owners set it.
    double waitTime = 0.0;
    /// Set at either end by the rules of the type; owners clear it.
    bool finished = false;
    bool backward = false;
    bool waiting = false;
    double frame = 0.0;
    double framesPlayed = 0.0;

private:
    Animation(const Animation&) = default;
    /// Set only for a list that no store holds; copies never take it.
    std::shared_ptr<AnimationFrames> ownedFrames;
};

class AnimationManager {
public:
    /// A store with images from makeAnimationImages().
    AnimationManager();
    explicit AnimationManager(std::unique_ptr<AnimationImages> images);
    /// Destroys every animation, then every frame list, then the images.
    ~AnimationManager();
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;

    /// Every "ANIMATION_FRAMES" child of root, then every "ANIMATION" child, in file order; a
    /// name already stored is skipped. Nothing for a null root.
    void load(const Node* root, GobArchive* archive);
    /// Reads the file (from the resource archive when one is open) and loads it.
    void loadFile(const std::string& file);
    /// The animation named name from root, with the frame list it names; the stored one when
    /// that name is stored already. Null when root has none of that name.
    Animation* loadAnimationFromNode(const std::string& name, const Node* root, GobArchive* archive);
    /// loadAnimationFromNode on the tree of the file; null for an empty name or an unreadable file.
    Animation* loadAnimation(const std::string& name, const std::string& file);
    /// The stored animation of that name, else (non-empty file) loadAnimation.
    Animation* findOrLoadAnimation(const std::string& name, const std::string& file);
    /// The stored animation (searched from the last stored), still the store's; or null.
    Animation* findAnimation(const std::string& name) const;
    /// A new copy of the stored animation, owned by the caller; or null.
    std::unique_ptr<Animation> getAnimation(const std::string& name) const;
    bool hasAnimation(const std::string& name) const;
    bool hasFrames(const std::string& name) const;
    /// The stored frame list (searched from the last stored), or null.
    AnimationFrames* findFrames(const std::string& name) const;
    /// Takes ownership and appends; when the name is stored already the given one is destroyed.
    /// Returns the stored object of that name.
    Animation* addAnimation(std::unique_ptr<Animation> animation);
    AnimationFrames* addFrames(std::unique_ptr<AnimationFrames> frames);
    /// update(dt) on every stored animation, in store order; callers pass the scaled frame time.
    void updateAll(double dt);
    /// A stored animation chosen by the game's rand(), rewound to frame 0; null for an empty store.
    Animation* getRandomAnimation();

    AnimationImages* getImages() const { return images.get(); }
    int getAnimationCount() const { return int(animations.size()); }
    int getFramesCount() const { return int(frameLists.size()); }

private:
    std::vector<std::unique_ptr<Animation>> animations;
    std::vector<std::unique_ptr<AnimationFrames>> frameLists;
    std::unique_ptr<AnimationImages> images;
};
