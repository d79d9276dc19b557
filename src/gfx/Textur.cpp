/*
 * Loads images into textures, hands out named rectangles of them, and lets picture memory go and
 * come back. getTextur searches the kept list first, then either loads a whole image or sends a
 * part request to createTexturPart, which walks the part list, loads the sheet of a matching entry
 * and lets cutPart fill a new Textur. getTexture and the mask builders go through picture(), which
 * reads a released file again, so code that only wants to look at the state must ask
 * isPictureReleased first. The last functions read image files that carry an extra data block, and
 * reach the wrapper's own cache.
 */
#include "gfx/Textur.h"

#include "core/Engine.h"
#include "core/GameFile.h"
#include "core/GobArchive.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "core/SearchPath.h"
#include "gfx/D3D.h"
#include "gfx/GameFiles.h"
#include "gfx/ResourceArchive.h"
#include "platform/gpu/Image.h"

#include <algorithm>
#include <cstring>

namespace gpu = platform::gpu;
using platform::Rect;

namespace {

void log2(std::string_view method, std::string_view text) {
    logMethod(2, 2, method, text);
}

std::string rectText(const Rect& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

/// A rectangle running outside the sheet keeps only what lies on it: each edge is brought onto
/// the sheet, so its size cannot overflow either.
Rect onSheet(const Rect& r, int w, int h) {
    // For a sheet of 256 by 128, the rectangle -5 10 300 40 becomes 0 10 256 40. One lying wholly
    // to the right, such as 300 0 400 10, collapses to 256 0 256 10 and has no width left.
    return {std::clamp(r.left, 0, w), std::clamp(r.top, 0, h), std::clamp(r.right, 0, w),
            std::clamp(r.bottom, 0, h)};
}
// A null sheet counts as 0 by 0, so the result is the all-zero rectangle.
Rect onSheet(const Rect& r, const gpu::Texture* sheet) {
    return onSheet(r, sheet ? sheet->width() : 0, sheet ? sheet->height() : 0);
}

// Smallest power of two that is not below side: 300 gives 512, 256 stays 256, and 0 gives 1. The
// side must not be negative: converted to unsigned it would exceed 2^31, p would shift out to 0
// and the loop would not end.
std::uint32_t powerOfTwo(int side) {
    std::uint32_t p = 1;
    while (p < std::uint32_t(side))
        p <<= 1;
    return p;
}

GobArchive* globalArchive() {
    return resourceArchive();
}

// A texture of power-of-two sides with automatic mip levels, in the managed pool.
gpu::Ref<gpu::Texture> makeTexture(int w, int h) {
    gpu::Ref<gpu::Texture> t;
    gpu::Device* device = D3D::existingDevice();
    // This also keeps negative sides away from powerOfTwo. Without a device or a usable size the
    // caller gets a null Ref, the same answer as for a failed creation.
    if (!device || w <= 0 || h <= 0)
        return t;
    if (FAILED(device->createTexture(powerOfTwo(w), powerOfTwo(h), 0, gpu::kUsageAutoGenMipmap,
                                     gpu::Format::A8R8G8B8, gpu::Pool::Managed, t.put())))
        t.reset();
    return t;
}

// Runs f(x, y, source pixel, target pixel) over (0, 0, w, h) of level 0 of both textures.
template <class F>
bool copyPixels(gpu::Texture* from, const Rect& fromRect, gpu::Texture* to, int w, int h, F f) {
    // Both textures must hold 32-bit pixels. The target is filled from its top-left corner, and
    // texels beyond w and h, such as the padding up to a power of two, are not written.
    gpu::LockedRect src;
    gpu::LockedRect dst;
    const Rect toRect{0, 0, w, h};
    if (FAILED(from->lockRect(0, src, &fromRect, gpu::kLockReadOnly)))
        return false;
    if (FAILED(to->lockRect(0, dst, &toRect, 0))) {
        // The source is already locked at this point and has to be unlocked before leaving.
        from->unlockRect(0);
        return false;
    }
    // A lock on a rectangle points at that rectangle's first pixel, so x and y start at 0 for both
    // sides. Rows are stepped in bytes by each texture's own pitch, which may be larger than w
    // times 4.
    for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(src.bits) +
                                                               std::ptrdiff_t(y) * src.pitch);
        auto* d = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst.bits) +
                                                   std::ptrdiff_t(y) * dst.pitch);
        for (int x = 0; x < w; ++x)
            d[x] = f(x, y, s[x]);
    }
    to->unlockRect(0);
    from->unlockRect(0);
    return true;
}

} // namespace

