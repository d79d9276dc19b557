#include "core/DSound.h"

#include "core/Engine.h"
#include "core/Node.h"
#include "core/SingleInstances.h"
#include "platform/base/CRuntime.h"

#include <memory>

namespace {
DSound *gInstance = nullptr;
}

DSound *DSound::getInstance() {
    if (!gInstance) {
        gInstance = new DSound();
        singleInstances::add("DSound", [] {
            delete gInstance;
            gInstance = nullptr;
        });
    }
    return gInstance;
}

DSound::DSound() {
    Node *root = Engine::exists() ? Engine::getInstance()->getConfig() : nullptr;
    if (!root)
        return;
    if (Node *sound = root->getChild(0, "Sound")) {
        if (Node *v = sound->getChild(0, "Volume"))
            soundVolume = float(v->getInt(0, int(soundVolume)));
        if (Node *b = sound->getChild(0, "P_Sounds"))
            soundBuffers = b->getInt(0, soundBuffers);
    }
    if (Node *musik = root->getChild(0, "Musik"))
        if (Node *v = musik->getChild(0, "Volume"))
            musicVolume = float(v->getInt(0, int(musicVolume)));
}

HRESULT DSound::initDSound() {
    initFailed = false;
    return S_OK;
}

void DSound::update() {}

void DSound::stopAll() {}

void DSound::saveConfig(Node *root) {
    if (!root)
        return;
    auto sound = std::make_unique<Node>("Sound");
    auto volume = std::make_unique<Node>("Volume");
    volume->addValue(std::make_unique<NodeValue>(double(soundVolume)));
    sound->addChild(std::move(volume));
    auto buffers = std::make_unique<Node>("P_Sounds");
    buffers->addValue(std::make_unique<NodeValue>(soundBuffers));
    sound->addChild(std::move(buffers));
    root->addChild(std::move(sound));

    auto musik = std::make_unique<Node>("Musik");
    auto mvolume = std::make_unique<Node>("Volume");
    mvolume->addValue(std::make_unique<NodeValue>(double(musicVolume)));
    musik->addChild(std::move(mvolume));
    root->addChild(std::move(musik));
}
