/*
 * Runs a list of named effects as one step and can undo the whole step when one of them fails.
 * init turns the names into children obtained from the manager, so setManager has to come first.
 * In each frame update records whether all children are ready; render then asks unseenMembers
 * which images nobody will look at and passes the same quad, scale and source through the children
 * in list order. A child therefore sees whatever the children before it left in those variables.
 */
#include "gfx/MyPE_EffectCombination.h"

#include "core/FindByName.h"
#include "core/Node.h"
#include "gfx/MyPostEffectManager.h"

#include <algorithm>

namespace {

// The names of the combinations whose init is running, outermost first. A name found here again
// would start the same init inside itself and never end.
std::vector<std::string> gInitialising;

} // namespace

// The list is kept as names only; the children come into being in init. "CANCEL_ON_FAILURE"
// without a value counts as 1, the same as leaving the key out.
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

// The children are not told from here: each effect registers itself with the device wrapper when
// it is constructed and receives its own reset calls.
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
        // If A lists B and B lists A, the init of A holds "A" in the list while B builds its
        // children, so B skips A and the result is A with an empty B. The name is popped at the
        // end, so a later init may use it again.
        if (std::find(gInitialising.begin(), gInitialising.end(), childName) != gInitialising.end()) {
            log("MyPE_EffectCombination::init",
                tag() + " init(): " + childName +
                    " wird schon initialisiert, \xFC"
                    "bersprungen"); // ü
            continue;
        }
        // A name for which the manager returns nothing is left out, so children can be shorter
        // than names and the two must not be matched by index.
        std::unique_ptr<MyPostEffect> child = manager->getPostEffect(childName.c_str());
        if (!child)
            continue;
        // The manager must be set before init: a child that is a combination builds nothing
        // without one.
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
    membersDrawn = 0;
    if (!updated)
        return;
    // This has to be worked out before the loop, while source is still what the first member will
    // read.
    const std::vector<bool> unseen = unseenMembers(source);
    const float savedX = scaleX, savedY = scaleY;
    const PostQuad savedQuad = quad;
    const TextureSlot* savedSource = source;
    for (std::size_t i = 0; i < children.size(); ++i) {
        MyPostEffect* child = children[i].get();
        if (unseen[i])
            child->passBy(quad, vertexBuffer, scaleX, scaleY, source);
        else
            child->render(quad, vertexBuffer, scaleX, scaleY, source);
        if (!unseen[i] && child->rendered)
            ++membersDrawn;
        // When cancelling is off, a plain effect that cannot render leaves source alone, so the
        // next member reads the last image drawn. When it is on, restoring the variables is not
        // enough after a change of scale: the vertex buffer still holds the changed quad and needs
        // the old one uploaded.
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

std::vector<bool> MyPE_EffectCombination::unseenMembers(const TextureSlot* source) {
    const std::size_t n = children.size();
    std::vector<bool> unseen(n, false);
    // Members that are combinations themselves keep their images elsewhere: every member runs.
    for (const auto& child : children)
        if (dynamic_cast<const MyPE_EffectCombination*>(child.get()))
            return unseen;
    // The source each member will read: the output of the last member before it that renders.
    std::vector<const TextureSlot*> reads(n, nullptr);
    const TextureSlot* current = source ? source : (manager ? manager->getPreviousOutputSlot() : nullptr);
    for (std::size_t i = 0; i < n; ++i) {
        reads[i] = current;
        if (children[i]->canRender())
            current = children[i]->getOutputSlot();
    }
    // From the end: a member's image is unseen when the next member that renders passes it by
    // unseen itself, or draws the same whatever its source holds. The last member's image is
    // the step's result.
    std::size_t next = n;
    // With A, B and C all able to render and C ignoring its source, C stays seen, B becomes unseen
    // because C does not need it, and A becomes unseen because B is. Only C is drawn.
    for (std::size_t i = n; i-- > 0;) {
        if (!children[i]->canRender())
            continue;
        if (next < n)
            unseen[i] = unseen[next] || children[next]->ignoresSource(reads[next]);
        next = i;
    }
    return unseen;
}

bool MyPE_EffectCombination::isNewOriginal() const {
    return !children.empty() && children.back()->isNewOriginal();
}

// The flag starts as true and one child that is not updated turns it off, so a combination without
// children counts as updated.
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

void MyPE_EffectCombination::restartScaling() {
    for (const auto& child : children)
        child->restartScaling();
}

MyPostEffect* MyPE_EffectCombination::findEffect(const std::string& childName) const {
    return findLastBy(children, &MyPostEffect::name, childName);
}
