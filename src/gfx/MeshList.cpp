/*
 * Loads meshes with their materials and textures and prepares versions of each with fewer faces.
 * MeshList answers a request from its list or builds a MeshResource, whose constructor tries
 * D3D::loadMesh folder by folder and runs prepare on success. A null mesh marks a failed load
 * throughout, and matches then compares the folders tried instead of the folder found.
 */
#include "gfx/MeshList.h"

#include "core/GameFile.h"
#include "core/Logger.h"
#include "core/SearchPath.h"
#include "gfx/D3D.h"
#include "gfx/LoadedOnce.h"
#include "gfx/Textur.h"
#include "platform/gpu/mesh/XFile.h"

namespace gpu = platform::gpu;

namespace {

void log4(const std::string& method, const std::string& text) {
    logMethod(4, 2, method, text);
}

} // namespace

// Spreads ten face counts evenly from maxFaces at index 0 down to minFaces at index 9: 100 and
// 1000 give 1000, 900, 800 and so on to 100. The span is 64 bits wide because multiplying it by 9
// could overflow 32. If maxFaces is not above minFaces, every entry is minFaces.
std::array<std::uint32_t, 10> meshLevelFaceCounts(std::uint32_t minFaces, std::uint32_t maxFaces) {
    std::array<std::uint32_t, 10> counts{};
    const std::uint64_t span = maxFaces > minFaces ? maxFaces - minFaces : 0;
    for (std::uint32_t i = 0; i < 10; ++i)
        counts[i] = minFaces + std::uint32_t(span * (9 - i) / 9);
    return counts;
}

// ---- D3D::loadMesh -----------------------------------------------------------------------------

bool D3D::loadMesh(std::unique_ptr<gpu::Mesh>& mesh, std::vector<gpu::MeshMaterial>& materials,
                   std::vector<Textur*>& textures, std::uint32_t& materialCount, const std::string& path,
                   const SearchPath* searchPaths, GobArchive* archive) {
    // The outputs are emptied first and filled only after everything has loaded, so a failure
    // leaves no partial mesh behind and the caller can try another folder.
    mesh.reset();
    materials.clear();
    textures.clear();
    materialCount = 0;

    gpu::XFileMesh loaded;
    std::string error;
    HRESULT hr = E_FAIL;
    if (std::optional<std::vector<std::uint8_t>> bytes = readGameFile(path, archive))
        hr = gpu::loadXFileFromMemory(bytes->data(), bytes->size(), loaded, &error);
    else if (!archive)
        error = "cannot read \"" + std::string(path, path.empty() || path.front() != '\\' ? 0 : 1) + "\"";
    if (FAILED(hr) || !loaded.mesh) {
        log4("D3D::loadMesh", "Mesh NICHT geladen:  " + path + (error.empty() ? "" : "  " + error));
        return false;
    }

    std::vector<gpu::MeshMaterial> mats = std::move(loaded.materials);
    std::vector<Textur*> texs(mats.size(), nullptr);
    for (std::size_t i = 0; i < mats.size(); ++i) {
        // The .x material format stores no ambient colour, so the diffuse one stands in.
        mats[i].ambient = mats[i].diffuse;
        // A material without a texture keeps its null entry, so textures and materials share their
        // indices.
        if (mats[i].textureFilename.empty())
            continue;
        // The name is kept as the file holds it (cp1252 bytes), as every data file name is.
        const TexturRequest request(&mats[i].textureFilename, searchPaths, nullptr, nullptr);
        texs[i] = texturenManager ? texturenManager->getTextur(&request, true) : nullptr;
        // One missing texture fails the whole mesh, which sends MeshResource on to its next
        // folder.
        if (!texs[i]) {
            log4("D3D::loadMesh", "Mesh-Textur NICHT geladen:  " + mats[i].textureFilename);
            return false;
        }
    }
    mesh = std::move(loaded.mesh);
    materialCount = std::uint32_t(mats.size());
    materials = std::move(mats);
    textures = std::move(texs);
    return true;
}