// ---- Textur --------------------------------------------------------------------------------------

Textur::Textur() : d3d(D3D::existing()) {}

// The coordinates are those of the whole texture. A part that shares its sheet's texture sees the
// entire sheet here, so a caller with a position inside the part has to add the left and top of
// its rect. A released picture is read again by this call.
int Textur::alphaAt(int x, int y) const {
    gpu::Texture* texture = picture();
    if (!texture || x < 0 || y < 0 || x >= texture->width() || y >= texture->height())
        return -1;
    platform::gpu::LockedRect locked;
    // Locks a single texel, so the pixel asked for is the first one at locked.bits and no pitch is
    // needed.
    const platform::Rect one{x, y, x + 1, y + 1};
    if (texture->lockRect(0, locked, &one, platform::gpu::kLockReadOnly) < 0 || !locked.bits)
        return -1;
    const std::uint32_t pixel = *static_cast<const std::uint32_t*>(locked.bits);
    texture->unlockRect(0);
    return int(pixel >> 24);
}

// A failed load leaves a Textur with its name and archive set but no texture, which isValid
// reports. Sizes and rectangle come from the texture, so they include the padding to powers of
// two.
Textur::Textur(const TexturRequest* request) : Textur() {
    if (!request || !request->name)
        return;
    name = *request->name;
    archive = request->archive;
    if (!d3d)
        return;
    if (request->searchPaths) {
        // The first folder that yields the image wins. It is remembered twice: directory is what
        // later requests are matched against, pictureFolder is where picture() reads the file
        // again. Without search paths both stay empty.
        for (int i = 0; i < request->searchPaths->count(); ++i) {
            const std::string folder = request->searchPaths->get(i);
            if (d3d->loadTexture(texture, SearchPath::makePath(folder, name), request->archive)) {
                directory = folder;
                pictureFolder = folder;
                break;
            }
        }
    } else {
        d3d->loadTexture(texture, SearchPath::makePath("", name), request->archive);
    }
    if (texture) {
        width = texture->width();
        height = texture->height();
        rect = {0, 0, width, height};
    }
}

void Textur::releasePicture() {
    if ((isPart && cutOut) || !texture)
        return;
    // The sizes are noted before the texture goes, because picture() compares the file it reads
    // later with them. Masks already made are not touched and stay usable while the picture is
    // released.
    pictureWidth = texture->width();
    pictureHeight = texture->height();
    texture.reset();
    released = true;
}

// The flag is cleared before the read, so a released picture gets one attempt. If the file is
// gone, has other sizes or no wrapper exists, the texture stays null, isValid turns false and
// later calls return null without going to the disk again.
gpu::Texture* Textur::picture() const {
    if (released) {
        released = false;
        // The same file the picture was read from: the same pixels, or none when it is gone. The
        // wrapper of now loads it (a released picture may outlive the one that first loaded it).
        if (D3D::exists())
            D3D::getInstance()->loadTexture(texture, SearchPath::makePath(pictureFolder, name), archive);
        // Rectangles and part areas were computed for the old sizes, so a picture with other sides
        // would be drawn from the wrong places.
        if (texture && (texture->width() != pictureWidth || texture->height() != pictureHeight)) {
            log2("Textur::picture", "the picture " + name + " changed its size on disk; not used");
            texture.reset();
        }
    }
    return texture.get();
}

Textur::~Textur() {
    parts.clear();
    texture.reset();
    mask.reset();
    listMask.reset();
    edgeMask.reset();
    log2("Textur::~Textur", "Textur freigegeben: " + partName);
}

