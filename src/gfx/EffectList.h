#pragma once
// Shader effects as the graphics code keeps them: each effect file is loaded (compiled) once per
// name and search paths and lives in the Direct3D wrapper's EffectList for the life of the device.
// An Effect is a ResetObjekt, so its device state is released before and restored after every
// device reset. Log lines go to channel 7. Main thread only.
#include "gfx/ResetObjekt.h"
#include "platform/gpu/effectbind/DeviceEffect.h"

#include <memory>
#include <string>
#include <vector>

class D3D;
class GobArchive;
class SearchPath;

class Effect final : public ResetObjekt {
public:
    /// Registers with the wrapper's reset list, then loads the file: from each folder of paths in
    /// turn (the first that loads wins), or the name alone without paths. A failure leaves effect
    /// null; the log says why.
    Effect(const std::string* name, const SearchPath* paths, GobArchive* archive);
    /// Leaves the reset list and releases the compiled effect.
    ~Effect() override;
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    void onReset() override;
    void onLostDevice() override;
    /// Same name, and with paths given its directory is one of them.
    bool matches(const std::string* otherName, const SearchPath* paths) const;

    /// The compiled effect, owned; null when loading failed.
    std::unique_ptr<platform::gpu::DeviceEffect> effect;
    D3D* d3d = nullptr;
    /// The effect file as requested.
    std::string name;
    /// The search-path folder the file was found in; empty without paths or when not found.
    std::string directory;
};

class EffectList {
public:
    EffectList() = default;
    ~EffectList() { clear(); }
    EffectList(const EffectList&) = delete;
    EffectList& operator=(const EffectList&) = delete;

    /// The first listed Effect that matches, or a new one for the name (appended). A failed load is
    /// listed as well, so the same request answers the same failed Effect without a new attempt.
    Effect* getEffect(const std::string* name, const SearchPath* paths, GobArchive* archive);
    /// Deletes every Effect.
    void clear();
    const std::vector<std::unique_ptr<Effect>>& effects() const { return list; }

private:
    std::vector<std::unique_ptr<Effect>> list;
};