// ---- MeshResource ------------------------------------------------------------------------------

MeshResource::MeshResource(TexturenManager* /*textures*/, const std::string* requested,
                           const SearchPath* searchPaths)
    : d3d(D3D::existing()), name(requested ? *requested : std::string()) {
    if (!d3d || !requested)
        return;
    if (searchPaths) {
        for (int i = 0; i < searchPaths->count(); ++i) {
            const std::string folder = searchPaths->get(i);
            if (d3d->loadMesh(mesh, materials, textures, materialCount, folder + "\\" + name, searchPaths,
                              nullptr)) {
                directory = folder;
                break;
            }
        }
    } else {
        d3d->loadMesh(mesh, materials, textures, materialCount, name, nullptr, nullptr);
    }
    if (mesh) {
        prepare();
    } else if (searchPaths) {
        // The folders are kept in order so that matches can recognise the same failed request.
        for (int i = 0; i < searchPaths->count(); ++i)
            failedFolders.push_back(searchPaths->get(i));
    }
}

MeshResource::~MeshResource() = default;

void MeshResource::prepare() {
    gpu::BoundingSphere sphere;
    if (SUCCEEDED(mesh->boundingSphere(sphere))) {
        center = sphere.centre;
        radius = sphere.radius;
    }
    std::unique_ptr<gpu::Mesh> cleaned;
    std::vector<std::uint32_t> cleanedAdjacency;
    {
        const std::vector<std::uint32_t> adjacency = mesh->generateAdjacency(0.1f);
        if (FAILED(gpu::cleanMeshForSimplification(*mesh, adjacency, cleaned, cleanedAdjacency)) || !cleaned)
            return;
    }
    std::unique_ptr<gpu::ProgressiveMesh> full;
    // Returning here or above leaves levels unfilled, while the loaded mesh itself stays usable.
    if (FAILED(
            gpu::ProgressiveMesh::generate(*cleaned, cleanedAdjacency, 15, gpu::SimplifyBy::Faces, full)) ||
        !full)
        return;
    full->setFaceCount(full->maxFaceCount());
    // The range is read from the generated mesh, not assumed from the 15 asked for.
    const std::array<std::uint32_t, 10> counts =
        meshLevelFaceCounts(full->minFaceCount(), full->maxFaceCount());
    for (int i = 1; i < kLevels; ++i) {
        std::unique_ptr<gpu::ProgressiveMesh> level;
        // A failed clone leaves only this level null; the others are still made.
        if (FAILED(full->cloneWithFvf(mesh->fvf(), level)) || !level)
            continue;
        level->setFaceCount(counts[std::size_t(i)]);
        levels[std::size_t(i)] = std::move(level);
    }
    // Moved last, since the other levels are cloned from it.
    levels[0] = std::move(full);
}

// Without search paths the name alone decides. A failed resource matches only the same folders in
// the same order: after failing with A, B, a request for B, A loads anew. A loaded one matches any
// list that contains its folder, so a mesh found in B also serves C, B.
bool MeshResource::matches(const std::string* other, const SearchPath* searchPaths) const {
    if (!other || *other != name)
        return false;
    if (!searchPaths)
        return true;
    if (!mesh) {
        if (int(failedFolders.size()) != searchPaths->count())
            return false;
        for (int i = 0; i < searchPaths->count(); ++i)
            if (failedFolders[std::size_t(i)] != searchPaths->get(i))
                return false;
        return true;
    }
    return searchPaths->contains(directory);
}

// ---- MeshList ----------------------------------------------------------------------------------

MeshResource* MeshList::getMesh(const std::string* name, const SearchPath* searchPaths) {
    if (!name)
        return nullptr;
    // The list owns the resource, and its address holds while the list grows, until clear. The
    // result can be a resource whose mesh is null.
    return findOrLoad(list, name, searchPaths,
                      [&] { return std::make_unique<MeshResource>(textures, name, searchPaths); });
}

void MeshList::clear() {
    list.clear();
    list.shrink_to_fit();
}
