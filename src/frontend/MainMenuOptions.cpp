// The options window: display mode (remembered until the player leaves the window or switches
// between window and full screen, then applied through the device's confirmation box), window or
// full screen, and the two volumes, which move by one per click and at 50 per second after a
// second of holding. The labels are data texts, so numbers go in through the safe formatter.
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputState.h"
#include "core/MusicPlayer.h"
#include "frontend/MainMenu.h"
#include "gfx/D3D.h"
#include "ui/GameText.h"

namespace {

// Turns clicks in the options window into display and volume changes and keeps the labels in step.
// optionClick() changes a value and, for volumes, raises one of four hold flags; syncOptions()
// reads the flags each menu frame and repeats the change, and mouseLUp() or mouseMove() clears
// them. The volumes live in DSound, and the labels and the music player are refreshed from there.
// A new display mode is only marked in modeChanged until leaveOptions() or switchFullscreen()
// applies it.
constexpr double kHoldDelay = 1.0;
constexpr double kHoldRate = 50.0;
// Seconds between two flips of blinkOn.
constexpr double kBlinkTime = 0.5;

// May be null, so each caller checks it before touching a volume.
DSound* sound() {
    return Engine::getInstance()->getDSound();
}

/// One click on a volume button: one up (below 100) or one down (above 0).
void clickVolume(float& volume, bool up) {
    if (up ? volume < 100.f : volume > 0.f)
        volume += up ? 1.f : -1.f;
}

} // namespace

// ---- clicks --------------------------------------------------------------------------------------

bool MainMenu::optionClick(int id) {
    using namespace MainMenuButton;
    DSound* s = sound();
    switch (id) {
    case kModeLeft:
    case kModeRight:
        // Only the selection moves here; the device keeps its current mode until
        // changeResolution() is called.
        d3d->cycleDisplayMode(id == kModeLeft ? -1 : 1);
        modeChanged = true;
        updateResolutionText();
        return true;
    case kSoundDown:
    case kSoundUp:
    case kMusicDown:
    case kMusicUp: {
        // The four volume buttons: which volume, and which way.
        const bool music = id == kMusicDown || id == kMusicUp;
        const bool up = id == kSoundUp || id == kMusicUp;
        // Without a sound device no volume changes, yet the flag is still set and the label still
        // rebuilt.
        if (s)
            clickVolume(music ? s->musicVolume : s->soundVolume, up);
        // A reference to the member itself, so the assignment below starts the hold: kMusicUp
        // gives music and up, hence holdMusicUp.
        bool& hold = music ? (up ? holdMusicUp : holdMusicDown) : (up ? holdSoundUp : holdSoundDown);
        hold = true;
        if (music)
            updateMusicText();
        else
            updateSoundText();
        return true;
    }
    case kFullscreen:
        // A click on the state already in force changes nothing but still counts as handled.
        if (!d3d->isFullscreen())
            switchFullscreen(true);
        return true;
    case kWindowed:
        // The check is forced because the device is still in full screen, where
        // resolutionFits(false) would accept any mode.
        if (resolutionFits(true) && d3d->isFullscreen())
            switchFullscreen(false);
        return true;
    case kOptionsBack:
        leaveOptions();
        return true;
    default:
        return false;
    }
}

// The old state is read before the flag changes, otherwise setConfirmedFullscreen() would receive
// the new one. A pending mode is applied by the same changeResolution() call, so modeChanged is
// cleared and the menu is rebuilt for the new size, ending on the main menu. With no pending mode
// the options window stays open.
void MainMenu::switchFullscreen(bool fullscreen) {
    const bool previous = d3d->isFullscreen();
    d3d->setFullscreenFlag(fullscreen);
    d3d->setConfirmedFullscreen(previous);
    d3d->changeResolution(false);
    if (modeChanged) {
        modeChanged = false;
        buildMenu(MainMenuWindow::kMainMenu);
    }
    pressLock = true;
}

// Without a pending mode this is a plain window switch. Otherwise the device changes first and the
// menu is built after it, because the windows take their sizes from the canvas.
void MainMenu::leaveOptions() {
    if (!modeChanged) {
        showWindow(MainMenuWindow::kMainMenu);
        pressLock = true;
        return;
    }
    // A window larger than the desktop's work area is refused; the tooltip says why.
    if (!d3d->isFullscreen() && !resolutionFits(true))
        return;
    d3d->changeResolution(false);
    modeChanged = false;
    buildMenu(MainMenuWindow::kMainMenu);
    pressLock = true;
}

// In full screen every mode passes unless force is set.
bool MainMenu::resolutionFits(bool force) const {
    if (d3d->isFullscreen() && !force)
        return true;
    const std::vector<D3DDISPLAYMODE>& modes = d3d->displayModeRef();
    const int selected = d3d->getSelectedMode();
    // With no valid selection there is nothing to measure, so it does not block the player.
    if (selected < 0 || std::size_t(selected) >= modes.size())
        return true;
    const D3DDISPLAYMODE& mode = modes[std::size_t(selected)];
    // An exact fit is accepted: with a work area 1024 wide and 768 high, 1024 x 768 passes and a
    // height of 769 does not.
    return mode.width <= unsigned(int(engine->workAreaWidth)) &&
           mode.height <= unsigned(int(engine->workAreaHeight));
}

