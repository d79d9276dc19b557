/*
 * Runs the start screen: a row of buttons over a backdrop, with a story, click effects and looped
 * music. The constructor loads animations and texts first, builds the window from them and takes
 * input last. A left press goes to a running story, else through the tutorial overlay to a button;
 * what it starts is kept in dialog and blur, which update() moves on and clears. The post-effect
 * chain, the overlay and the input service are given this screen, so the destructor withdraws it
 * from them before its windows go.
 */
#include "frontend/StartScreen.h"

#include "core/DInput.h"
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputState.h"
#include "core/Logger.h"
#include "core/MusicPlayer.h"
#include "core/Node.h"
#include "core/SearchPath.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/D3D.h"
#include "gfx/D3DCanvas.h"
#include "gfx/Glitter.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPostEffect.h"
#include "gfx/Partikel.h"
#include "gfx/Poly.h"
#include "gfx/ResolutionConfirmBox.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"
#include "ui/Background.h"
#include "ui/Dialog.h"
#include "ui/Textmanager.h"
#include "ui/TutorialManager.h"

#include <string>

namespace {

// Both tables run in button order: entry i belongs to the element with id kFirstButton + i, so
// "Optionen" at index 1 is element 2.
constexpr const char* kLabels[StartScreen::kButtonCount] = {"Spielen", "Optionen", "Beenden"};
constexpr const char* kLabelKeys[StartScreen::kButtonCount] = {"START_BUTTON", "OPTIONEN_BUTTON",
                                                               "BEENDEN_BUTTON"};
constexpr const char* kLanguageFile = "Menu//sprache.lng";
constexpr const char* kTutorialFile = "Menu\\Tutorial.cfg";

// A label in the player's language, or the built-in one when the table lacks it.
std::string label(int i) {
    if (Textmanager* texts = Engine::getInstance()->getTextmanager())
        if (const std::string* t = texts->getText(kLabelKeys[i]))
            return *t;
    return kLabels[i];
}

TutorialManager* tutorial() {
    return Engine::getInstance()->getTutorialManager();
}

// Null without global resources, so callers test the result and go on without effects.
MyPostEffectManager* postEffects() {
    auto* globals = myGlobals();
    return globals ? globals->postEffects.get() : nullptr;
}

// An element id like kStoryButton below, not an index into kLabels.
constexpr int kBlurButton = 2;
constexpr std::uint8_t kLightKey = 0x26; // L

constexpr const char* kClickBurst = "Upgrade";
constexpr const char* kMenuFile = "Menu\\Menu.cfg";
constexpr const char* kStory = "Anfang";
constexpr int kStoryButton = 1;
constexpr const char* kAnimationFile = "Menu\\startscreen.ani";
constexpr const char* kHoverAnimation = "button_hover";
constexpr const char* kMusicFile = "Musik\\game.mp3";

} // namespace

