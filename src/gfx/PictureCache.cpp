#include "gfx/PictureCache.h"

#include "core/GobArchive.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace gpu = platform::gpu;

namespace {

std::size_t bytesOf(const gpu::Texture* t) {
    std::size_t bytes = 0;
    for (int i = 0; i < t->sampleLevelCount(); ++i)
        bytes += t->levelImage(i).pixels.size() * sizeof(std::uint32_t);
    return bytes;
}

} // namespace

PictureCache::Key PictureCache::keyOf(const std::string& name, GobArchive* archive) {
    // Names are matched without regard to case and with either separator, as the archive and
    // the file resolver match them; a leading separator names the same file.
    std::string n = GobArchive::normalizeName(name);
    if (!n.empty() && n.front() == '\\')
        n.erase(0, 1);
    for (char& c : n)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    Key key{archive, std::move(n)};
    // A loose file is the one below the working folder of the load.
    if (!archive) {
        std::error_code ec;
        key.name = std::filesystem::current_path(ec).string() + "\n" + key.name;
    }
    return key;
}

gpu::Ref<gpu::Texture> PictureCache::find(const std::string& name, GobArchive* archive,
                                          const gpu::Device* device) {
    const auto it = entries.find(keyOf(name, archive));
    if (it == entries.end())
        return {};
    gpu::Ref<gpu::Texture> alive = it->second.texture.lock();
    if (!alive) {
        entries.erase(it);
        return {};
    }
    // A texture outliving the device it was made by (the device was made anew) is not handed on.
    if (!alive->context() || alive->context()->device != device)
        return {};
    ++counted.shared;
    return alive;
}

void PictureCache::add(const std::string& name, GobArchive* archive, gpu::Texture* texture) {
    if (!texture)
        return;
    Key key = keyOf(name, archive);
    const std::size_t bytes = bytesOf(texture);
    ++counted.decoded;
    counted.decodedBytes += bytes;
    if (seen.insert(key).second) {
        ++counted.distinct;
        counted.distinctBytes += bytes;
    }
    entries[std::move(key)] = Entry{texture->weak(), bytes};
    if (entries.size() >= sweepAt) {
        dropExpired();
        sweepAt = std::max<std::size_t>(64, entries.size() * 2);
    }
}

void PictureCache::dropExpired() {
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.texture.expired() ? entries.erase(it) : std::next(it);
}

PictureCache::Figures PictureCache::figures() {
    dropExpired();
    Figures f = counted;
    f.live = int(entries.size());
    f.liveBytes = 0;
    for (const auto& [key, entry] : entries)
        f.liveBytes += entry.bytes;
    return f;
}

void PictureCache::resetFigures() {
    counted = Figures{};
    seen.clear();
}

PictureCache& pictureCache() {
    static PictureCache cache;
    return cache;
}