// The returned pointer stays good when more parts are added: the vector moves its unique_ptrs, not
// the Textur objects they point to.
Textur* Textur::addPart(std::unique_ptr<Textur> part) {
    parts.push_back(std::move(part));
    return parts.back().get();
}

// Copies the strings out of the description, so what it points at need only live during the call.
// The name becomes that of the sheet's image while partName names the part; picture() needs the
// former to find the file again. Null strings leave the present values alone.
void Textur::cutPart(const TexPartDesc* desc) {
    if (!desc)
        return;
    isPart = true;
    if (desc->name)
        name = *desc->name;
    if (desc->directory)
        directory = *desc->directory;
    if (desc->partListFile)
        partListFile = *desc->partListFile;
    if (desc->partName)
        partName = *desc->partName;
    archive = desc->archive;
    pictureFolder = desc->sheetFolder ? *desc->sheetFolder : directory;
    cutOut = desc->cutOut;
    const Rect wanted = desc->rect ? *desc->rect : Rect{};
    if (!desc->sheet)
        return;

    const Rect clipped = onSheet(wanted, desc->sheet);
    sheetRect = clipped;
    if (clipped != wanted)
        log2("Textur::cutPart",
             "rectangle " + rectText(wanted) + " of " + name + " clipped to the sheet: " + rectText(clipped));
    // An uncut part holds another reference to the sheet's texture and keeps its place on the
    // sheet in rect. It is valid even when clipping left the rectangle empty, unlike a cut-out
    // part, which then gets no texture.
    if (!cutOut) {
        texture = gpu::Ref<gpu::Texture>::share(desc->sheet);
        rect = clipped;
        width = rect.width();
        height = rect.height();
        return;
    }
    if (clipped.empty())
        return;
    width = clipped.width();
    height = clipped.height();
    texture = makeTexture(width, height);
    if (!texture)
        return;
    if (!copyPixels(desc->sheet, clipped, texture.get(), width, height,
                    [](int, int, std::uint32_t p) { return p; }))
        texture.reset();
    // A cut-out part has its pixels moved to the corner of its own texture, so its rect starts at
    // 0 0; where it came from remains in sheetRect.
    rect = {0, 0, width, height};
}

// Keeps files of the same name from different folders apart: the folder this one was loaded from
// has to be among the request's paths, and a request without paths matches only an empty
// directory.
bool Textur::matchesDirectory(const TexturRequest* request) const {
    if (request->searchPaths)
        return request->searchPaths->contains(directory);
    return directory.empty();
}

// For a whole image the request's name is compared with the image's name, for a part with the part
// list's file. A Textur that has parts then answers only through them and not with its own
// partName; the first match in order of adding is returned.
Textur* Textur::findTextur(const TexturRequest* request) {
    if (!request || !request->name)
        return nullptr;
    if (!request->partName)
        return (name == *request->name && matchesDirectory(request)) ? this : nullptr;
    if (partListFile != *request->name)
        return nullptr;
    if (parts.empty())
        return (partName == *request->partName && matchesDirectory(request)) ? this : nullptr;
    for (const auto& part : parts)
        if (Textur* found = part->findTextur(request))
            return found;
    return nullptr;
}

void Textur::createMask() {
    // Calling picture() here also brings a released texture back, which is why texture can be used
    // directly below.
    if (mask || !picture())
        return;
    gpu::Ref<gpu::Texture> made = makeTexture(width, height);
    if (!made)
        return;
    // The area is taken at the part's place in the texture, while the mask starts at 0 0. A part
    // at 64 32 on its sheet therefore has its top-left texel at 0 0 of the mask.
    const Rect area{rect.left, rect.top, rect.left + width, rect.top + height};
    if (copyPixels(texture.get(), area, made.get(), width, height,
                   [](int, int, std::uint32_t p) { return (p >> 24) != 0 ? 0xFFFFFFFFu : 0u; }))
        mask = std::move(made);
}

