#pragma once
// The hub of the process-wide services: one instance created on first use (getInstance), reached
// from everywhere. It links the device services (Direct3D, sound, input), owns the frame timer, the
// text table, the game's global resources, the music player, the glitter and tutorial overlays, the
// logger and the settings tree read from and written to "config.cfg" in the settings folder.
//
// The text table, the glitter and the tutorial overlay belong to layers above this one; the hub
// holds them through ServicePtr (a pointer with the deleter its creator supplies) and creates or
// saves them through the links that main.cpp installs (setLinks). Main thread only.
#include "core/SingleInstances.h"
#include "platform/window/Messages.h"

#include <functional>
#include <memory>
#include <string>

class APIGlobals;
class DInput;
class DSound;
class FrameTimer;
class GraphicsService;
class Logger;
class MusicPlayer;
class MyGlobals;
class Node;
class Textmanager;
class Glittermanager;
class TutorialManager;

/// An owned object whose type is complete only in a higher layer: deleted through the function
/// given with it.
template <class T> using ServicePtr = std::unique_ptr<T, void (*)(T*)>;
template <class T> ServicePtr<T> noService() {
    return ServicePtr<T>(nullptr, nullptr);
}

/// The game's global resources as the hub and the device service reach them. The implementation
/// (MyGlobals) lives above this layer.
class APIGlobals {
public:
    virtual ~APIGlobals() = default;
    /// Reads the implementation's own section from the hub's settings tree.
    virtual void loadSettings() = 0;
    /// Appends the implementation's own section to the new settings root.
    virtual void saveSettings(Node* root) = 0;
    /// (Re)loads the device-dependent shared resources; after every device creation and reset.
    virtual void loadResources() = 0;
    /// Whether the shell plays the intro video (the settings' switch).
    virtual bool wantsIntro() const = 0;
    /// The game's own implementation (MyGlobals) when this is it, else null; reached through
    /// myGlobals() of gfx/MyGlobals.h.
    virtual MyGlobals* asMyGlobals() { return nullptr; }
};

/// How the hub creates what the layers above provide. Unset members are skipped.
struct EngineLinks {
    /// The Direct3D service's accessor (creates it on first call).
    std::function<GraphicsService*()> d3d;
    /// A new text table built from the settings root.
    std::function<ServicePtr<Textmanager>(Node* config)> textmanager;
    /// Appends the text table's section ("Sprache") to the new settings root.
    std::function<void(Textmanager*, Node* root)> saveTextSettings;
    /// A new tutorial overlay.
    std::function<ServicePtr<TutorialManager>()> tutorialManager;
};

class Engine {
public:
    /// Creates the hub on the first call (desktop sizes, settings folder, logger) and registers
    /// it as a single instance; afterwards the same instance.
    static Engine* getInstance();
    /// True while the hub exists (it is never created by this call).
    static bool exists();
    /// Installs the links used by loadConfig, saveConfig and resetTutorialOverlay.
    static void setLinks(EngineLinks links);

    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The settings root (null before loadConfig).
    Node* getConfig() const { return config.get(); }
    /// Reads "config.cfg" from the settings folder and links the services in order: D3D, DSound,
    /// DInput, music player, frame timer, text table, then the global resources' settings.
    void loadConfig();
    /// On a running shell (after loadConfig): reads "config.cfg" again with the same checks,
    /// notices and defaults and applies it to the linked services as start-up does: the display
    /// mode (the device brought to it), the volumes and buffers per sound, the music volume, a new
    /// text table from the settings (screens that hold texts of the old one must be rebuilt) and
    /// the global resources' settings.
    void reloadConfig();
    /// Writes "config.cfg": Display, Sound and Musik, Sprache, ANWENDUNG. True when written.
    /// A settings file that existed but could not be read is never written over; a damaged one
    /// was moved aside by loadConfig. Every failure is logged with the path and the reason.
    bool saveConfig();
    /// True when loadConfig read the settings from an existing file.
    bool configWasRead() const { return configRead; }

    /// The internal name of the program ("Dunewick").
    static std::string getInternalName();
    /// The settings folder, ending in a backslash: %APPDATA%\<internal name>\.
    static std::string getSettingsDir();
    /// a + (b - a) * r / 32767 with r the next value of the game's generator.
    static double randomRange(double a, double b);
    /// Replaces the tutorial overlay by a new one.
    void resetTutorialOverlay();

    // ---- the services
    GraphicsService* getD3D() const { return d3d; }
    DSound* getDSound() const { return dsound; }
    DInput* getDInput() const { return dinput; }
    FrameTimer* getFrameTimer() const { return frameTimer.get(); }
    Textmanager* getTextmanager() const { return textmanager.get(); }
    APIGlobals* getAPIGlobals() const { return apiGlobals.get(); }
    /// Takes ownership of the global resources (replacing any earlier ones).
    void setAPIGlobals(std::unique_ptr<APIGlobals> globals);
    MusicPlayer* getMusicPlayer() const { return musicPlayer.get(); }
    Glittermanager* getGlittermanager() const { return glittermanager.get(); }
    void setGlittermanager(ServicePtr<Glittermanager> g);
    TutorialManager* getTutorialManager() const { return tutorialManager.get(); }
    Logger* getLogger() const { return logger.get(); }

    bool isRunning() const { return running; }
    void setRunning(bool r) { running = r; }
    platform::window::WindowHandle getMainWindow() const { return mainWindow; }
    void setMainWindow(platform::window::WindowHandle w) { mainWindow = w; }

    float workAreaWidth = 0.f;
    float workAreaHeight = 0.f;
    float screenWidth = 0.f;
    float screenHeight = 0.f;

private:
    friend class SingleInstance<Engine>;
    Engine();
    /// Reads "config.cfg" into the settings root: a damaged file is moved aside, one that cannot
    /// be read is kept and never saved over, and the player is told; an empty root without one.
    void readConfig();

    GraphicsService* d3d = nullptr;
    DSound* dsound = nullptr;
    DInput* dinput = nullptr;
    std::unique_ptr<FrameTimer> frameTimer;
    ServicePtr<Textmanager> textmanager = noService<Textmanager>();
    std::unique_ptr<APIGlobals> apiGlobals;
    std::unique_ptr<MusicPlayer> musicPlayer;
    ServicePtr<Glittermanager> glittermanager = noService<Glittermanager>();
    ServicePtr<TutorialManager> tutorialManager = noService<TutorialManager>();
    bool running = true;
    platform::window::WindowHandle mainWindow = platform::window::NoWindow;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<Node> config;
    bool configRead = false;
    bool configMaySave = true;
};

/// The hub when it exists, else null: never makes one.
Engine* existingHub();
/// The scaled frame time in seconds of hub's frame timer; 0 without a hub or a timer.
double hubFrameTime(const Engine* hub);