StartScreen::StartScreen() : GUIDrawKlasse(1, Engine::getInstance()->getFrameTimer()) {
    D3D* d3d = D3D::getInstance();
    const std::string name = "Menu\\splash_1024x768.jpg";
    auto* globals = myGlobals();
    const TexturRequest request(&name, nullptr, nullptr, resourceArchive());
    if (d3d->getTexturenManager())
        picture = d3d->getTexturenManager()->getTextur(&request, true);
    animations = std::make_unique<AnimationManager>();
    // Must come before buildMenu(), which takes one hover animation per button from this manager.
    animations->loadFile(kAnimationFile);
    // The front end owns the sparkles of every screen; the hub keeps them.
    Engine::getInstance()->setGlittermanager(
        ServicePtr<Glittermanager>(new Glittermanager(), [](Glittermanager* g) { delete g; }));
    partikel = std::make_unique<PartikelManager>(0.f, 0.f, 1.f, 1.f);
    partikel->load(kClickBurst);
    background = std::make_unique<Background>();
    background->loadFile(kMenuFile);
    // Kept for the screen's whole life: render() chooses between backdrop and splash picture by
    // it, and a click on the story button looks up its dialog in it.
    menuTree = Node::load(kMenuFile, resourceArchive());
    if (MyPostEffectManager* pe = postEffects())
        pe->setGame(this);
    // The texts must be loaded before buildMenu(), since label() is asked once per button while
    // the window is built.
    if (Textmanager* texts = Engine::getInstance()->getTextmanager())
        texts->loadTexte(kLanguageFile, resourceArchive(), -1);
    buildMenu(0);

    Engine* hub = Engine::getInstance();
    DSound* sound = hub->getDSound();
    // The sounds go into the global resources, not into this screen; mouseLDown() reads the click
    // sound from there.
    if (globals && sound) {
        const SearchPath soundFolder("Sound\\");
        const std::string click = "klick_menu.wav";
        const std::string hover = "mouseover.wav";
        const SoundRequest clickRequest(&click, &soundFolder, resourceArchive());
        const SoundRequest hoverRequest(&hover, &soundFolder, resourceArchive());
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
    // Registered last, when the window and the sounds are in place, so that no input call meets a
    // half-built screen.
    if (DInput* input = hub->getDInput())
        input->addReceiver(this, true);
}

StartScreen::~StartScreen() {
    dialog.reset();
    if (MyPostEffectManager* pe = postEffects()) {
        // The chain was given this object as its scene and must let go of it before it is
        // destroyed. Clearing the effects also ends the life of blur and light, which are not
        // touched after this.
        pe->setGame(nullptr);
        pe->clearPostEffects();
    }
    if (DInput* input = Engine::getInstance()->getDInput())
        input->removeReceiver(this);
    // buildMenu() handed this screen to the overlay through loadAll().
    if (TutorialManager* t = tutorial())
        t->forgetScreen(this);
    // The windows refer to the hover copies: delete them first.
    clearWindows();
    hoverAnimations.clear();
    animations.reset();
}

// The window number is ignored: window 0 is rebuilt whatever is asked for. The old windows go
// before the hover animations, because their elements hold plain pointers to them.
void StartScreen::buildMenu(int) {
    clearWindows();
    hoverAnimations.clear();
    GuiElementDesc rootDesc(0, nullptr, nullptr, nullptr, nullptr);
    const GuiRect rootRect(0, -60, 660, 70);
    const GuiAnchor centred{6, 0.5, 0.5};
    const GuiBehaviour panel(this, nullptr, true, true, 0.0, 0.0, false);
    const ScreenRect none;
    auto root = std::make_unique<GuiElement>(&rootDesc, &rootRect, &none, &panel, &centred, "", GuiBorder{},
                                             GuiBorder{});
    for (int i = 0; i < kButtonCount; ++i) {
        std::unique_ptr<Animation> glint = animations->getAnimation(kHoverAnimation);
        // drawElement2() paints a glint only while its speed is not 0, so a new button starts
        // without one.
        if (glint)
            glint->setSpeed(0.0);
        GuiElementDesc desc(kFirstButton + i, glint.get(), kLabels[i]);
        // Moving the pointer into the list leaves the animation at its address, so the one in desc
        // stays valid, also when the list grows. A missing animation is stored as null.
        hoverAnimations.push_back(std::move(glint));
        // The buttons start at x = 10, 230 and 450 with a width of 200, so the last ends at 650
        // and leaves the same margin of 10 in the 660 wide panel as the first.
        const GuiRect rect(10 + i * 220, 10, 200, 50);
        const GuiBehaviour button(this, &GUIDrawKlasse::drawElement2, true, true, 0.25, 0.5, true);
        root->addChild(std::make_unique<GuiElement>(&desc, &rect, &none, &button, nullptr, label(i),
                                                    GuiBorder{}, GuiBorder{}));
    }
    setWindow(0, std::move(root));
    showWindow(0);

    // The overlay points into the window just built: made anew with it.
    Engine::getInstance()->resetTutorialOverlay();
    // Asked for only after the reset, so that the steps are loaded into the new overlay and not
    // into the old one.
    if (TutorialManager* t = tutorial()) {
        t->loadAll(this, Node::load(kTutorialFile, resourceArchive()));
        t->showDialogNumber(0);
    }
}

void StartScreen::update() {
    GUIDrawKlasse::update();
    Engine* hub = Engine::getInstance();
    DSound* sound = hub->getDSound();
    if (TutorialManager* t = tutorial())
        t->update();
    partikel->update();
    background->update();
    if (MyPostEffectManager* pe = postEffects()) {
        // The chain's fades run on raw time, so they also run while the timer is paused.
        pe->update(hub->getFrameTimer()->getRawDelta());
        if (blur && blur->isFading()) {
            pe->delPostEffect(blur);
            // Cleared together with the removal: the next click on the blur button makes a new
            // effect only while this is null.
            blur = nullptr;
        }
    }
    if (dialog) {
        // The story starts fading in once frames come steadily (not in the long first frame).
        if (dialog->state == notStarted && hub->getFrameTimer()->getDelta() < 0.1)
            dialog->state = fade_in;
        dialog->update();
        // Tested after the update, so a finished story is gone before the next render() and the
        // next click reaches the buttons again.
        if (dialog->state == dia_kill)
            dialog.reset();
    }
    if (Glittermanager* g = hub->getGlittermanager())
        g->update();
    MusicPlayer* music = hub->getMusicPlayer();
    if (!music || !sound)
        return;
    // A finished track stays finished while the volume is 0 and starts over in the first frame
    // after it is raised.
    if (music->isComplete() && sound->musicVolume > 0.f) {
        music->stop();
        music->open(kMusicFile);
        music->rewind();
        music->play();
    }
    // Set in each frame, so a changed volume is heard without a restart of the track. The fraction
    // is cut off: 70.9 gives 70.
    music->setVolume(int(sound->musicVolume));
}

void StartScreen::mouseMove(InputState* state) {
    const platform::Vec2 p = state->getPosition();
    mouseMove(p.x, p.y);
}

void StartScreen::mouseLDown(InputState* state) {
    Engine* hub = Engine::getInstance();
    auto* globals = myGlobals(hub->getAPIGlobals());
    // Played before the press is examined, so it also sounds when the story or the overlay takes
    // the click or no button is hit.
    if (DSound* sound = hub->getDSound(); sound && globals)
        sound->playSound(globals->clickSound);
    const platform::Vec2 p = state->getPosition();
    logLine(9, 0,
            "StartScreen::mouseLDown   Klick: " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)));
    mouseLDown(p.x, p.y);
}

