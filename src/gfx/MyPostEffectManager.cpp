// The post-effect chain. Sections: lifetime | loading | chain | frame.
#include "gfx/MyPostEffectManager.h"

#include "core/Engine.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "gfx/D3D.h"
#include "gfx/MyPE_EffectCombination.h"
#include "gfx/PostEffects.h"
#include "gfx/Sprite.h"

#include <algorithm>

namespace gpu = platform::gpu;

// ---- lifetime ----------------------------------------------------------------------------------

void MyPostEffectManager::log(const char* method, const std::string& text) {
    logMethod(7, 2, method, text);
}

// The fallback of 1024 x 768 keeps the size positive when there is no D3D object, so quads can
// still be built from it.
platform::Vec2 MyPostEffectManager::size() const {
    if (!d3d)
        return {1024.f, 768.f};
    return {float(d3d->getWidth()), float(d3d->getHeight())};
}

MyPostEffectManager::MyPostEffectManager() {
    engine = existingHub();
    d3d = D3D::existing();
    if (d3d)
        d3d->addResetObjekt(this);
    // The constructor makes the first onReset call itself, so the texture and the vertex buffer
    // exist before the first frame without waiting for a device reset.
    onReset();
}

MyPostEffectManager::~MyPostEffectManager() {
    // The stored pointer can outlive the D3D object it points to, so it is followed only while
    // D3D::exists() says that one is still there.
    if (d3d && D3D::exists())
        d3d->removeResetObjekt(this);
    onLostDevice();
    clearPostEffects();
    loaded.clear();
}

void MyPostEffectManager::onReset() {
    log("MyPostEffectManager::onReset", "class MyPostEffectManager onReset()");
    gpu::Device* device = d3d ? d3d->getDevice() : nullptr;
    const platform::Vec2 wh = size();
    // A failure leaves originalTexture empty. render() tests the texture, its surface and the
    // vertex buffer before it uses them, so a failed reset costs the effects but not the scene.
    if (!device ||
        FAILED(device->createTexture(std::uint32_t(wh.x), std::uint32_t(wh.y), 1, gpu::kUsageRenderTarget,
                                     gpu::Format::A8R8G8B8, gpu::Pool::Default, originalTexture.put()))) {
        originalTexture.reset();
        log("MyPostEffectManager::onReset", "Original Tex konnte nicht erstellt werden");
        return;
    }
    originalTexture->surfaceLevel(0, originalSurface.put());
    // quad, the uploaded vertices and the two scales belong together: render() takes scale 1 to
    // mean that the full-size quad is in the buffer, so all three are set in the same place.
    scaleX = scaleY = 1.f;
    quad = unitQuad(wh.x, wh.y);
    if (FAILED(device->createVertexBuffer(kPostQuadBytes, gpu::kUsageDynamic | gpu::kUsageWriteOnly, 0,
                                          gpu::Pool::Default, vertexBuffer.put()))) {
        vertexBuffer.reset();
        log("MyPostEffectManager::onReset", "Vertexbuffer konnte nicht erstellt werden!");
        return;
    }
    uploadQuad(vertexBuffer.get(), quad);
}

// Direct3D refuses to reset a device while default-pool resources are still held. All three are
// therefore released here, and onReset creates them anew.
void MyPostEffectManager::onLostDevice() {
    originalSurface.reset();
    originalTexture.reset();
    vertexBuffer.reset();
    log("MyPostEffectManager::onLostDevice", "class MyPostEffectManager onLostDevice()");
}

// ---- loading -----------------------------------------------------------------------------------

namespace {

using Factory = std::unique_ptr<MyPostEffect> (*)(const Node*);

// Gives the constructors of all the types one function signature, so that they fit into a table of
// plain function pointers.
template <class T> std::unique_ptr<MyPostEffect> make(const Node* node) {
    return std::make_unique<T>(node);
}

struct TypeKey {
    const char* key;
    Factory factory;
};

// The order in which the types are loaded: the loaded list is grouped by it.
constexpr TypeKey kTypes[] = {
    {"POST_EFFECT", make<MyPostEffect>},
    {"PE_COMBINATION", make<MyPE_EffectCombination>},
    {"PE_WOBBLE", make<MyPE_Wobble>},
    {"PE_BRIGHT", make<MyPE_Bright>},
    {"PE_BLUR_BLOOM", make<MyPE_BlurBloom>},
    {"PE_BLOOM_COMBINE", make<MyPE_BloomCombine>},
    {"PE_SATURATE", make<MyPE_Saturate>},
    {"PE_LIGHT", make<MyPE_Light>},
    {"PE_LUPE", make<MyPE_Lupe>},
    {"PE_BLUR_PART", make<MyPE_BlurPart>},
};

} // namespace

