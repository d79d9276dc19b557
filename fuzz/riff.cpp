// Walks every chunk of arbitrary bytes as a RIFF file, as a WAVE loader and a curious reader
// would: descend, read what each chunk holds, search for known ids, ascend.
#include "platform/audio/Riff.h"
#include "platform/audio/WaveFormat.h"

#include <cstddef>
#include <cstdint>

using namespace platform::audio;

namespace {

void walk(RiffReader& r, const ChunkInfo* parent, int depth) {
    for (int i = 0; i < 64; ++i) {
        ChunkInfo c;
        if (r.descend(c, parent) != RiffStatus::Ok)
            return;
        std::uint8_t buf[64];
        const std::size_t n = r.read(buf, sizeof buf, &c);
        if (c.id == fourCC("fmt ")) {
            WaveFormat f;
            WaveFormat::parse(buf, n, &f);
        }
        if (c.isContainer() && depth < 8)
            walk(r, &c, depth + 1);
        if (r.ascend(c) != RiffStatus::Ok)
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RiffReader r;
    r.openMemoryView(data, size);
    walk(r, nullptr, 0);

    // The loader's path: the WAVE form, its format, then its data from the start of the form.
    r.seek(0);
    ChunkInfo riff;
    riff.formType = fourCC("WAVE");
    if (r.descend(riff, nullptr, RiffFind::Riff) != RiffStatus::Ok)
        return 0;
    ChunkInfo fmt;
    fmt.id = fourCC("fmt ");
    if (r.descend(fmt, &riff, RiffFind::Chunk) == RiffStatus::Ok)
        r.ascend(fmt);
    r.seek(riff.dataOffset + 4);
    ChunkInfo d;
    d.id = fourCC("data");
    if (r.descend(d, &riff, RiffFind::Chunk) == RiffStatus::Ok) {
        std::uint8_t buf[256];
        while (r.read(buf, sizeof buf, &d) > 0) {
        }
    }
    return 0;
}
