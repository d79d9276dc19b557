// The settings read again on a running shell: every settings file gives the shell the same display
// mode, device, volumes, buffers per sound, texts, intro switch, notices, log lines, written file
// and settings folder as the same file gives at start-up, whatever the shell was started from.
#include "GfxTestSupport.h"

#include "core/DSound.h"
#include "core/Node.h"
#include "core/PlayerNotices.h"
#include "platform/base/Files.h"
#include "support/ShellStart.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using namespace gfxtest;

// A language file with two languages, in the working folder.
constexpr const char* kLanguageFile =
    "<>\r\n \t</>\r\n<Texte>\r\n<SPRACHEN> \"ENGLISCH\" \"DEUTSCH\" </SPRACHEN>\r\n<TEXTE>\r\n"
    "\t<Gruss> \"Hello\" \"Hallo\" </Gruss>\r\n</TEXTE>\r\n</Texte>\r\n";

// Wraps the body in the header and a closed Config node. The damaged case below spells out its
// text instead, because it needs the closing tag to be absent.
std::string settingsFile(const std::string& body) {
    return "<>\r\n \t</>\r\n<Config>\r\n" + body + "</Config>\r\n";
}

// The methods whose log lines come from reading the settings.
bool fromTheReaders(const std::string& line) {
    // The name may stand anywhere in the line, so the stamp in front of it does not matter. Lines
    // of other methods are dropped, since a start-up may log more than a reload does.
    for (const char* who : {"Engine::loadConfig", "D3D::D3D", "DSound::DSound", "Textmanager::loadTexte"})
        if (line.find(who) != std::string::npos)
            return true;
    return false;
}

// Turns the state of a shell into plain text, so that a start-up and a reload can be compared as
// two strings and a mismatch shows the differing line.
class SettingsReloadTest : public GfxTest {
protected:
    std::string settingsPath() const { return appData.file("Dunewick/config.cfg"); }

    // The shell started as the program starts it, from settings (none when empty).
    void startFrom(const std::string& settings) {
        // The framework has already called SetUp once and will call TearDown once more at the end.
        // Tearing down first keeps the calls paired however many shells one test starts.
        TearDown();
        SetUp();
        // The folder's file names are part of the comparison, so a file left by an earlier shell
        // would make two equal results differ.
        std::filesystem::remove_all(appData.file("Dunewick"));
        testsupport::writeFile(work.file("Menu/sprache.lng"), kLanguageFile);
        // An empty string means that no file exists, which is a different case from a file without
        // content.
        if (!settings.empty())
            testsupport::writeFile(settingsPath(), settings);
        // Set before the start, so that the shell already reads its settings and texts under this
        // list.
        platform::setReadableFolders({".", Engine::getSettingsDir()});
        // The ASSERT macros return from the enclosing function without a value, so this helper has
        // to stay void.
        ASSERT_EQ(testsupport::startShellWithTexts(), S_OK);
        ASSERT_TRUE(SUCCEEDED(DSound::getInstance()->initDSound()));
    }

    // Where each log file ends now.
    std::map<std::string, std::size_t> logEnds() const {
        // Sizes in bytes, used later as offsets into the files. The map orders the logs by name,
        // so the joined lines do not depend on the order in which the folder is listed.
        std::map<std::string, std::size_t> ends;
        for (const auto& entry : std::filesystem::directory_iterator(work.file("Logs")))
            ends[entry.path().filename().string()] = std::size_t(entry.file_size());
        return ends;
    }

    // The readers' log lines written after from, without their time stamps.
    std::string readerLines(const std::map<std::string, std::size_t>& from) const {
        std::string lines;
        for (const auto& [name, size] : logEnds()) {
            // A log that is not in the earlier map is new and is read from its beginning. One that
            // had 120 bytes then and has 200 now gives its last 80. An empty map therefore yields
            // the whole logs.
            const auto start = from.find(name);
            std::istringstream log(testsupport::readFile(work.file("Logs/" + name))
                                       .substr(start == from.end() ? 0 : start->second));
            for (std::string line; std::getline(log, line);) {
                // The separator is seven characters long, hence the + 7 below. Two runs never
                // share their time stamps reliably, so only the text behind it is kept; a line
                // without the separator is kept whole.
                const std::size_t text = line.find(" :     ");
                if (fromTheReaders(line))
                    lines += name + ": " + line.substr(text == std::string::npos ? 0 : text + 7) + "\n";
            }
        }
        return lines;
    }

