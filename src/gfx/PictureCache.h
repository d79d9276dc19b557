#pragma once
// The decoded pictures of the whole program, shared by every texture manager.
//
// Each owner keeps its own TexturenManager and its own Textur objects; what they share is the
// device texture underneath: a picture file (an archive member, or a loose file below the working
// folder) is decoded once and every Textur that loads it while it is alive holds a counted
// reference to that one texture. The cache itself holds no reference: the texture is freed when
// its last holder lets go, and the next load decodes the file again. Loaded pictures are never
// written to (parts cut out of a sheet get textures of their own), so sharing them is safe, and
// they live in the managed pool, so a device reset leaves them untouched. A file that changes on
// disk while its picture is alive is not read again until the picture has gone.
//
// The figures count what was decoded, so a benchmark can show how often each picture was read.
// Main thread only.
#include "platform/gpu/Device.h"

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>

class GobArchive;

class PictureCache {
public:
    struct Figures {
        /// Pictures decoded, and the bytes of the textures they became.
        int decoded = 0;
        std::size_t decodedBytes = 0;
        /// Different picture files among them, and the bytes of one texture each.
        int distinct = 0;
        std::size_t distinctBytes = 0;
        /// Loads answered with a texture that was alive already.
        int shared = 0;
        /// Pictures alive now, and their bytes.
        int live = 0;
        std::size_t liveBytes = 0;
    };

    /// The live texture of device made from the file name (as the loader opens it) in archive
    /// (null: a loose file), with a reference for the caller; null when none is alive.
    platform::gpu::Ref<platform::gpu::Texture> find(const std::string& name, GobArchive* archive,
                                                    const platform::gpu::Device* device);
    /// Records a texture just decoded from the file, to be found while it lives.
    void add(const std::string& name, GobArchive* archive, platform::gpu::Texture* texture);

    Figures figures();
    /// Forgets the figures (the live pictures stay shared).
    void resetFigures();

private:
    struct Entry {
        platform::gpu::WeakTexture texture;
        std::size_t bytes = 0;
    };
    struct Key {
        const GobArchive* archive = nullptr;
        std::string name;
        bool operator<(const Key& o) const {
            return archive != o.archive ? std::less<const GobArchive*>()(archive, o.archive) : name < o.name;
        }
    };
    static Key keyOf(const std::string& name, GobArchive* archive);
    void dropExpired();

    std::map<Key, Entry> entries;
    std::set<Key> seen;
    Figures counted;
    std::size_t sweepAt = 64;
};

/// The program's one cache.
PictureCache& pictureCache();