// The two masks are guarded separately: a call after a failed edge mask reuses the list mask and
// tries only the edge again. Once the list mask exists, a different threshold has no effect on it.
void Textur::createListenMaske(int threshold) {
    if (!picture())
        return;
    const Rect area{rect.left, rect.top, rect.left + width, rect.top + height};
    if (!listMask) {
        gpu::Ref<gpu::Texture> made = makeTexture(width, height);
        if (made && copyPixels(texture.get(), area, made.get(), width, height,
                               [threshold](int, int, std::uint32_t p) {
                                   const int a = int(p >> 24);
                                   // With a threshold of 128, alpha 200 gives 0xC8FFFFFF and alpha
                                   // 100 gives 0. Alpha is carried over and not raised to 255, so
                                   // soft borders above the threshold stay soft.
                                   return a >= threshold ? (std::uint32_t(a) << 24) | 0x00FFFFFFu : 0u;
                               })) {
            listMask = std::move(made);
            log2("Textur::createListenMaske", "Listenmaske erfolgreich erstellt");
        } else {
            log2("Textur::createListenMaske", "maske konnte nicht erstellt werden");
        }
    }
    if (listMask && !edgeMask) {
        // c(x, y) is 255 inside the silhouette; the edge is 8 c minus the eight neighbours at
        // distances 1 and 2 along the axes.
        std::vector<int> c(std::size_t(width) * std::size_t(height), 0);
        gpu::LockedRect locked;
        const Rect own{0, 0, width, height};
        if (FAILED(listMask->lockRect(0, locked, &own, gpu::kLockReadOnly)))
            return;
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(locked.bits) + std::ptrdiff_t(y) * locked.pitch);
            for (int x = 0; x < width; ++x)
                c[std::size_t(y) * std::size_t(width) + std::size_t(x)] = (row[x] >> 24) != 0 ? 255 : 0;
        }
        listMask->unlockRect(0);
        gpu::Ref<gpu::Texture> made = makeTexture(width, height);
        if (!made)
            return;
        // Positions outside the picture count as empty, so a silhouette that touches the border
        // gets an edge there too.
        auto at = [&](int x, int y) {
            return (x >= 0 && y >= 0 && x < width && y < height)
                       ? c[std::size_t(y) * std::size_t(width) + std::size_t(x)]
                       : 0;
        };
        gpu::LockedRect out;
        if (FAILED(made->lockRect(0, out, &own, 0)))
            return;
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out.bits) +
                                                         std::ptrdiff_t(y) * out.pitch);
            for (int x = 0; x < width; ++x) {
                int sum = 0;
                for (int d = 1; d <= 2; ++d)
                    sum += at(x - d, y) + at(x + d, y) + at(x, y - d) + at(x, y + d);
                // Deep inside, all eight neighbours are set and the value is 2040 - 2040 = 0. With
                // one neighbour missing it is 255.
                const int value = 8 * at(x, y) - sum;
                // Only the low byte is kept as alpha, without clamping. Two missing neighbours
                // give 510, stored as 254, and eight give 2040, stored as 248. An empty texel with
                // one neighbour inside gives -255, stored as 1.
                row[x] = (std::uint32_t(value) & 0xFFu) << 24 | 0x00FFFFFFu;
            }
        }
        made->unlockRect(0);
        edgeMask = std::move(made);
    }
}

// ---- TexturenManager -----------------------------------------------------------------------------

TexturenManager::~TexturenManager() {
    list.clear();
}

// The list is searched before anything is loaded, and a hit is returned whatever keep says. Only a
// miss leads to reading a part list or an image.
Textur* TexturenManager::getTextur(const TexturRequest* request, bool keep) {
    if (!request || !request->name)
        return nullptr;
    for (const auto& t : list)
        if (Textur* found = t->findTextur(request))
            return found;
    if (request->partName)
        return createTexturPart(request, keep);

    auto made = std::make_unique<Textur>(request);
    // A Textur that did not load is dropped here and never enters the list, so the next request
    // for it tries the file again.
    if (!made->isValid()) {
        log2("TexturenManager::getTextur", " Textur invalid:" + *request->name);
        return nullptr;
    }
    log2("TexturenManager::getTextur", " Textur ok:" + *request->name);
    if (keep) {
        list.push_back(std::move(made));
        return list.back().get();
    }
    return made.release();
}