    // What the shell holds of its settings, then the file it writes back and the settings folder.
    std::string shellSettings() {
        Engine* hub = Engine::getInstance();
        D3D* d3d = D3D::getInstance();
        DSound* sound = DSound::getInstance();
        std::ostringstream out;
        // The confirmed mode and the present parameters are written separately, so a reload that
        // changes one and leaves the other behind shows up.
        const platform::gpu::DisplayMode& mode = d3d->getConfirmedMode();
        out << "mode " << mode.width << "x" << mode.height << " " << mode.refreshRate << " Hz format "
            << int(mode.format) << (d3d->isFullscreen() ? " full screen" : " window")
            << (d3d->getConfirmedFullscreen() ? ", confirmed full screen" : "") << ", listed as "
            << d3d->getSelectedMode() << "\n";
        const platform::gpu::PresentParameters& p = d3d->getPresentParameters();
        out << "present " << p.backBufferWidth << "x" << p.backBufferHeight << " format "
            << int(p.backBufferFormat) << " windowed " << p.windowed << " refresh " << p.fullScreenRefreshRate
            << "\n";
        // Without a back buffer the line is left out, and that absence is itself a difference
        // between the two strings.
        if (platform::gpu::Surface* back = d3d->getBackBuffer())
            out << "back buffer " << back->width() << "x" << back->height() << "\n";
        out << "screen " << d3d->getScreenRect().width() << "x" << d3d->getScreenRect().height() << ", title "
            << platform::window::windowSystem().title(hub->getMainWindow()) << "\n";
        // The buffer count is written twice, from the sound object and from its manager, because a
        // reload has to reach both.
        out << "volumes " << sound->soundVolume << " " << sound->musicVolume << ", buffers "
            << sound->soundBuffers << ", manager " << sound->getSoundManager()->getBuffersPerSound() << "\n";
        const Textmanager* texts = hub->getTextmanager();
        // A text that is not loaded comes back as null and is written as "none", so a missing
        // language file can be compared like the other cases.
        const std::string* greeting = texts->getText("Gruss");
        out << "language " << texts->getActiveLanguageName() << ", greeting "
            << (greeting ? *greeting : std::string("none")) << "\n";
        out << "intro " << myGlobals()->playIntro << ", page " << myGlobals()->updatePage << "\n";
        const std::string* notice = PlayerNotices::getInstance()->current();
        out << "read " << hub->configWasRead() << ", notice " << (notice ? *notice : std::string("none"))
            << "\n";
        // This call writes to disk: it saves the settings over the file just read. The operands of
        // << run from left to right since C++17, so the file is saved before it is read back, and
        // the folder is listed after that with the saved file in it.
        out << "saved " << hub->saveConfig() << "\n" << testsupport::readFile(settingsPath()) << "\nfolder";
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(appData.file("Dunewick")))
            names.push_back(entry.path().filename().string());
        // A directory iterator promises no order, so the names are sorted before they are joined.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            out << " " << name;
        return out.str();
    }
};

