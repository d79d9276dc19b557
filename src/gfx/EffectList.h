#pragma once
// The Direct3D wrapper's list of loaded shader effects (filled by the effects' own work).
class EffectList {
public:
    void clear() {}
};