// ---- holding a volume button ---------------------------------------------------------------------

void MainMenu::mouseLUp(InputState*) {
    // Ends any hold and resets its delay. mouseMove() calls this too when the pointer leaves the
    // held button.
    holdTime = 0.0;
    holdMusicUp = holdMusicDown = holdSoundUp = holdSoundDown = false;
    if (MusicPlayer* music = engine->getMusicPlayer(); music && sound())
        music->setVolume(int(sound()->musicVolume));
}

void MainMenu::mouseMove(InputState* state) {
    using namespace MainMenuButton;
    const platform::Vec2 at = state->getPosition();
    if (!mouseHit(at.x, at.y) || !hovered) {
        mouseLUp(state);
        return;
    }
    const int id = hovered->getDesc().id;
    // The flags are copied into the array, so clearing the members inside the loop does not
    // disturb it. Holding kMusicUp and sliding onto kMusicDown ends the hold, and the new button
    // needs its own press.
    const std::pair<bool, int> holds[] = {{holdMusicUp, kMusicUp},
                                          {holdMusicDown, kMusicDown},
                                          {holdSoundUp, kSoundUp},
                                          {holdSoundDown, kSoundDown}};
    for (const auto& [held, button] : holds)
        if (held && button != id)
            mouseLUp(state);
}

void MainMenu::syncOptions() {
    const double dt = hubFrameTime(engine);
    // The timer restarts at the full half second after each flip, so a long frame causes one flip,
    // not several.
    blinkTimer -= dt;
    if (blinkTimer < 0.0) {
        blinkOn = !blinkOn;
        blinkTimer = kBlinkTime;
    }
    if (holdMusicUp || holdMusicDown || holdSoundUp || holdSoundDown)
        holdTime += dt;
    DSound* s = sound();
    if (!s)
        return;
    // The click itself has already moved the volume by one; repeating starts only after the delay.
    const bool repeating = holdTime > kHoldDelay;
    // Scaled by frame time: a frame of 0.016 seconds moves the volume by 0.8, so stored volumes
    // can be fractional.
    const auto step = float(kHoldRate * dt);
    MusicPlayer* music = engine->getMusicPlayer();
    if (holdMusicUp) {
        if (repeating)
            s->musicVolume = std::min(s->musicVolume + step, 100.f);
        updateMusicText();
        // Raising the music from silence starts the track again.
        if (music && s->musicVolume > 0.f && music->getState() != MusicPlayer::kRunning) {
            // The click sets holdMusicUp at once, so going from 0 to 1 can restart the track
            // before the repeat delay has passed.
            music->open(musicFile.c_str());
            music->rewind();
            music->play();
        }
    }
    if (holdMusicDown) {
        if (repeating)
            s->musicVolume = std::max(s->musicVolume - step, 0.f);
        updateMusicText();
    }
    if (holdSoundUp) {
        // If sound setup failed, holding leaves the stored volume alone, but the label is still
        // rebuilt.
        if (!s->initFailed && repeating)
            s->soundVolume = std::min(s->soundVolume + step, 100.f);
        updateSoundText();
    }
    if (holdSoundDown) {
        if (!s->initFailed && repeating)
            s->soundVolume = std::max(s->soundVolume - step, 0.f);
        updateSoundText();
    }
    if (music)
        music->setVolume(int(s->musicVolume));
}

// ---- labels --------------------------------------------------------------------------------------

void MainMenu::updateResolutionText() {
    const std::vector<D3DDISPLAYMODE>& modes = d3d->displayModeRef();
    const int selected = d3d->getSelectedMode();
    // Without a valid selection the text is formatted with no values at all.
    if (selected < 0 || std::size_t(selected) >= modes.size()) {
        resolutionLabel = formatText(gameText("RESOLUTION"), {});
        return;
    }
    // The values go in as width, height, refresh rate and colour depth name; a changed order would
    // show them in the wrong places of the data text.
    const D3DDISPLAYMODE& mode = modes[std::size_t(selected)];
    resolutionLabel = formatText(gameText("RESOLUTION"), {mode.width, mode.height, mode.refreshRate,
                                                          D3D::getBitDepthName(mode.format)});
}

// The label shows the truncated value, so 49.8 reads as 49, and 0 without a sound device.
void MainMenu::updateMusicText() {
    musicLabel = formatText(gameText("MUSIK"), {sound() ? int(sound()->musicVolume) : 0});
}

void MainMenu::updateSoundText() {
    soundLabel = formatText(gameText("SOUND"), {sound() ? int(sound()->soundVolume) : 0});
}

// Sets only the player and leaves the stored volume as it is. While that is above 0, the next
// update() sets the player back to it.
void MainMenu::setMusicVolume(int percent) {
    if (MusicPlayer* music = engine->getMusicPlayer())
        music->setVolume(percent);
}
