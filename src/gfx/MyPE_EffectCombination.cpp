#include "gfx/MyPE_EffectCombination.h"

#include "core/Node.h"
#include "gfx/MyPostEffectManager.h"

#include <algorithm>

namespace {

// The names of the combinations whose init is running, outermost first. A name found here again
// would start the same init inside itself and never end.
std::vector<std::string> gInitialising;

} // namespace

MyPE_EffectCombination::MyPE_EffectCombination(const Node* node) : MyPostEffect(node) {
    if (const Node* list = postEffectKey(node, "POST_EFFECT_LISTE"))
        for (int i = 0; i < list->getValueCount(); ++i)
            names.push_back(list->getText(i, {}));
    if (const Node* k = postEffectKey(node, "CANCEL_ON_FAILURE"))
        cancelOnFailure = k->getInt(0, 1) != 0;
}

MyPE_EffectCombination::MyPE_EffectCombination(const MyPE_EffectCombination& other)
    : MyPostEffect(other), names(other.names), cancelOnFailure(other.cancelOnFailure) {}

MyPE_EffectCombination::~MyPE_EffectCombination() {
    children.clear();
}

void MyPE_EffectCombination::onReset() {
    MyPostEffect::onReset();
}

void MyPE_EffectCombination::onLostDevice() {
    MyPostEffect::onLostDevice();
}

std::unique_ptr<MyPostEffect> MyPE_EffectCombination::clone() const {
    return std::unique_ptr<MyPostEffect>(new MyPE_EffectCombination(*this));
}

void MyPE_EffectCombination::init() {
    if (!manager)
        return;
    log("MyPE_EffectCombination::init", tag() + " init() start");
    children.clear();
    gInitialising.push_back(name);
    for (const std::string& childName : names) {
        if (std::find(gInitialising.begin(), gInitialising.end(), childName) != gInitialising.end()) {
            log("MyPE_EffectCombination::init",
                tag() + " init(): " + childName +
                    " wird schon initialisiert, \xFC"
                    "bersprungen"); // ü
            continue;
        }
        std::unique_ptr<MyPostEffect> child = manager->getPostEffect(childName.c_str());
        if (!child)
            continue;
        child->setManager(manager);
        child->init();
        children.push_back(std::move(child));
    }
    gInitialising.pop_back();
    log("MyPE_EffectCombination::init", tag() + " init() end");
    notInitialised = false;
}

void MyPE_EffectCombination::setManager(MyPostEffectManager* m) {
    manager = m;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->setManager(m);
}

void MyPE_EffectCombination::render(PostQuad& quad, platform::gpu::VertexBuffer* vertexBuffer, float& scaleX,
                                    float& scaleY, const TextureSlot*& source) {
    rendered = false;
    if (!updated)
        return;
    if (isInvisible()) {
        // Nothing of the step shows: no member runs, and none keeps a rendered flag of an
        // earlier frame (isNewOriginal asks the last one).
        for (const auto& child : children)
            child->rendered = false;
        return;
    }
    const float savedX = scaleX, savedY = scaleY;
    const PostQuad savedQuad = quad;
    const TextureSlot* savedSource = source;
    for (const auto& child : children) {
        child->render(quad, vertexBuffer, scaleX, scaleY, source);
        if (cancelOnFailure && !child->rendered) {
            source = savedSource;
            if (scaleX != savedX || scaleY != savedY) {
                quad = savedQuad;
                scaleX = savedX;
                scaleY = savedY;
                uploadQuad(vertexBuffer, quad);
            }
            return;
        }
    }
    rendered = true;
}

bool MyPE_EffectCombination::isNewOriginal() const {
    return !children.empty() && children.back()->isNewOriginal();
}

void MyPE_EffectCombination::update(const double& seconds) {
    updated = true;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        (*it)->update(seconds);
        updated = updated && (*it)->updated;
    }
}

void MyPE_EffectCombination::fadeIn() {
    for (const auto& child : children)
        child->fadeIn();
}

void MyPE_EffectCombination::fadeOut() {
    for (const auto& child : children)
        child->fadeOut();
}

bool MyPE_EffectCombination::isFading() const {
    for (const auto& child : children)
        if (child->fades)
            return child->float1.done() && child->float1.target == 0.f;
    return false;
}

bool MyPE_EffectCombination::isInvisible() const {
    for (const auto& child : children)
        if (child->fades)
            return child->isInvisible();
    return false;
}

void MyPE_EffectCombination::restartScaling() {
    for (const auto& child : children)
        child->restartScaling();
}

MyPostEffect* MyPE_EffectCombination::findEffect(const std::string& childName) const {
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->name == childName)
            return it->get();
    return nullptr;
}
