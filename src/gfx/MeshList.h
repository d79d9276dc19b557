#pragma once
// Meshes: X files with their materials and material textures, each prepared as a progressive
// mesh with ten levels of detail and a bounding sphere. The Direct3D wrapper owns one MeshList for
// the life of the device, passes it the device-loss calls of every reset and clears it when it
// releases its services. Meshes live in system memory, so a reset leaves them untouched.
//
// Main thread only.
#include "platform/gpu/mesh/Mesh.h"
#include "platform/gpu/mesh/ProgressiveMesh.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class D3D;
class SearchPath;
class Textur;
class TexturenManager;

/// A material as the game keeps it: the lighting colours (ambient set from diffuse) and the
/// texture file it names.
using D3DMATERIAL9 = platform::gpu::MeshMaterial;

/// The face counts of the ten levels for a progressive mesh between minFaces and maxFaces: level
/// i gets minFaces + (maxFaces - minFaces) * (9 - i) / 9, truncated (level 0 the most, level 9 the
/// fewest).
std::array<std::uint32_t, 10> meshLevelFaceCounts(std::uint32_t minFaces, std::uint32_t maxFaces);

/// One mesh file, loaded and prepared.
class MeshResource {
public:
    static constexpr int kLevels = 10;

    /// Loads the mesh: with search paths from the first folder where the file and all of its
    /// textures load (that folder becomes the directory), otherwise by the name alone. A mesh that
    /// cannot be loaded leaves the resource without mesh and levels.
    MeshResource(TexturenManager* textures, const std::string* name, const SearchPath* searchPaths);
    ~MeshResource();
    MeshResource(const MeshResource&) = delete;
    MeshResource& operator=(const MeshResource&) = delete;

    /// Same name and, with search paths, a directory among them. A mesh that failed to load
    /// matches the very request it was made for (same name, same folders), so that the request is
    /// not retried and the list does not grow with every call.
    bool matches(const std::string* name, const SearchPath* searchPaths) const;

    const std::vector<D3DMATERIAL9>& getMaterials() const { return materials; }
    /// One per material; null where a material names no texture. Owned by the texture cache.
    const std::vector<Textur*>& getTextures() const { return textures; }
    std::uint32_t getMaterialCount() const { return materialCount; }
    platform::gpu::Mesh* getMesh() const { return mesh.get(); }
    /// Level 0 at full detail down to level 9 at the fewest faces; null when nothing was loaded.
    platform::gpu::ProgressiveMesh* getLevel(int i) const {
        return i >= 0 && i < kLevels ? levels[std::size_t(i)].get() : nullptr;
    }
    const platform::Vec3& getCenter() const { return center; }
    float getRadius() const { return radius; }
    const std::string& getName() const { return name; }
    const std::string& getDirectory() const { return directory; }

private:
    void prepare();

    std::vector<D3DMATERIAL9> materials;
    std::vector<Textur*> textures;
    std::uint32_t materialCount = 0;
    std::unique_ptr<platform::gpu::Mesh> mesh;
    std::array<std::unique_ptr<platform::gpu::ProgressiveMesh>, kLevels> levels;
    platform::Vec3 center;
    float radius = 0.f;
    D3D* d3d = nullptr;
    std::string name;
    std::string directory;
    /// The folders of the request when the load failed.
    std::vector<std::string> failedFolders;
};

class MeshList {
public:
    /// An empty list using the given texture cache (not owned).
    explicit MeshList(TexturenManager* textures) : textures(textures) {}
    ~MeshList() { clear(); }
    MeshList(const MeshList&) = delete;
    MeshList& operator=(const MeshList&) = delete;

    /// The first listed mesh with that name (and, with search paths, a directory among them);
    /// otherwise a new one, loaded, appended and returned (also when it failed to load, so the
    /// same request does not try again). Null for a null name.
    MeshResource* getMesh(const std::string* name, const SearchPath* searchPaths);
    /// Deletes every mesh.
    void clear();
    /// The meshes live in system memory: nothing to release or recreate.
    void onLostDevice() {}
    void onResetDevice() {}

    TexturenManager* getTextures() const { return textures; }
    const std::vector<std::unique_ptr<MeshResource>>& getList() const { return list; }

private:
    std::vector<std::unique_ptr<MeshResource>> list;
    TexturenManager* textures = nullptr;
};
