#pragma once
// The Direct3D wrapper: the one graphics device of the system with its present parameters and
// back buffer, the list of display modes and the choice among them, device loss and reset, the
// display-mode changes with their confirmation, the main window's style and title, the "Display"
// section of the settings file, and the shared graphics services (the global texture cache, the
// sprite batch, fonts, effects, meshes).
//
// A single instance (getInstance), created while the hub reads the settings. Main thread only.
//
// Sections: modes | device | reset | display-mode changes | settings | services.
// Implemented by job: D3D.cpp (instance, construction, settings), D3DModes.cpp, D3DDevice.cpp,
// D3DReset.cpp, D3DModeChange.cpp, D3DSplash.cpp, D3DTextures.cpp, D3DEffects.cpp, MeshList.cpp.
#include "core/GraphicsService.h"
#include "core/SingleInstances.h"
#include "platform/gpu/Device.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class EffectList;
class Engine;
class FontManager;
class MeshList;
class Node;
class ResetObjekt;
class ResolutionConfirmBox;
class Sprite;
class TexturenManager;
class Textur;
class GobArchive;
class SearchPath;
namespace platform::gpu {
class DeviceEffect;
class Mesh;
struct MeshMaterial;
} // namespace platform::gpu

using D3DDISPLAYMODE = platform::gpu::DisplayMode;

/// The mode list rules, free of any device so that they can be checked on their own.
namespace displayModes {
/// Whether a comes before b under the criterion codes.
bool before(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b, const std::array<int, 3>& criteria);
/// Sorts by the criterion codes (0 size, 1 format with the greater code first, 2 refresh rate,
/// 3 ends the walk), stable for equal modes.
void sort(std::vector<D3DDISPLAYMODE>& modes, const std::array<int, 3>& criteria);
/// Keeps only the highest refresh rate of each size and format (the list must be sorted).
void thin(std::vector<D3DDISPLAYMODE>& modes);
/// Removes every mode narrower than 800 pixels.
void dropNarrow(std::vector<D3DDISPLAYMODE>& modes);
/// The index of the mode to use for wanted (null: the last); -1 only for an empty list.
int choose(const std::vector<D3DDISPLAYMODE>& modes, const D3DDISPLAYMODE* wanted);
} // namespace displayModes

class D3D final : public GraphicsService {
public:
    /// The instance, constructed on the first call and registered as a single instance.
    static D3D* getInstance();
    /// True while the instance exists.
    static bool exists();
    /// The instance when there is one, else null (never constructs it).
    static D3D* existing();
    /// The instance's sprite batch; null while there is no instance or no batch.
    static Sprite* existingSprite();
    /// The instance's device; null while there is no instance or no device.
    static platform::gpu::Device* existingDevice();
    /// The instance's texture cache; null while there is no instance or no cache.
    static TexturenManager* existingTextures();

    ~D3D() override;
    D3D(const D3D&) = delete;
    D3D& operator=(const D3D&) = delete;

