#pragma once
// Textures and named texture parts.
//
// A Textur is a whole image file loaded into a texture (each side padded to a power of two, the
// picture at the top-left), or a named part of such an image (a sheet) described by a part list
// (".prt" configuration tree). A TexturenManager is a cache of Texturs owned by whoever uses it;
// the Direct3D wrapper holds the global one. A TexturRequest names what is wanted.
//
// Ownership: what getTextur returns belongs to the manager when it was found or kept; a whole
// image made with keep false belongs to the caller (delete it). A part belongs to its sheet.
// Main thread only.
#include "platform/base/Result.h"
#include "platform/base/Types.h"
#include "platform/gpu/Device.h"

#include <memory>
#include <string>
#include <vector>

class D3D;
class GobArchive;
class Node;
class SearchPath;

/// What names a texture or a part: the image file (or the part list when a part is named), the
/// search paths (may be null), the part's name (null for a whole image) and the archive (may be
/// null: loose files). Points at the caller's objects and owns nothing.
struct TexturRequest {
    TexturRequest(const std::string* name, const SearchPath* searchPaths, const std::string* partName,
                  GobArchive* archive)
        : name(name), searchPaths(searchPaths), partName(partName), archive(archive) {}
    const std::string* name = nullptr;
    const SearchPath* searchPaths = nullptr;
    const std::string* partName = nullptr;
    GobArchive* archive = nullptr;
};

/// What a part is made from.
struct TexPartDesc {
    const std::string* partName = nullptr;
    const std::string* name = nullptr;
    const std::string* directory = nullptr;
    const std::string* partListFile = nullptr;
    bool cutOut = false;
    platform::gpu::Texture* sheet = nullptr;
    const platform::Rect* rect = nullptr;
    /// Where the sheet's file was read from (a part showing the sheet reads it there again after
    /// releasePicture): its folder (null: directory) and archive.
    const std::string* sheetFolder = nullptr;
    GobArchive* archive = nullptr;
};

class Textur {
public:
    /// Loads the request's image, trying the search paths in order (or the name alone).
    explicit Textur(const TexturRequest* request);
    /// An empty Textur, to be made into a part with cutPart.
    Textur();
    /// Releases the texture and the masks and deletes every part.
    ~Textur();
    Textur(const Textur&) = delete;
    Textur& operator=(const Textur&) = delete;

    /// Makes this a part of a sheet: a texture of its own when cut out (its rectangle clipped to
    /// the sheet; nothing when that leaves it empty), else the sheet's texture and rectangle.
    void cutPart(const TexPartDesc* desc);
    /// This Textur or one of its parts when it matches the request, else null.
    Textur* findTextur(const TexturRequest* request);
    bool isValid() const { return bool(texture) || released; }
    /// Gives back the memory of a picture that is not drawn for a long while (the splash after
    /// start-up, a loading screen's picture between loads, the selection map while a level
    /// runs): the Textur lets go of its texture but keeps its name, sizes, rectangle and place in
    /// its manager, and the picture is read from its file again the first time its texture is
    /// asked for (a part showing its sheet's texture reads the sheet's file, and shares the
    /// texture with the sheet again when that is alive). The texture is freed once no other
    /// Textur shares it. Nothing for a part cut out of its sheet (its texture is its own, made
    /// from no file) or a picture that did not load.
    void releasePicture();
    /// True while the picture is released and not read again.
    bool isPictureReleased() const { return released; }
    /// White where the texture's alpha is not zero, transparent elsewhere (once).
    void createMask();
    /// The list mask (white with the texture's alpha where it reaches the threshold) and from
    /// it the edge mask.
    void createListenMaske(int threshold);