TEST_F(SettingsReloadTest, ASettingsFileReadOnTheRunningShellGivesWhatItGivesAtStartUp) {
    struct Case {
        const char* name;
        std::string settings;
    };
    // An empty string stands for no file. The other cases cover complete, empty, partial,
    // out-of-range and broken settings; none states an expected result, because the start-up from
    // the same text supplies it.
    const Case cases[] = {
        {"no settings file (a first start)", ""},
        {"the game's own settings",
         settingsFile(
             "\t<Display>\r\n\t\t<Resolution> \"1024\" \"768\" </Resolution>\r\n\t\t<Details> \"60\" "
             "\"22\" </Details>\r\n\t\t<Fullscreen> \"0\" </Fullscreen>\r\n\t</Display>\r\n\t<Sound>"
             "\r\n\t\t<Volume> \"80.000000\" </Volume>\r\n\t\t<P_Sounds> \"15\" </P_Sounds>\r\n\t"
             "</Sound>\r\n\t<Musik>\r\n\t\t<Volume> \"50.000000\" </Volume>\r\n\t</Musik>\r\n\t"
             "<Sprache>\r\n\t\t<Aktive_Sprache> \"DEUTSCH\" </Aktive_Sprache>\r\n\t\t<Loaded_Files> "
             "\"Menu\\sprache.lng\" </Loaded_Files>\r\n\t</Sprache>\r\n\t<ANWENDUNG>\r\n\t\t<INTRO> "
             "\"0\" </INTRO>\r\n\t</ANWENDUNG>\r\n")},
        {"sections whose keys have no values",
         settingsFile(
             "<Display> <Resolution> </Resolution> <Details> </Details> <Fullscreen> </Fullscreen> "
             "</Display> <Sound> <Volume> </Volume> <P_Sounds> </P_Sounds> </Sound> <Musik> <Volume> "
             "</Volume> </Musik> <Sprache> <Aktive_Sprache> </Aktive_Sprache> <Loaded_Files> "
             "</Loaded_Files> </Sprache> <ANWENDUNG> <INTRO> </INTRO> </ANWENDUNG>\r\n")},
        {"a window larger than the work area, details with one value",
         settingsFile("<Display> <Resolution> \"1920\" \"1080\" </Resolution> <Details> \"75\" </Details> "
                      "<Fullscreen> \"0\" </Fullscreen> </Display>\r\n")},
        {"full screen at a size no mode has, another format",
         settingsFile("<Display> <Resolution> \"1100\" \"900\" </Resolution> <Details> \"0\" \"23\" "
                      "</Details> <Fullscreen> \"1\" </Fullscreen> </Display>\r\n")},
        {"no buffers per sound, volumes out of range",
         settingsFile("<Sound> <Volume> \"-40\" </Volume> <P_Sounds> \"0\" </P_Sounds> </Sound> <Musik> "
                      "<Volume> \"250\" </Volume> </Musik>\r\n")},
        {"too many buffers per sound", settingsFile("<Sound> <P_Sounds> \"1000\" </P_Sounds> </Sound>\r\n")},
        {"the intro on, an update page, an unknown language",
         settingsFile("<Sprache> <Aktive_Sprache> \"KLINGONISCH\" </Aktive_Sprache> </Sprache> <ANWENDUNG> "
                      "<INTRO> \"1\" </INTRO> <UPDATE_PAGE> \"https://example.org/update\" </UPDATE_PAGE> "
                      "</ANWENDUNG>\r\n")},
        {"a language file that is missing",
         settingsFile("<Sprache> <Loaded_Files> \"Menu\\gone.lng\" </Loaded_Files> </Sprache>\r\n")},
        {"a damaged file (moved aside, the player told)", "<>\r\n \t</>\r\n<Config>\r\n\t<Display>\r\n"},
    };
    // The running shells start from settings that differ from every case in every value.
    const std::string running =
        settingsFile("<Display> <Resolution> \"800\" \"600\" </Resolution> <Details> \"0\" \"22\" </Details> "
                     "<Fullscreen> \"0\" </Fullscreen> </Display> <Sound> <Volume> \"10\" </Volume> "
                     "<P_Sounds> \"3\" </P_Sounds> </Sound> <Musik> <Volume> \"20\" </Volume> </Musik> "
                     "<Sprache> <Aktive_Sprache> \"DEUTSCH\" </Aktive_Sprache> <Loaded_Files> "
                     "\"Menu\\sprache.lng\" </Loaded_Files> </Sprache> <ANWENDUNG> <INTRO> \"0\" </INTRO> "
                     "<UPDATE_PAGE> \"https://example.org/old\" </UPDATE_PAGE> </ANWENDUNG>\r\n");
    // Each case starts two shells: one directly from the case's settings to get the expected
    // strings, and one from the running settings, which then reloads the case's file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFrom(c.settings);
        // The state is taken before the log lines here and again after the reload, so whatever the
        // saving inside it logs falls into both sides alike.
        const std::string atStartUp = shellSettings();
        const std::string startUpLines = readerLines({});

        startFrom(running);
        // Starting the running shell left its own file here. Without the removal, the case with no
        // settings file would reload the running settings.
        std::filesystem::remove(settingsPath());
        if (!c.settings.empty())
            testsupport::writeFile(settingsPath(), c.settings);
        // Taken after the start and before the reload, so the running shell's own start-up lines
        // stay out of the comparison.
        const std::map<std::string, std::size_t> before = logEnds();
        // Notices from the running shell's start would otherwise be reported as if the reload had
        // raised them.
        PlayerNotices::getInstance()->clear();
        Engine::getInstance()->reloadConfig();
        // EXPECT lets the remaining cases run after a mismatch, and the trace names the case that
        // failed.
        EXPECT_EQ(shellSettings(), atStartUp);
        EXPECT_EQ(readerLines(before), startUpLines);
    }
    // Empties the list that startFrom filled, so the folders of this test's shells do not stay set
    // after it.
    platform::setReadableFolders({});
}

} // namespace