void StartScreen::keyDown(InputState* state) {
    for (int i = 0; i < state->keyState.pressedCount(); ++i) {
        const int code = state->keyState.getPressed(i);
        if (MyPostEffectManager* pe = postEffects(); pe && code == kLightKey) {
            // The key toggles the light: a set pointer means that it is in the chain. If the
            // effect cannot be made, light stays null and the next press tries again.
            if (light) {
                pe->delPostEffect(light);
                light = nullptr;
            } else if ((light = pe->getPostEffect("Licht").release())) {
                pe->addPostEffect(light);
            }
        }
        logLine(9, 0,
                "StartScreen::keyDown   Taste: " + std::to_string(code) + " " +
                    std::string(1, char(DInput::scanCodeToChar(std::uint8_t(code)))));
    }
}

void StartScreen::mouseMove(float x, float y) {
    mouseHit(x, y);
}

int StartScreen::mouseLDown(float x, float y) {
    if (dialog) {
        // A running story takes every click: the next part comes.
        if (dialog->state != fade_Out) {
            dialog->state = dia_swapscreen;
            dialog->fadeinalpha = 0;
        }
        return -1;
    }
    // The hit is tested at the press position itself, not taken from the last mouse move. The
    // hovered element is read only after a hit.
    const int hit = mouseHit(x, y) ? getHovered()->getDesc().id : -1;
    if (TutorialManager* t = tutorial()) {
        // The overlay may refuse the click (0), take it for itself (2) or let it pass (1, -1).
        const int answer = t->checkClickAt({x, y}, hit);
        if (answer == 0)
            return -1;
        // Answers 1 and 2 both count as a click for the overlay; with 1 the button then acts as
        // well, with -1 it acts alone.
        if (answer >= 1)
            t->onClick();
        if (answer == 2)
            return -1;
    }
    const int id = hit;
    // Stops at -1 for no element and at 0 for the panel, whose gaps between the buttons can be hit
    // too.
    if (id < kFirstButton)
        return -1;
    logLine(9, 0, "StartScreen::mouseLDown   Klick auf Element " + std::to_string(id));
    // The clicked button sparkles along its edge and gives off a burst from its centre.
    const ScreenRect r = getHovered()->getRect().toRECT();
    // The position goes in the first two arguments, so the rectangle holds just the size, starting
    // at 0, 0.
    if (Glittermanager* g = Engine::getInstance()->getGlittermanager())
        g->addGlitter(float(r.left), float(r.top), {0, 0, r.right - r.left, r.bottom - r.top}, 50, 2, 1.f,
                      1.f);
    if (PartikelEmitter* burst = partikel->getVorlage(kClickBurst)) {
        // All buttons share this one emitter, so its place is set anew for each click before the
        // event starts. With edges at 100 and 301 the centre is 200.5.
        burst->setSpawnArea(
            std::make_unique<Poly>(1, 1.f, float(r.left + r.right) / 2.f, float(r.top + r.bottom) / 2.f));
        partikel->startEvent(kClickBurst);
    }
    if (MyPostEffectManager* pe = postEffects(); pe && id == kBlurButton) {
        // The first click makes the blur and fades it in; a click while it exists fades it out,
        // and update() removes it. If it cannot be made, blur stays null and nothing happens.
        if (!blur && (blur = pe->getPostEffect("BlurMenu").release())) {
            pe->addPostEffect(blur);
            blur->fadeIn();
        } else if (blur) {
            blur->fadeOut();
        }
    }
    // A missing "Dialogs" or story node only means that no story starts; the id is still returned.
    // The new story waits for update() to begin its fade-in.
    if (id == kStoryButton && menuTree)
        if (Node* dialogs = menuTree->getChild(0, "Dialogs"))
            if (Node* story = dialogs->getChild(0, kStory))
                dialog = std::make_unique<Dialog>(story);
    return id;
}