    platform::gpu::Texture* getTexture() const { return picture(); }
    platform::gpu::Texture* getMask() const { return mask.get(); }
    platform::gpu::Texture* getListMask() const { return listMask.get(); }
    platform::gpu::Texture* getEdgeMask() const { return edgeMask.get(); }
    /// The alpha (0 to 255) of the texel at x, y of the texture; -1 outside the texture or when it
    /// cannot be read.
    int alphaAt(int x, int y) const;
    platform::Rect getRect() const { return rect; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool getIsPart() const { return isPart; }
    bool getCutOut() const { return cutOut; }
    /// The area of its sheet a part was made from (cut out or not); empty for a whole image.
    platform::Rect getSheetRect() const { return sheetRect; }
    const std::string& getName() const { return name; }
    const std::string& getDirectory() const { return directory; }
    /// The folder and archive (null: loose files) the picture (a part's: its sheet) was read
    /// from.
    const std::string& getPictureFolder() const { return pictureFolder; }
    GobArchive* getArchive() const { return archive; }
    const std::string& getPartListFile() const { return partListFile; }
    void setPartListFile(std::string f) { partListFile = std::move(f); }
    const std::string& getPartName() const { return partName; }
    void setPartName(std::string n) { partName = std::move(n); }
    const std::vector<std::unique_ptr<Textur>>& getParts() const { return parts; }
    /// Takes ownership of a part made from this sheet.
    Textur* addPart(std::unique_ptr<Textur> part);

private:
    bool matchesDirectory(const TexturRequest* request) const;
    /// The texture, read from the file again first when the picture was released.
    platform::gpu::Texture* picture() const;

    mutable platform::gpu::Ref<platform::gpu::Texture> texture;
    /// Set by releasePicture until the picture is read again.
    mutable bool released = false;
    /// Where the picture (a part's: its sheet) was read from, to read it again after
    /// releasePicture, and the sides of its texture then.
    std::string pictureFolder;
    GobArchive* archive = nullptr;
    int pictureWidth = 0;
    int pictureHeight = 0;
    platform::gpu::Ref<platform::gpu::Texture> mask;
    platform::gpu::Ref<platform::gpu::Texture> listMask;
    platform::gpu::Ref<platform::gpu::Texture> edgeMask;
    platform::Rect rect;
    int width = 0;
    int height = 0;
    D3D* d3d = nullptr;
    bool isPart = false;
    bool cutOut = false;
    std::string name;
    std::string directory;
    std::string partListFile;
    std::vector<std::unique_ptr<Textur>> parts;
    std::string partName;
    platform::Rect sheetRect;
};

class TexturenManager {
public:
    TexturenManager() = default;
    /// Deletes every kept Textur (and so their parts).
    ~TexturenManager();
    TexturenManager(const TexturenManager&) = delete;
    TexturenManager& operator=(const TexturenManager&) = delete;

    /// A kept Textur matching the request, or a new one (kept when keep is set). Null when the
    /// image or part cannot be made.
    Textur* getTextur(const TexturRequest* request, bool keep);
    /// A part of source showing rect, sharing its texture; kept by the manager. Null for a null
    /// source.
    Textur* CreateTexturePart(Textur* source, platform::Rect rect);
    /// A part from a node: the image of its "FILE" child, the rectangle of its "SIZE" child
    /// (left, top, right, bottom; without one the whole image).
    Textur* getTexturFromNode(const Node* node);
    /// Gives back the memory of every picture the manager keeps, parts included
    /// (Textur::releasePicture): for the pictures of a screen that is not shown for a while.
    void releasePictures();
    /// The same for the pictures that show the texture of shown (itself included), wherever
    /// they are in the manager: a sheet and its parts let go together.
    void releasePicturesOf(const Textur* shown);
    /// Reads the part list and makes the parts the request names.
    Textur* createTexturPart(const TexturRequest* request, bool keep);
    /// The sheet image of a part list (kept when keep is set), or null with a log line.
    Textur* createSourceTex(const TexturRequest* request, bool keep);
    void onLostDevice() {}
    void onResetDevice() {}

    const std::vector<std::unique_ptr<Textur>>& getList() const { return list; }

private:
    std::vector<std::unique_ptr<Textur>> list;
};

/// Texture loaders of the wrapper. Module resources do not exist here: always E_FAIL.
HRESULT createTextureFromResource(platform::gpu::Device& device, const char* name,
                                  platform::gpu::Ref<platform::gpu::Texture>& out);
/// Reads an archive member whose last 30 bytes are a trailer (32-bit little-endian length L and
/// 26 bytes) preceded by a data block of L bytes. Hands out L and the block when asked, and makes
/// a texture of the image (the member without the block and the trailer's length, its last 26
/// bytes restored) when asked. E_FAIL when nothing is asked or the member is malformed.
HRESULT createTextureFromArchiveWithData(GobArchive* archive, platform::gpu::Device* device,
                                         const std::string& name,
                                         platform::gpu::Ref<platform::gpu::Texture>* texture,
                                         std::vector<std::uint8_t>* block, std::uint32_t* blockLength);

/// The device wrapper's own texture cache, for pictures that belong to no screen's cache (the lock
/// of the level map's items); null when the wrapper has none.
TexturenManager* deviceTextures();
