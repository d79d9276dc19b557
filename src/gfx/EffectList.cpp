/*
 * Loads shader effects through the Direct3D wrapper and hands a listed one out again when the
 * request fits it. Each Effect joins the wrapper's reset list as it is built, and passes the loss
 * and reset notices on to its compiled effect.
 */
#include "gfx/EffectList.h"

#include "core/Logger.h"
#include "core/SearchPath.h"
#include "gfx/D3D.h"
#include "gfx/DeviceLoss.h"
#include "gfx/LoadedOnce.h"

namespace {

void log7(std::string_view method, std::string_view text) {
    logMethod(7, 2, method, text);
}

} // namespace

Effect::Effect(const std::string* requested, const SearchPath* paths, GobArchive* archive) {
    d3d = D3D::existing();
    if (d3d)
        d3d->addResetObjekt(this);
    name = requested ? *requested : std::string();
    if (!d3d)
        return;
    if (paths) {
        // With folders "a" and "b" of which only "b" loads, the first pass logs a failure and the
        // second sets directory to "b" and returns.
        for (int i = 0; i < paths->count(); ++i) {
            const std::string folder = paths->get(i);
            if (!d3d->loadEffect(effect, SearchPath::makePath(folder, name), archive)) {
                log7("Effect::Effect", "Konnte Effekt nicht laden:  " + name);
                continue;
            }
            directory = folder;
            log7("Effect::Effect", "Effekt geladen:  " + name);
            return;
        }
        return;
    }
    if (!d3d->loadEffect(effect, name, archive))
        log7("Effect::Effect", "Konnte Effekt nicht laden:  " + name);
}

Effect::~Effect() {
    // The wrapper may be gone before its effects, so the stored pointer is used only while the
    // wrapper still exists.
    if (d3d && D3D::exists())
        d3d->removeResetObjekt(this);
    effect.reset();
}

void Effect::onReset() {
    passResetDevice(effect);
}

void Effect::onLostDevice() {
    passLostDevice(effect);
}

bool Effect::matches(const std::string* otherName, const SearchPath* paths) const {
    if (!otherName || *otherName != name)
        return false;
    // Without paths the name alone decides, whatever folder the effect came from.
    return !paths || paths->contains(directory);
}

Effect* EffectList::getEffect(const std::string* name, const SearchPath* paths, GobArchive* archive) {
    return findOrLoad(list, name, paths, [&] { return std::make_unique<Effect>(name, paths, archive); });
}

void EffectList::clear() {
    list.clear();
    list.shrink_to_fit();
}
