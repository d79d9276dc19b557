// The menu's pictures, texts and their freeing around a game: the game never finds the menu's
// pictures or windows in memory, and the menu finds them again when it comes back.
#include "core/Engine.h"
#include "core/SearchPath.h"
#include "frontend/MainMenu.h"
#include "gfx/Animation.h"
#include "gfx/GameFiles.h"
#include "gfx/MyGlobals.h"
#include "gfx/Textur.h"
#include "ui/Background.h"
#include "ui/GameText.h"
#include "ui/LoadingScreen.h"
#include "ui/Textmanager.h"

#include <array>

namespace {

constexpr const char* kLanguageFile = "Menu//sprache.lng";
constexpr const char* kLoadingPicture = "Menu\\splash.png";
constexpr const char* kPartList = "menu.prt";
constexpr int kLoadingSteps = 25;

// The part of "menu.prt" behind each index of the picture table.
std::array<const char*, MenuTexture::kCount> partNames(bool german) {
    return {"batteriebalken",   "batterie",       "button_kurz",
            "button_lang",      "checkbox_empty", "checkbox_full",
            "Allg_fenster",     "Hilfe_fenster",  german ? "Copy_neu" : "Copy_neu_eng",
            "button_start",     "button_start_m", "button_profil",
            "button_profil_m",  "button_opt",     "button_opt_m",
            "button_hilfe",     "button_hilfe_m", "button_credits",
            "button_credits_m", "button_quit",    "button_quit_m"};
}

} // namespace

void MainMenu::loadTextures() {
    menuTextures.clear();
    textures = std::make_unique<TexturenManager>();
    GobArchive* archive = globals ? globals->archive.get() : nullptr;

    const std::string picture = kLoadingPicture;
    const TexturRequest pictureRequest(&picture, nullptr, nullptr, archive);
    Textur* sheet = textures->getTextur(&pictureRequest, true);
    loadingScreen = std::make_unique<LoadingScreen>(sheet, 0, 0, 1024, 768, 250, 769, 780, 834, 250, 835, 780,
                                                    900, kLoadingSteps, nullptr);
    const auto step = [this] { loadingScreen->step(1, ""); };

    const SearchPath folder("menu\\");
    const std::string list = kPartList;
    menuTextures.assign(MenuTexture::kCount, nullptr);

    // The cursor is drawn over the game too: it lives in a manager that the game start keeps.
    const std::string cursor = "Cursor";
    const TexturRequest cursorRequest(&list, &folder, &cursor, archive);
    cursorTexture = nullptr;
    cursorTextures = std::make_unique<TexturenManager>();
    cursorTexture = cursorTextures->getTextur(&cursorRequest, true);
    // The cursor is cut out of its sheet: the sheet's picture is needed again only for another
    // part, so it gives its memory back (the menu's own manager holds it while the menu shows).
    for (const auto& sheet : cursorTextures->getList())
        if (sheet.get() != cursorTexture)
            sheet->releasePicture();
    step();

    Textmanager* texts = engine->getTextmanager();
    const bool german = texts && texts->getActiveLanguageName() == "DEUTSCH";
    const auto names = partNames(german);
    for (int i = 0; i < MenuTexture::kCount; ++i) {
        const std::string part = names[std::size_t(i)];
        const TexturRequest request(&list, &folder, &part, archive);
        menuTextures[std::size_t(i)] = textures->getTextur(&request, true);
        // The first three pictures share one step.
        if (i >= 2)
            step();
    }
    animations = std::make_unique<AnimationManager>();
    step();
}

void MainMenu::loadTexts() {
    if (Textmanager* texts = engine->getTextmanager()) {
        texts->loadTexte(kLanguageFile, globals ? globals->archive.get() : nullptr, -1);
        // The menu is always in English, whatever the settings chose.
        const std::vector<std::string>& languages = texts->getLanguages();
        if (std::find(languages.begin(), languages.end(), "ENGLISCH") != languages.end())
            texts->setLanguageByName("ENGLISCH");
    }
    creditsText = gameText("CREDITS");
    creditsTitle = gameText("CREDITS_BUTTON");
    helpTitle = gameText("HILFE_BUTTON");
    helpPages.clear();
    for (const char* key : {"HILFE1", "HILFE2", "HILFE3", "HILFE4", "HILFE5"})
        helpPages.push_back(gameText(key));
    optionsTitle = gameText("OPTIONEN_BUTTON");
    updateResolutionText();
    updateMusicText();
    updateSoundText();
    versionText = getVersionText();
}

void MainMenu::freeResources() {
    // The windows point at the pictures; the game start frees them right after.
    menuTextures.clear();
    textures.reset();
    animations.reset();
    loadingScreen.reset();
}

void MainMenu::freeWindows() {
    background.reset();
    for (int i = 0; i < getWindowCount(); ++i)
        setWindow(i, nullptr);
}