    // ---- modes
    /// Rebuilds the mode list from the adapter: six formats, sorted, thinned, nothing narrower
    /// than 800 pixels; the desktop mode when nothing else is left.
    void enumDisplayModes();
    void sortDisplayModes(int c0, int c1, int c2);
    bool compareDisplayModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) const;
    /// The listed mode to use (see displayModes::choose); sets the selected mode.
    const D3DDISPLAYMODE* findDisplayMode(const D3DDISPLAYMODE* wanted);
    /// Moves the selected mode by step, wrapping.
    void cycleDisplayMode(int step);
    std::vector<D3DDISPLAYMODE> getDisplayModes() const { return displayModeList; }
    const std::vector<D3DDISPLAYMODE>& displayModeRef() const { return displayModeList; }
    int getSelectedMode() const { return selectedMode; }
    void setSelectedMode(int index) { selectedMode = index; }
    static std::string getBitDepthName(platform::gpu::Format format);
    static std::string getResolutionErrorText(int code);

    // ---- device
    HRESULT initDevice() override;
    /// Deletes the services and releases the back buffer, the device and the adapter.
    void release();
    HRESULT testCooperativeLevel() override;
    /// Ends the frame: sprite batch end, end of scene, present of the whole back buffer.
    void endScene();
    void setWindowStyle() override;
    /// The window title "<internal name>  <width> x <height>".
    void updateTitle();
    /// Deletes the font manager and builds it anew from "Fonts\fonts.fnt".
    void loadFonts();

    // ---- reset
    /// Releases, resets (with a bounded number of attempts) and recreates, in the fixed order.
    /// On failure the device stays lost: no holder gets onReset and the next call starts over.
    HRESULT resetDevice() override;
    void addResetObjekt(ResetObjekt* holder);
    /// Removes every occurrence of holder.
    void removeResetObjekt(ResetObjekt* holder);
    const std::vector<ResetObjekt*>& getResetList() const { return resetList; }

    // ---- display-mode changes
    void changeResolution(bool restore) override;
    void confirmResolution() override;
    void revertResolution() override;
    bool canToggleFullscreen(bool leavingFullscreen) override;
    void setFullscreenFlag(bool fs) override;
    void setFullscreenDesktop(bool doNotApply);
    void setWindowed(std::uint32_t w, std::uint32_t h, bool doNotApply);
    bool hasConfirmationBox() const override { return confirmBox != nullptr; }
    int confirmationAnswer() const override;
    ResolutionConfirmBox* getConfirmationBox() const { return confirmBox.get(); }

    // ---- settings
    /// What the "Display" section of the settings asks for, with the first start's defaults
    /// where it says nothing: the desktop size at 60 Hz in X8R8G8B8, full screen.
    struct DisplaySettings {
        D3DDISPLAYMODE wanted;
        bool fullscreen = true;
    };
    /// Reads the "Display" section of config; null config (no settings at all) is logged as a
    /// first start and gives the defaults.
    DisplaySettings readDisplaySettings(const Node* config) const;
    /// The choice made for settings: a window larger than the work area runs full screen, and
    /// the listed mode closest to the wanted one becomes the confirmed mode, the current size and
    /// the mode of the present parameters. The device is left as it is.
    void chooseDisplayMode(const DisplaySettings& settings);
    /// Reads and chooses as at start-up and, with a device whose present parameters no longer
    /// match, resets the device to them as a display-mode change does (the fonts made anew for a
    /// new back-buffer size). An open confirmation box and the mode it asks about are left alone.
    void applySettings(const Node* config) override;
    void saveConfig(Node* root) override;

    // ---- splash (the shell's start-up picture)
    void loadSplash(std::string_view file) override;
    void drawSplash() override;
    void splashShown() override;

    // ---- textures
    /// Loads one image file (one leading backslash removed) from the archive or from disk into
    /// out. Logs "Textur geladen:  " or "Textur NICHT geladen:  " with the name.
    bool loadTexture(platform::gpu::Ref<platform::gpu::Texture>& out, const std::string& name,
                     GobArchive* archive);

    // ---- meshes
    /// Loads one X file (one leading backslash removed) from the archive or from disk, with each
    /// material's ambient colour set to its diffuse and the textures the materials name requested
    /// from the global texture cache through searchPaths (kept). False, with every output left
    /// empty, when the file or any of its textures cannot be loaded.
    bool loadMesh(std::unique_ptr<platform::gpu::Mesh>& mesh,
                  std::vector<platform::gpu::MeshMaterial>& materials, std::vector<Textur*>& textures,
                  std::uint32_t& materialCount, const std::string& path, const SearchPath* searchPaths,
                  GobArchive* archive);

    // ---- effects
    /// Compiles one effect file (one leading backslash removed) from the archive or from disk
    /// into out. Channel 7 says what failed: "keine file geladen" (not in the archive),
    /// " Kein Effekt geladen! Fehler code: " with the compiler's text (archive), "keine effekt
    /// geladen" (loose file). out is null after a failure.
    bool loadEffect(std::unique_ptr<platform::gpu::DeviceEffect>& out, const std::string& name,
                    GobArchive* archive);

    // ---- state
    std::uint32_t getWidth() const override { return width; }
    std::uint32_t getHeight() const override { return height; }
    std::uint32_t getConfirmedWidth() const override { return confirmedMode.width; }
    std::uint32_t getConfirmedHeight() const override { return confirmedMode.height; }
    bool isFullscreen() const override { return fullscreen; }
    const D3DDISPLAYMODE& getConfirmedMode() const { return confirmedMode; }
    const D3DDISPLAYMODE& getPendingMode() const { return pendingMode; }
    bool getConfirmedFullscreen() const { return confirmedFullscreen; }
    void setConfirmedFullscreen(bool fs) { confirmedFullscreen = fs; }
    const platform::gpu::PresentParameters& getPresentParameters() const { return presentParameters; }
    platform::Rect getScreenRect() const { return screenRect; }
    platform::gpu::Device* getDevice() const { return device.get(); }
    platform::gpu::Surface* getBackBuffer() const { return backBuffer.get(); }
    TexturenManager* getTexturenManager() const { return texturenManager.get(); }
    Sprite* getSprite() const { return sprite.get(); }
    FontManager* getFontManager() const { return fontManager.get(); }
    EffectList* getEffectList() const { return effectList.get(); }
    MeshList* getMeshList() const { return meshList.get(); }

    /// Reset attempts before a reset is given up for this pass.
    static constexpr int kResetAttempts = 3;

    std::uint32_t width = 1024;
    std::uint32_t height = 768;
    std::uint32_t refresh = 60;
    std::uint32_t bits = 32;
    bool fullscreen = true;

private:
    friend class SingleInstance<D3D>;
    D3D();
    void applyModeToParameters(const D3DDISPLAYMODE& mode);

    platform::Rect screenRect;
    std::unique_ptr<platform::gpu::Adapter> direct3D;
    std::unique_ptr<platform::gpu::Device> device;
    platform::gpu::PresentParameters presentParameters;
    platform::gpu::Ref<platform::gpu::Surface> backBuffer;
    std::unique_ptr<TexturenManager> texturenManager;
    std::unique_ptr<MeshList> meshList;
    std::unique_ptr<Sprite> sprite;
    std::unique_ptr<FontManager> fontManager;
    std::unique_ptr<EffectList> effectList;
    int selectedMode = -1;
    D3DDISPLAYMODE confirmedMode;
    D3DDISPLAYMODE pendingMode;
    bool confirmedFullscreen = true;
    std::unique_ptr<ResolutionConfirmBox> confirmBox;
    std::vector<D3DDISPLAYMODE> displayModeList;
    Engine* engine = nullptr;
    std::vector<ResetObjekt*> resetList;
    std::array<int, 3> sortCriteria{0, 1, 2};
    /// The splash picture, owned by the texture cache.
    Textur* splash = nullptr;
    /// A failed reset released the back buffer; the next successful one takes it again.
    bool backBufferWanted = false;
    /// The last reset failed: the device counts as not reset until one succeeds.
    bool resetPending = false;
};