void StartScreen::drawElement2(GuiElement* element, GuiRect* rect, ScreenRect*) {
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    const ScreenRect r = rect->toRECT();
    const auto alpha = unsigned(element->getDesc().alpha) & 0xFF;
    // Puts the element's alpha into the top byte over white, so 128 gives 0x80FFFFFF and the frame
    // fades with its window.
    canvas->drawFrame(r, 16, (alpha << 24) | 0xFFFFFFu, (alpha << 24) | 0xFFFFFFu);
    if (const GuiHover* hover = findHover(element)) {
        // The highlight: a warm tint over the frame, as strong as the hover's fade.
        const auto strength = unsigned(hover->fade * 160.0 * alpha / 255.0) & 0xFF;
        canvas->drawFrame(r, 16, (strength << 24) | 0xFFD060u, (strength << 24) | 0xFFD060u);
    }
    if (Animation* glint = element->getDesc().hoverAnimation; glint && glint->speed != 0.0)
        if (const AnimFrame* f = glint->getCurrentFrame())
            canvas->drawSprite(f->texture, &f->rect, {1.f, 1.f},
                               {float(r.right) + glint->offsetX - 10.f, float(r.top) + glint->offsetY + 10.f},
                               0xFFFFFFFFu);
    // Drawn last, so that neither the tint nor the glint covers the label.
    canvas->drawText("Tutorial", element->getText(), r, textFormat::kCenter | textFormat::kVCenter,
                     0xFF000000u);
}

// Called back by the canvas from drawThroughPostEffects() in render(), with or without effects in
// the chain.
void StartScreen::drawScene() {
    background->draw(0xFFFFFFFFu);
}

void StartScreen::render() {
    Canvas* canvas = activeCanvas();
    // A frame that cannot be drawn is left out whole and does not count in framesDrawn.
    if (!canvas || !canvas->canDraw())
        return;
    canvas->beginFrame(0xFF000000u);
    const int w = canvas->getWidth();
    const int h = canvas->getHeight();
    MyPostEffectManager* pe = postEffects();
    if ((pe && pe->hasPostEffects()) || menuTree) {
        // The backdrop goes through the post-effect chain; the windows are drawn after it,
        // outside the effects.
        canvas->drawThroughPostEffects(*this);
    } else {
        // Without the menu file: the splash picture in a frame.
        const platform::Rect source{0, 0, 1024, 768};
        // Leaves a sixteenth free on each side: on a 1024 by 768 canvas the picture lies from 64,
        // 48 to 960, 720.
        const platform::Rect inner{w / 16, h / 16, w - w / 16, h - h / 16};
        // The frame first: its centre part fills the whole rectangle, the picture lies on top.
        const platform::Rect frame = growRect(inner.left, inner.top, inner.right, inner.bottom, 16);
        canvas->drawFrame(frame, 32, 0xFFFFFFFFu, 0xFFFFFFFFu);
        canvas->drawTexturInRect(picture, &source, inner, 1, 1, 0xFFFFFFFFu);
    }
    // From here on each layer covers the ones before it: the story hides the buttons, the tutorial
    // lies over the sparkles, and the display-mode box comes last so that nothing hides its
    // question.
    drawWindows();
    if (dialog)
        dialog->draw();
    partikel->draw();
    if (Glittermanager* g = Engine::getInstance()->getGlittermanager())
        g->draw();
    if (TutorialManager* t = tutorial())
        t->draw();
    if (ResolutionConfirmBox* box = D3D::getInstance()->getConfirmationBox())
        box->draw();
    canvas->endFrame();
    ++framesDrawn;
}
