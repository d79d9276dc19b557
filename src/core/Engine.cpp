/*
 * Creates the hub, fills its settings tree from disk, passes it to the linked services and gathers
 * a new tree from them when saving. The constructor prepares the settings folder and the logger;
 * loadConfig then reads the file and connects the services, and reloadConfig repeats the reading
 * on what is already connected. Both go through readConfig, whose configMaySave flag later decides
 * whether saveConfig may write. The links have to be installed before loadConfig, because an unset
 * one is skipped without a message.
 */
#include "core/Engine.h"

#include "core/DInput.h"
#include "core/DSound.h"
#include "core/FrameTimer.h"
#include "core/GraphicsService.h"
#include "core/Logger.h"
#include "core/MusicPlayer.h"
#include "core/Node.h"
#include "core/PlayerFile.h"
#include "core/PlayerNotices.h"
#include "core/SingleInstances.h"
#include "platform/base/BuildInfo.h"
#include "platform/base/CRuntime.h"
#include "platform/base/Files.h"
#include "platform/window/WindowSystem.h"

namespace {

// The function-local static is built on first use, so setLinks works before any hub exists and
// does not depend on the order of static initialisation.
EngineLinks& links() {
    static EngineLinks l;
    return l;
}

} // namespace

Engine* Engine::getInstance() {
    return SingleInstance<Engine>::get("Engine");
}

bool Engine::exists() {
    return SingleInstance<Engine>::exists();
}

// Asks exists first because getInstance alone would create the hub, along with its folder and
// logger.
Engine* existingHub() {
    return Engine::exists() ? Engine::getInstance() : nullptr;
}

double hubFrameTime(const Engine* hub) {
    const FrameTimer* timer = hub ? hub->getFrameTimer() : nullptr;
    return timer ? timer->getDelta() : 0.0;
}

void Engine::setLinks(EngineLinks l) {
    links() = std::move(l);
}

Engine::Engine() {
    namespace win = platform::window;
    win::WindowSystem& ws = win::windowSystem();
    workAreaWidth = float(ws.systemMetric(win::metric::FullScreenClientWidth));
    workAreaHeight = float(ws.systemMetric(win::metric::FullScreenClientHeight));
    screenWidth = float(ws.systemMetric(win::metric::ScreenWidth));
    screenHeight = float(ws.systemMetric(win::metric::ScreenHeight));

    // An existing folder is fine; a folder that cannot be made shows up later as a settings file
    // that cannot be read or written.
    platform::createDirectories(getSettingsDir());

    logger = std::make_unique<Logger>();
    setActiveLogger(logger.get());

    // What a save killed before its rename left behind; the files it was to replace are whole.
    for (const std::string& name : platform::removeStaleTemporaries(getSettingsDir()))
        logger->log(0, 1, "Engine::Engine   unfinished temporary file removed: " + name);
}

Engine::~Engine() {
    // The order is part of the contract: the logger goes last so that it records the others.
    config.reset();
    frameTimer.reset();
    textmanager.reset();
    apiGlobals.reset();
    glittermanager.reset();
    musicPlayer.reset();
    tutorialManager.reset();
    // Cleared before the logger is freed so that no dangling pointer stays active; a different
    // logger installed in the meantime is left in place.
    if (activeLogger() == logger.get())
        setActiveLogger(nullptr);
    logger.reset();
}

std::string Engine::getInternalName() {
    return platform::build::kInternalName;
}

std::string Engine::getSettingsDir() {
    return platform::expandEnvironment("%APPDATA%") + "\\" + getInternalName() + "\\";
}

// Both ends can be reached: for a = 2 and b = 6, r = 0 gives 2 and r = 32767 gives 2 + 4 * 32767 /
// 32767 = 6. With a above b the range simply runs downwards.
double Engine::randomRange(double a, double b) {
    const int r = platform::crtRand();
    return a + (b - a) * double(r) / 32767.0;
}

void Engine::setAPIGlobals(std::unique_ptr<APIGlobals> globals) {
    apiGlobals = std::move(globals);
}