void MyPostEffectManager::load(const Node* root, GobArchive*) {
    if (!root)
        return;
    // The outer loop runs over the types, not over the children, so the order in the file counts
    // only within one type. This also settles equal names: if a PE_WOBBLE and a POST_EFFECT are
    // both called A, getPostEffect finds the wobble, because its type is loaded later.
    for (const TypeKey& type : kTypes) {
        const int count = root->countChildren(type.key);
        for (int i = 0; i < count; ++i)
            loaded.push_back(type.factory(root->getChild(i, type.key)));
    }
    // This has to follow the loop above, since the names are looked up among the prototypes. An
    // unknown name is skipped, and a name listed twice gives two separate copies in the chain.
    if (const Node* active = root->getChild(0, "ACTIVE_POSTEFFECTS"))
        for (int i = 0; i < active->getValueCount(); ++i) {
            const std::string name = active->getText(i, {});
            // The chain holds raw pointers, so ownership is released into it. A fresh copy cannot
            // be in the chain yet, so addPostEffect does not turn it away and nothing leaks.
            if (std::unique_ptr<MyPostEffect> copy = getPostEffect(name.c_str()))
                addPostEffect(copy.release());
        }
    log("MyPostEffectManager::load", "effekte geladen");
}

std::unique_ptr<MyPostEffect> MyPostEffectManager::getPostEffect(const char* name) const {
    if (!name)
        return nullptr;
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
        if ((*it)->name == name)
            return (*it)->clone();
    return nullptr;
}

// ---- chain -------------------------------------------------------------------------------------

void MyPostEffectManager::addPostEffect(MyPostEffect* effect) {
    // Compares addresses, not names: two copies of one prototype may stand in the chain together.
    // An effect that is refused here does not change its owner.
    if (!effect || std::find(chain.begin(), chain.end(), effect) != chain.end())
        return;
    // The manager is set before init() so that init() can already reach it.
    if (effect->needsInit()) {
        effect->setManager(this);
        effect->init();
    }
    chain.push_back(effect);
    log("MyPostEffectManager::addPostEffect", "effekt eingef\xFCgt:" + effect->name); // eingefügt
}

void MyPostEffectManager::removePostEffect(MyPostEffect* effect) {
    if (!effect)
        return;
    // Running backwards keeps the indices still to be visited valid after an erase. The form i-- >
    // 0 also ends correctly for an empty chain, where an unsigned i must not go below zero.
    for (std::size_t i = chain.size(); i-- > 0;)
        if (chain[i] == effect) {
            chain.erase(chain.begin() + std::ptrdiff_t(i));
            log("MyPostEffectManager::removePostEffect", "effekt entfernt:" + effect->name);
        }
}

void MyPostEffectManager::delPostEffect(MyPostEffect* effect) {
    if (!effect)
        return;
    // The name is read before anything is deleted, and the effect is deleted once, after every
    // occurrence has left the chain.
    const std::string name = effect->name;
    bool removed = false;
    for (std::size_t i = chain.size(); i-- > 0;)
        if (chain[i] == effect) {
            chain.erase(chain.begin() + std::ptrdiff_t(i));
            log("MyPostEffectManager::delPostEffect", "effekt entfernt:" + name);
            if (!removed)
                log("MyPostEffectManager::delPostEffect", "effekt ganz gel\xF6scht:" + name); // gelöscht
            removed = true;
        }
    // An effect that was not in the chain is left alone, because the chain did not own it.
    if (removed)
        delete effect;
}

void MyPostEffectManager::clearPostEffects() {
    // The list is moved out first, so that the chain is already empty while the effects are being
    // destroyed and holds no pointer to a deleted one.
    PostEffectList doomed = std::move(chain);
    chain.clear();
    // An effect put into the chain twice (setPostEffects takes any list) is deleted once.
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    for (MyPostEffect* e : doomed)
        delete e;
}

PostEffectList MyPostEffectManager::takePostEffects() {
    PostEffectList out = std::move(chain);
    chain.clear();
    return out;
}

// Takes the list as it is, with neither the duplicate test nor the init step of addPostEffect.
// Effects still in the old chain lose their owner here, so take or clear them first.
void MyPostEffectManager::setPostEffects(PostEffectList list) {
    chain = std::move(list);
}

const TextureSlot* MyPostEffectManager::getPreviousOutputSlot() const {
    // With renderIndex 2 the answer is the output of chain[1]; with 0 it is the original texture.
    // The upper bound covers a chain that has become shorter than the index.
    if (renderIndex >= 1 && std::size_t(renderIndex - 1) < chain.size())
        return chain[std::size_t(renderIndex - 1)]->getOutputSlot();
    return &originalTexture;
}

std::string MyPostEffectManager::getChainNames() const {
    std::string out;
    for (const MyPostEffect* e : chain)
        out += e->name;
    return out;
}

