// The sample data of the front end: every text the menu shows stands in English and German, the
// option labels carry the conversions the menu fills in, and every step of the menu's tutorial
// points at an element of the window that starts it.
#include "frontend/MenuTestSupport.h"

#include "core/Node.h"

#include <map>

namespace {

using namespace menutest;

std::unique_ptr<Node> sample(const std::string& name) {
    return Node::loadFile(std::string(DW_SOURCE_DIR) + "/data/files/Menu/" + name);
}

TEST(MenuSampleData, EveryMenuTextStandsInBothLanguages) {
    std::unique_ptr<Node> lng = sample("sprache.lng");
    ASSERT_NE(lng, nullptr);
    const Node* texte = lng->getChild(0, "TEXTE");
    ASSERT_NE(texte, nullptr);
    for (const char* key : {"PROFILW\xC4HLEN_FENSTER",
                            "PROFILANLEGEN_FENSTER",
                            "PROFILNEUNAME",
                            "FERTIG",
                            "DELETE_BUTTON",
                            "BEENDEN_BUTTON",
                            "ABBRECHEN_BUTTON",
                            "TUTORIAL",
                            "LEICHT",
                            "NORMAL",
                            "START_BUTTON",
                            "PROFIL_BUTTON",
                            "OPTIONEN_BUTTON",
                            "HILFE_BUTTON",
                            "CREDITS_BUTTON",
                            "CREDITS",
                            "CREDITS_FENSTER",
                            "HILFE_FENSTER",
                            "HILFE1",
                            "HILFE2",
                            "HILFE3",
                            "HILFE4",
                            "HILFE5",
                            "ZUR\xDC"
                            "CK_BUTTON",
                            "LEFT_BUTTON",
                            "RIGHT_BUTTON",
                            "FENSTER",
                            "VOLLBILD",
                            "RESOLUTION",
                            "MUSIK",
                            "SOUND",
                            "RES_POPUP",
                            "SOUND_POPUP",
                            "MUSIK_POPUP",
                            "FULLSCREEN_POPUP",
                            "UPDATE_POPUP",
                            "RES_ERROR"}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(texte->countChildren(key), 1);
        const Node* entry = texte->getChild(0, key);
        ASSERT_EQ(entry->getValueCount(), 2);
        EXPECT_FALSE(entry->getValue(0)->getString().empty());
        EXPECT_FALSE(entry->getValue(1)->getString().empty());
    }
    // The labels' conversions, in the order the menu hands over its values.
    const std::map<std::string, std::string> formats = {
        {"RESOLUTION", "%d%d%d%s"}, {"MUSIK", "%d%%"}, {"SOUND", "%d%%"}};
    for (const auto& [key, wanted] : formats)
        for (int language = 0; language < 2; ++language) {
            const std::string& text = texte->getChild(0, key)->getValue(language)->getString();
            std::string conversions;
            for (std::size_t i = 0; i + 1 < text.size(); ++i)
                if (text[i] == '%')
                    conversions += text.substr(i++, 2);
            EXPECT_EQ(conversions, wanted) << key << " " << language;
        }
}

class MenuSampleTutorial : public MenuTest {};

// Each dialog of the sample tutorial is named by the window that starts it, and each step that
// points at an element finds it in the built menu.
TEST_F(MenuSampleTutorial, EveryStepFindsItsElement) {
    start();
    testsupport::writeFile(
        work.file("Menu/Tutorial.cfg"),
        testsupport::readFile(std::string(DW_SOURCE_DIR) + "/data/files/Menu/Tutorial.cfg"));
    makeMenu();
    TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
    ASSERT_NE(overlay, nullptr);
    ASSERT_FALSE(overlay->getDialogs().empty());
    for (const auto& dialog : overlay->getDialogs()) {
        SCOPED_TRACE(dialog->name);
        const int window = std::stoi(dialog->name);
        EXPECT_GE(window, MainMenuWindow::kProfileList);
        EXPECT_LE(window, MainMenuWindow::kCredits);
        for (const auto& step : dialog->steps)
            if (step->targetId >= 0) {
                GuiElement* target = step->findTarget();
                ASSERT_NE(target, nullptr) << step->targetId;
                EXPECT_EQ(find(step->targetId), target);
                EXPECT_NE(menu->getWindow(window)->findById(step->targetId), nullptr) << "in its own window";
            }
    }
}

} // namespace