void Engine::setGlittermanager(ServicePtr<Glittermanager> g) {
    glittermanager = std::move(g);
}

// The old overlay is destroyed before its successor is made, so the two do not overlap. Without a
// link the hub is left with no overlay.
void Engine::resetTutorialOverlay() {
    tutorialManager.reset();
    if (links().tutorialManager)
        tutorialManager = links().tutorialManager();
}

void Engine::readConfig() {
    PlayerFile file = PlayerFile::read(getSettingsDir() + "config.cfg", "Config", 0, "Engine::loadConfig");
    configRead = file.state == PlayerFile::State::Read;
    configMaySave = file.maySave();
    if (file.state == PlayerFile::State::Kept)
        PlayerNotices::getInstance()->tell("settings kept " + file.realPath,
                                           "Your settings cannot be read from\n" + file.realPath + "\n(" +
                                               file.reason +
                                               ").\n\nThe game starts with its own settings "
                                               "and will not save them.");
    else if (file.state == PlayerFile::State::MovedAside)
        PlayerNotices::getInstance()->tell("settings moved " + file.realPath,
                                           "Your settings file could not be used (" + file.reason +
                                               ").\n\nIt was moved aside to\n" + file.movedTo +
                                               "\nand the game starts with its own settings.");
    // Replaces the whole tree, so node pointers taken from an earlier getConfig are invalid after
    // a reload. The empty root below keeps config non-null for the services that are handed it
    // next.
    config = std::move(file.root);
    if (!config)
        config = std::make_unique<Node>("Config");
}

void Engine::loadConfig() {
    readConfig();
    if (links().d3d)
        d3d = links().d3d();
    dsound = DSound::getInstance();
    dinput = DInput::getInstance();

    musicPlayer = std::make_unique<MusicPlayer>();
    // Refused while no track is open; the front end sets the volume again once it has one.
    musicPlayer->setVolume(int(dsound->getMusicVolume()));

    frameTimer = std::make_unique<FrameTimer>();
    if (links().textmanager)
        textmanager = links().textmanager(config.get());
    // The global resources take part only if setAPIGlobals was called earlier; they load last,
    // when the hub's other services are in place.
    if (apiGlobals)
        apiGlobals->loadSettings();
}

void Engine::reloadConfig() {
    readConfig();
    if (d3d)
        d3d->applySettings(config.get());
    if (dsound)
        dsound->loadSettings(config.get());
    if (musicPlayer && dsound)
        musicPlayer->setVolume(int(dsound->getMusicVolume()));
    // The new text table is built before the assignment deletes the old one, so both exist for a
    // moment, and pointers into the old one end here.
    if (links().textmanager)
        textmanager = links().textmanager(config.get());
    if (apiGlobals)
        apiGlobals->loadSettings();
}

// Builds the file from an empty root instead of updating config: a section that no present service
// writes is absent from the new file, and getConfig goes on returning what was last read.
bool Engine::saveConfig() {
    auto root = std::make_unique<Node>("Config");
    if (d3d)
        d3d->saveConfig(root.get());
    if (dsound)
        dsound->saveConfig(root.get());
    if (textmanager && links().saveTextSettings)
        links().saveTextSettings(textmanager.get(), root.get());
    if (apiGlobals)
        apiGlobals->saveSettings(root.get());
    const std::string path = getSettingsDir() + "config.cfg";
    // The flag comes from the latest readConfig, so a reloadConfig can change the answer.
    if (!configMaySave) {
        logLine(0, 2,
                "Engine::saveConfig   settings not saved  " + platform::resolvePath(path) +
                    ": the file could not be read at start and is kept as it is");
        return false;
    }
    std::string error;
    const std::string real = platform::resolvePath(path);
    if (savePlayerFile(path, root.get(), 0644, 0, "Engine::saveConfig", "settings not saved", &error)) {
        PlayerNotices::getInstance()->written(real);
        return true;
    }
    // Written as the game ends: the shell tells the player with the other files not saved.
    PlayerNotices::getInstance()->writeFailed("settings", real, error);
    return false;
}