namespace {

template <class F> void forEachTextur(const std::vector<std::unique_ptr<Textur>>& list, F f) {
    for (const auto& t : list) {
        forEachTextur(t->getParts(), f);
        f(*t);
    }
}

} // namespace

void TexturenManager::releasePictures() {
    forEachTextur(list, [](Textur& t) { t.releasePicture(); });
}

void TexturenManager::releasePicturesOf(const Textur* shown) {
    // isPictureReleased is asked before getTexture, because getTexture would read a released
    // picture back from its file just to release it once more. The same holds for the test inside
    // the loop.
    const gpu::Texture* texture = shown && !shown->isPictureReleased() ? shown->getTexture() : nullptr;
    if (!texture)
        return;
    // The texture pointer serves only as an address to compare, so it does no harm that releasing
    // the last holder may free the texture during the walk.
    forEachTextur(list, [texture](Textur& t) {
        if (!t.isPictureReleased() && t.getTexture() == texture)
            t.releasePicture();
    });
}

Textur* TexturenManager::createSourceTex(const TexturRequest* request, bool keep) {
    Textur* t = getTextur(request, keep);
    // A kept Textur can be found and still be invalid, when its picture was released and could not
    // be read again; such a sheet is refused as well.
    if (t && t->isValid())
        return t;
    log2("TexturenManager::createSourceTex",
         "create sourcetex fehlgeschlagen:" + (request->name ? *request->name : ""));
    return nullptr;
}

