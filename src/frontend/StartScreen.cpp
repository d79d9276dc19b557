#include "frontend/StartScreen.h"

#include "core/DInput.h"
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/MusicPlayer.h"
#include "core/SearchPath.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"
#include "platform/gpu/SpriteBatch.h"

#include <string>

namespace gpu = platform::gpu;

namespace {
constexpr const char* kMusicFile = "Musik\\game.mp3";
}

StartScreen::StartScreen() {
    D3D* d3d = D3D::getInstance();
    auto* globals = dynamic_cast<MyGlobals*>(Engine::getInstance()->getAPIGlobals());
    const std::string name = "Menu\\splash_1024x768.jpg";
    const TexturRequest request(&name, nullptr, nullptr, globals ? globals->archive.get() : nullptr);
    if (d3d->getTexturenManager())
        picture = d3d->getTexturenManager()->getTextur(&request, true);

    Engine* hub = Engine::getInstance();
    DSound* sound = hub->getDSound();
    if (globals && sound) {
        const SearchPath soundFolder("Sound\\");
        const std::string click = "klick_menu.wav";
        const std::string hover = "mouseover.wav";
        const SoundRequest clickRequest(&click, &soundFolder, globals->archive.get());
        const SoundRequest hoverRequest(&hover, &soundFolder, globals->archive.get());
        globals->clickSound = sound->getSoundManager()->getSound(&clickRequest);
        globals->hoverSound = sound->getSoundManager()->getSound(&hoverRequest);
    }
    if (MusicPlayer* music = hub->getMusicPlayer()) {
        music->open(kMusicFile);
        music->rewind();
        music->play();
        if (sound)
            music->setVolume(int(sound->musicVolume));
    }
    if (DInput* input = hub->getDInput())
        pressesSeen = input->countLeftPresses();
}

void StartScreen::update() {
    Engine* hub = Engine::getInstance();
    DSound* sound = hub->getDSound();
    auto* globals = dynamic_cast<MyGlobals*>(hub->getAPIGlobals());
    if (DInput* input = hub->getDInput()) {
        for (; pressesSeen < input->countLeftPresses(); ++pressesSeen)
            if (sound && globals)
                sound->playSound(globals->clickSound);
    }
    MusicPlayer* music = hub->getMusicPlayer();
    if (!music || !sound)
        return;
    if (music->isComplete() && sound->musicVolume > 0.f) {
        music->stop();
        music->open(kMusicFile);
        music->rewind();
        music->play();
    }
    music->setVolume(int(sound->musicVolume));
}

void StartScreen::render() {
    D3D* d3d = D3D::getInstance();
    gpu::Device* device = d3d->getDevice();
    if (!device)
        return;
    device->clear(0, nullptr, gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
    device->beginScene();
    Sprite* sprite = d3d->getSprite();
    if (sprite && sprite->begin(gpu::kSpriteAlphaBlend)) {
        const int w = int(d3d->getWidth());
        const int h = int(d3d->getHeight());
        const platform::Rect source{0, 0, 1024, 768};
        const platform::Rect inner{w / 16, h / 16, w - w / 16, h - h / 16};
        // The frame first: its centre part fills the whole rectangle, the picture lies on top.
        if (auto* globals = dynamic_cast<MyGlobals*>(Engine::getInstance()->getAPIGlobals())) {
            const platform::Rect frame = growRect(inner.left, inner.top, inner.right, inner.bottom, 16);
            globals->drawRect2(frame.left, frame.top, frame.right, frame.bottom, 32, 0xFFFFFFFFu);
        }
        sprite->drawTexturInRect(picture, &source, &inner, 1, 1, 0xFFFFFFFFu);
    }
    d3d->endScene();
    ++framesDrawn;
}
