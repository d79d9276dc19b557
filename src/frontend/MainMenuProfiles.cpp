// Choosing, creating and deleting player profiles in the menu, and typing a new profile's name.
// The profile file is written here only after a deletion; choices and new profiles reach it when
// the menu closes or the game saves.
#include "core/DInput.h"
#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "frontend/MainMenu.h"
#include "platform/input/KeyCodes.h"
#include "ui/TutorialManager.h"

#include <cctype>

namespace key = platform::input::key;

char MainMenu::nameCharacter(std::uint8_t code, bool shift) {
    if (code == key::Space)
        return ' ';
    const char c = DInput::rowCharacter(code);
    return shift ? char(std::toupper(static_cast<unsigned char>(c))) : c;
}

void MainMenu::createProfile() {
    if (!newProfile)
        return;
    profiles->addProfil(std::move(newProfile), true);
    // Written at once: a new player is not lost when the program ends before the first save.
    profiles->save();
    showProfileList();
    showWindow(MainMenuWindow::kProfileList);
}

bool MainMenu::profileClick(int id, InputState*) {
    using namespace MainMenuButton;
    if (id >= kFirstSlot && id <= kLastSlot) {
        if (profiles->setActive(id - kFirstSlot)) {
            showProfileList();
        } else {
            newProfile = std::make_unique<Profil>();
            showWindow(MainMenuWindow::kNewProfile);
        }
        return true;
    }
    switch (id) {
    case kProfileDone:
        if (profiles->getActiveProfil())
            showWindow(MainMenuWindow::kMainMenu);
        return true;
    case kDelete:
        if (Profil* active = profiles->getActiveProfil())
            profiles->deleteProfil(active);
        profiles->save();
        showProfileList();
        return true;
    case kProfileQuit:
        engine->setRunning(false);
        return true;
    default:
        break;
    }
    // The new-profile window acts on the pending profile only.
    switch (id) {
    case kTutorial:
        if (newProfile)
            newProfile->Tutorial(!newProfile->tutorial);
        return true;
    case kEasy:
        if (newProfile)
            newProfile->setSchwere(0);
        return true;
    case kNormal:
        if (newProfile)
            newProfile->setSchwere(1);
        return true;
    case kCreate:
        createProfile();
        return true;
    case kCancel:
        newProfile.reset();
        showProfileList();
        showWindow(MainMenuWindow::kProfileList);
        return true;
    default:
        return false;
    }
}

void MainMenu::keyDown(InputState* state) {
    const KeyState& keys = state->keyState;
    const bool naming = newProfile && getCurrentWindow() == MainMenuWindow::kNewProfile;
    for (int i = 0; i < keys.pressedCount(); ++i) {
        const std::uint8_t code = keys.getPressed(i);
        if (code == key::F7) {
            saveScreenshot();
            continue;
        }
        // The profile may have been created by an earlier key of the same poll.
        if (!naming || !newProfile)
            continue;
        std::string& name = newProfile->name;
        if (code == key::Backspace) {
            if (!name.empty())
                name.pop_back();
        } else if (code == key::Return) {
            TutorialManager* overlay = tutorialOverlay;
            if (overlay && overlay->getRunning())
                overlay->onClick();
            else if (!name.empty())
                createProfile();
        } else if (const char c =
                       nameCharacter(code, keys.isKeyDown(key::LeftShift) || keys.isKeyDown(key::RightShift));
                   c != 0 && name.size() < Profil::kMaxNameLength) {
            name.push_back(c);
        }
    }
}