std::string MyPostEffectManager::getChainStatus() const {
    std::string out;
    for (const MyPostEffect* e : chain) {
        out += e->name;
        if (!e->updated)
            out += " - no need to Render";
        else if (!e->rendered)
            out += " - No Effect";
        out += "\n";
    }
    return out;
}

// Going backwards, an effect that takes itself out during its own update shifts only entries that
// have been updated already.
void MyPostEffectManager::update(const double& seconds) {
    for (std::size_t i = chain.size(); i-- > 0;)
        chain[i]->update(seconds);
}

// ---- frame -------------------------------------------------------------------------------------

void MyPostEffectManager::render() {
    if (!game)
        return;
    gpu::Device* device = d3d ? d3d->getDevice() : nullptr;
    if (!device)
        return;
    if (!originalTexture || !originalSurface || !vertexBuffer) {
        // Without the original image or the quad no effect can run: this frame shows the scene
        // as it is, drawn where the chain's result would have gone.
        game->drawScene();
        return;
    }
    gpu::Ref<gpu::Surface> previous;
    // The reference taken here keeps the caller's render target alive until it is set again after
    // the chain.
    device->getRenderTarget(0, previous.put());
    device->setRenderTarget(0, originalSurface.get());
    device->beginScene();
    device->clear(0, nullptr, gpu::kClearTarget | gpu::kClearZBuffer | gpu::kClearStencil, 0xFF000000u, 1.f,
                  0);
    game->drawScene();
    device->endScene();
    // Stencil testing is switched off so that a state left behind by the scene cannot mask the
    // full-screen quads.
    device->setRenderState(gpu::RenderState::StencilEnable, 0);

    originalSlot = &originalTexture;
    const TextureSlot* source = originalSlot;
    // The last image is copied onto the render target unchanged (a sprite without blending at the
    // same size), so the chain's last step may as well draw into it: one full-screen copy less.
    lastStep = nullptr;
    screen = nullptr;
    screenDrawn = false;
    const platform::Vec2 wh = size();
    // Drawing directly is possible only at equal size. With a chain of 1024 x 768 and a target of
    // 1280 x 720, lastStep and screen stay null and the sprite copy below is used.
    if (!chain.empty() && previous && previous->width() == int(wh.x) && previous->height() == int(wh.y)) {
        const MyPostEffect* last = chain.back();
        // A combination is followed down to its last child, through nested ones too, to find the
        // effect that draws last. An empty combination gives null, which ends the loop and leaves
        // no effect to draw directly.
        while (const auto* combination = dynamic_cast<const MyPE_EffectCombination*>(last))
            last = combination->children.empty() ? nullptr : combination->children.back().get();
        lastStep = last;
        screen = previous.get();
    }
    if (!chain.empty()) {
        // Each frame starts from the full-size quad, but the upload is skipped while both scales
        // are still 1.
        if (scaleX != 1.f || scaleY != 1.f) {
            scaleX = scaleY = 1.f;
            quad = unitQuad(wh.x, wh.y);
            uploadQuad(vertexBuffer.get(), quad);
        }
        // The size is taken once: an effect added during the frame renders from the next one.
        const std::size_t count = chain.size();
        // The second bound protects against a chain that shrinks during the frame: if one of three
        // effects is taken out while index 1 renders, index 2 meets size 2 and the loop ends. The
        // index is a member because getPreviousOutputSlot and screenFor read it meanwhile.
        for (renderIndex = 0; std::size_t(renderIndex) < count && std::size_t(renderIndex) < chain.size();
             ++renderIndex) {
            MyPostEffect* effect = chain[std::size_t(renderIndex)];
            effect->render(quad, vertexBuffer.get(), scaleX, scaleY, source);
            // From here on getOriginalSlot answers with source as it stands after this effect, so
            // later effects take that image for the original.
            if (effect->isNewOriginal())
                originalSlot = source;
        }
    }
    device->setRenderTarget(0, previous.get());
    previous.reset();
    // screen is a bare pointer without a reference of its own. Clearing it makes screenFor answer
    // null outside the chain.
    lastStep = nullptr;
    screen = nullptr;

    device->beginScene();
    Sprite* sprite = d3d->getSprite();
    if (!screenDrawn && source)
        completePostTarget(source);
    if (!screenDrawn && sprite && source && *source && sprite->begin(0)) {
        // Source and destination are the same rectangle, so the copy is one to one and nothing is
        // rescaled.
        const platform::Rect rect{0, 0, int(wh.x), int(wh.y)};
        sprite->drawInRect(source->get(), &rect, &rect, spriteFit::kStretch, spriteFit::kStretch,
                           0xFFFFFFFFu);
        sprite->end();
    }
    device->endScene();
}