// Goes through the whole list without stopping at a match, so when several entries carry the
// wanted name the last usable one is returned, while the earlier ones are made too and stay with
// their sheets.
Textur* TexturenManager::createTexturPart(const TexturRequest* request, bool keep) {
    // The list is parsed once and shared by every request for one of its parts.
    std::shared_ptr<const Node> tree;
    if (request->searchPaths) {
        // The first search path under which the part list loads is used; later ones are not looked
        // at.
        for (int i = 0; i < request->searchPaths->count() && !tree; ++i)
            tree = loadSharedTree(SearchPath::makePath(request->searchPaths->get(i), *request->name),
                                  request->archive);
    } else {
        tree = loadSharedTree(*request->name, request->archive);
    }
    if (!tree)
        return nullptr;

    const std::string& wantedPart = *request->partName;
    Textur* result = nullptr;
    for (int i = 0; Node* entry = tree->getChild(i, "TEXTUR"); ++i) {
        const SearchPath sheetPaths(entry->getChild(0, "SEARCHPATH"));
        const Node* nameNode = entry->getChild(0, "TEXTURNAME");
        const std::string sheetName = nameNode ? nameNode->getText(0, "") : std::string();
        const Node* idNode = entry->getChild(0, "NAME_ID");
        const std::string sheetId = idNode ? idNode->getText(0, "") : std::string();
        // The sheet is looked for along the entry's own search paths, not those of the request,
        // which only led to the part list.
        const TexturRequest sheetRequest(&sheetName, &sheetPaths, nullptr, request->archive);

        Textur* sheet = nullptr;
        // Loads the sheet only once something in the entry has the wanted name. Entries that do
        // not match cost no image, and the parts of one entry share the sheet obtained first.
        auto obtainSheet = [&] {
            sheet = createSourceTex(&sheetRequest, keep);
            return sheet != nullptr;
        };
        // A whole sheet can itself be the wanted part. It is given the part name and list file
        // here, because findTextur compares exactly these for a part request, and later requests
        // can then find it in the kept list.
        if (sheetId == wantedPart && obtainSheet()) {
            sheet->setPartName(sheetId);
            sheet->setPartListFile(*request->name);
            if (Textur* m = sheet->findTextur(request))
                result = m;
        }
        for (int j = 0; Node* part = entry->getChild(j, "TEX_PART"); ++j) {
            // A part without "NAME_ID" has the empty name, as a sheet without one has.
            const Node* pid = part->getChild(0, "NAME_ID");
            if ((pid ? pid->getText(0, "") : std::string()) != wantedPart)
                continue;
            Rect r;
            if (const Node* pr = part->getChild(0, "PART_RECT"))
                r = {pr->getInt(0, 0), pr->getInt(1, 0), pr->getInt(2, 0), pr->getInt(3, 0)};
            const Node* cut = part->getChild(0, "CUT_OUT");
            const bool cutOut = cut ? cut->getBool(0, false) : false;
            if (!sheet && !obtainSheet())
                continue;

            // A part this sheet made before from the same entry (same list, name, area of the
            // sheet and cut) is used again; making it anew would grow the sheet on every request,
            // as after each device reset. Parts of the same name from other areas stay apart.
            Textur* existing = nullptr;
            // A released sheet is not read again for a part it made: its sizes are its texture's.
            const Rect area = sheet->isPictureReleased() ? onSheet(r, sheet->getWidth(), sheet->getHeight())
                                                         : onSheet(r, sheet->getTexture());
            for (const auto& p : sheet->getParts())
                if (!existing && p->getPartName() == wantedPart && p->getPartListFile() == *request->name &&
                    p->getSheetRect() == area && p->getCutOut() == cutOut)
                    existing = p.get();
            Textur* made = existing;
            if (!made) {
                // The sheet's folder serves as the part's directory. As no sheetFolder is given,
                // cutPart also takes it as the place to read the picture from again.
                TexPartDesc desc;
                desc.partName = &wantedPart;
                desc.name = &sheetName;
                desc.directory = &sheet->getDirectory();
                desc.partListFile = request->name;
                desc.cutOut = cutOut;
                // A released sheet is read again at this point, since a new part needs its
                // texture; reusing an existing part above avoids that.
                desc.sheet = sheet->getTexture();
                desc.rect = &r;
                desc.archive = request->archive;
                auto part = std::make_unique<Textur>();
                part->cutPart(&desc);
                // Reached for instance when a cut-out rectangle lies wholly off the sheet. The
                // part is discarded before it joins the sheet, and the search goes on with the
                // next entry.
                if (!part->isValid()) {
                    log2("TexturenManager::createTexturPart",
                         "create Texturpart fehlgeschlagen:" + *request->name);
                    continue;
                }
                made = sheet->addPart(std::move(part));
            }
            // The part takes over the sheet's directory, so it is returned only if that folder is
            // among the request's search paths, or is empty when the request has none. Otherwise
            // it stays with the sheet unreturned.
            if (made->findTextur(request))
                result = made;
        }
    }
    log2("TexturenManager::createTexturPart", "create Texturpart succeeded:" + *request->name);
    return result;
}

// Each call adds a new Textur to the list, even for a rectangle used before. The new part holds
// its own reference to the texture and is owned by the list, not by source.
Textur* TexturenManager::CreateTexturePart(Textur* source, Rect r) {
    if (!source)
        return nullptr;
    const std::string empty;
    TexPartDesc desc;
    desc.partName = &empty;
    desc.name = &source->getName();
    desc.directory = &empty;
    desc.partListFile = &empty;
    desc.sheet = source->getTexture();
    desc.rect = &r;
    // The directory is deliberately empty for these parts, so the folder for reading the picture
    // again has to be passed separately. Taking pictureFolder rather than the directory also works
    // when source is itself such a part.
    desc.sheetFolder = &source->getPictureFolder();
    desc.archive = source->getArchive();
    log2("TexturenManager::CreateTexturePart", source->getName() + " TexPart erfolgreich erstellt!");
    auto part = std::make_unique<Textur>();
    part->cutPart(&desc);
    list.push_back(std::move(part));
    return list.back().get();
}

