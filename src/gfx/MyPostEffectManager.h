#pragma once
// The post-effect chain over the game screen. Loads every effect of "Effekte\PostEffects.efx" as a
// prototype and hands out copies by name, keeps the active chain in order, and each frame draws
// the scene into an off-screen texture (the original image), lets every effect of the chain render
// in turn (each reading the previous one's output) and draws the last image onto the render target
// that was current (or lets the last step draw straight into it). Screens add effects, take them out, fade
// them and save and restore the chain.
//
// Ownership: the chain owns the effects in it (clearPostEffects and the destructor delete them);
// takePostEffects hands them to the caller, setPostEffects hands them back, removePostEffect gives
// one back to the caller. Log lines go to channel 7. Main thread only.
#include "gfx/MyPostEffect.h"

class GobArchive;

/// What the chain draws through: the game screen's scene (its drawScene draws the whole scene into
/// the device's current render target and calls neither BeginScene, EndScene nor Present).
class PostEffectScene {
public:
    virtual ~PostEffectScene() = default;
    virtual void drawScene() = 0;
};

class MyPostEffectManager final : public ResetObjekt {
public:
    /// Registers with the reset list, no game, then creates the device resources (onReset).
    MyPostEffectManager();
    /// Leaves the reset list, releases the device resources, deletes the chain, then the
    /// prototypes.
    ~MyPostEffectManager() override;
    MyPostEffectManager(const MyPostEffectManager&) = delete;
    MyPostEffectManager& operator=(const MyPostEffectManager&) = delete;

    /// Creates the original texture and the vertex buffer (W x H of this moment) and uploads the
    /// unit quad; logs what could not be created.
    void onReset() override;
    void onLostDevice() override;

    /// Prototypes from the root's children, grouped by type in a fixed order, then the chain named
    /// by "ACTIVE_POSTEFFECTS". Nothing for a null root. The archive is not used.
    void load(const Node* root, GobArchive* archive);
    /// A new copy of the last loaded effect with exactly that name (caller owns it), or null.
    std::unique_ptr<MyPostEffect> getPostEffect(const char* name) const;
    /// Appends effect (the chain takes it over) unless it is null or in the chain already; sets the
    /// manager and initialises it first when it needs that.
    void addPostEffect(MyPostEffect* effect);
    /// Takes every occurrence out of the chain; the caller owns the effect again.
    void removePostEffect(MyPostEffect* effect);
    /// As removePostEffect, then deletes the effect.
    void delPostEffect(MyPostEffect* effect);
    /// Deletes every chain effect.
    void clearPostEffects();
    /// The chain's effects in order (the caller owns them); the chain becomes empty.
    PostEffectList takePostEffects();
    /// The chain becomes list (what it held before is not deleted).
    void setPostEffects(PostEffectList list);
    bool hasPostEffects() const { return !chain.empty(); }
    /// The scene drawn through the chain (null: render does nothing). Not owned.
    void setGame(PostEffectScene* scene) { game = scene; }
    /// One frame: the scene into the original texture, the chain, the result onto the render
    /// target that was current. Without the original texture or the vertex buffer the scene is
    /// drawn straight into that target instead.
    void render();
    /// Every chain effect's update, the last first.
    void update(const double& seconds);

    /// The output of the effect before the one rendering now, or the original texture's slot.
    const TextureSlot* getPreviousOutputSlot() const;
    const TextureSlot* getOriginalSlot() const { return originalSlot; }
    /// The surface the chain's last step draws into instead of its own output target while the
    /// chain renders: the render target the frame goes to, when it is of the chain's size (the
    /// copy of the last image onto it would give the same pixels). Null for every other effect,
    /// and for the last step's effect while it renders at an earlier place of the chain (an
    /// effect may stand in the chain more than once).
    platform::gpu::Surface* screenFor(const MyPostEffect* effect) const {
        return effect == lastStep && std::size_t(renderIndex) + 1 == chain.size() ? screen : nullptr;
    }
    /// Told by the last step that its image is on that surface already: no copy follows.
    void drewOnScreen() { screenDrawn = true; }
    std::string getChainNames() const;
    std::string getChainStatus() const;

    const PostEffectList& getChain() const { return chain; }
    const std::vector<std::unique_ptr<MyPostEffect>>& getLoaded() const { return loaded; }

    PostEffectList chain;
    std::vector<std::unique_ptr<MyPostEffect>> loaded;
    const TextureSlot* originalSlot = nullptr;
    TextureSlot originalTexture;
    platform::gpu::Ref<platform::gpu::Surface> originalSurface;
    platform::gpu::Ref<platform::gpu::VertexBuffer> vertexBuffer;
    PostQuad quad{};
    float scaleX = 1.f;
    float scaleY = 1.f;
    int renderIndex = 0;
    Engine* engine = nullptr;
    D3D* d3d = nullptr;
    PostEffectScene* game = nullptr;

private:
    static void log(const char* method, const std::string& text);
    platform::Vec2 size() const;

    const MyPostEffect* lastStep = nullptr;
    platform::gpu::Surface* screen = nullptr;
    bool screenDrawn = false;
};