Textur* TexturenManager::getTexturFromNode(const Node* node) {
    if (!node) {
        log2("TexturenManager::getTexturFromNode", "Kann keine Textur von leerer Node erstellen!");
        return nullptr;
    }
    const Node* file = node->getChild(0, "FILE");
    const std::string fileName = file ? file->getText(0, "") : std::string();
    // The request has no search paths, so the file name is used as it stands, and the source image
    // is kept so that further nodes naming the same file share it.
    const TexturRequest request(&fileName, nullptr, nullptr, globalArchive());
    Textur* source = fileName.empty() ? nullptr : getTextur(&request, true);
    if (!source) {
        log2("TexturenManager::getTexturFromNode", "Kann keine Textur von leerer Textur erstellen!");
        return nullptr;
    }
    // The source's edges are the fallbacks for values that "SIZE" lacks. For a source of 256 by
    // 128 and a "SIZE" holding only 16 and 8, the result is 16 8 256 128. The list is evaluated in
    // full before r is overwritten.
    Rect r = source->getRect();
    if (const Node* size = node->getChild(0, "SIZE"))
        r = {size->getInt(0, r.left), size->getInt(1, r.top), size->getInt(2, r.right),
             size->getInt(3, r.bottom)};
    return CreateTexturePart(source, r);
}

// ---- other loaders -------------------------------------------------------------------------------

HRESULT createTextureFromResource(gpu::Device&, const char*, gpu::Ref<gpu::Texture>& out) {
    // Clears the output so that a caller does not go on using a texture left from before.
    out.reset();
    return E_FAIL;
}

HRESULT createTextureFromArchiveWithData(GobArchive* archive, gpu::Device* device, const std::string& name,
                                         gpu::Ref<gpu::Texture>* texture, std::vector<std::uint8_t>* block,
                                         std::uint32_t* blockLength) {
    if (!texture && !block && !blockLength)
        return E_FAIL;
    if (!archive)
        return E_FAIL;
    std::optional<std::vector<std::uint8_t>> bytes = readGameFile(name, archive);
    constexpr std::size_t kTrailer = 30;
    constexpr std::size_t kTail = 26;
    // At least a full trailer must be there, otherwise the subtractions from size below would wrap
    // around.
    if (!bytes || bytes->size() < kTrailer)
        return E_FAIL;
    std::vector<std::uint8_t>& data = *bytes;
    const std::size_t size = data.size();
    const std::uint8_t* t = data.data() + size - kTrailer;
    // The length is put together byte by byte, so it does not depend on alignment or the machine's
    // byte order: 0x10 0x02 0x00 0x00 gives 528.
    const std::uint32_t length = std::uint32_t(t[0]) | std::uint32_t(t[1]) << 8 | std::uint32_t(t[2]) << 16 |
                                 std::uint32_t(t[3]) << 24;
    // The block lies right before the trailer; a length that does not fit is malformed.
    if (std::size_t(length) > size - kTrailer)
        return E_FAIL;
    // With 1000 bytes and a length of 200, the trailer starts at 970 and the block fills 770 to
    // 969.
    const std::size_t blockStart = size - kTrailer - length;
    if (blockLength)
        *blockLength = length;
    // The block has to be copied out before the move below, which writes the tail over its start.
    // Both outputs are already filled if making the texture fails afterwards.
    if (block)
        block->assign(data.begin() + std::ptrdiff_t(blockStart),
                      data.begin() + std::ptrdiff_t(blockStart + length));
    // A caller that wants only the block or its length is done here, and therefore needs no
    // device.
    if (!texture)
        return S_OK;
    // Closes the gap so that the image is one continuous run: in the example bytes 974 to 999 move
    // to 770 and the image is 1000 - 4 - 200 = 796 bytes long. Blocks shorter than 22 bytes make
    // source and target overlap, hence memmove and not memcpy.
    std::memmove(data.data() + blockStart, data.data() + size - kTail, kTail);
    const std::size_t imageSize = size - 4 - length;
    if (!device)
        return E_FAIL;
    return gpu::createTextureFromMemory(*device, data.data(), imageSize, gpu::kDefaultSize, gpu::kDefaultSize,
                                        1, 0, gpu::Format::A8R8G8B8, gpu::Pool::Managed, gpu::kFilterNone,
                                        gpu::kFilterNone, 0, nullptr, texture->put());
}

TexturenManager* deviceTextures() {
    D3D* d3d = D3D::getInstance();
    return d3d ? d3d->getTexturenManager() : nullptr;
}
