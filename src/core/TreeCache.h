#pragma once
// Parsed configuration trees of data files that many readers parse alike (the part lists, the
// particle file, the animation files), kept so that each is parsed once.
//
// A kept tree is handed out again only for the same name, the same archive (or loose files) and
// the very bytes it was parsed from; the last two versions of each file are kept, so a file put
// back to bytes it had before is not parsed again. Every load still reads the file (cheap next to
// parsing it), and a file whose bytes are new, a member of another archive that happens to sit at
// the same address, or a file that is gone is never answered from the cache. So the answers are
// those of Node::load, byte for byte; a file that is not a tree is not kept and is reported at
// each load.
// Readers only read the trees they get (the child cursors they move are a lookup hint only). The
// hub's global resources own the cache and empty it with their archive. Main thread only.
//
// While a Pass is open (one level or screen being built, whose readers ask for the same part
// lists and animation files tens of times), a file read once in it is answered from the cache
// without reading it again: the readers of that load see each file as it was when the load first
// read it. A missing file or one that is not a tree is read again at each load, as outside.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GobArchive;
class Node;

class TreeCache {
public:
    /// The length of one load during which every file is read at most once (see above). Passes
    /// may nest: the outermost one decides when files are read again.
    class Pass {
    public:
        explicit Pass(TreeCache& cache);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        TreeCache& cache;
    };

    /// The file's tree as Node::load(name, archive) parses it, or null where that gives null.
    /// The tree stays valid while the caller holds it, whatever later loads do.
    std::shared_ptr<const Node> load(std::string_view name, GobArchive* archive);
    /// Forgets every kept tree (the archive they were read from is closing).
    void clear() { entries.clear(); }

    /// Loads answered with a kept tree, and trees parsed.
    int reused() const { return hits; }
    int parsed() const { return parses; }

private:
    struct Entry {
        std::string name;
        const GobArchive* archive = nullptr;
        std::vector<std::uint8_t> bytes;
        std::shared_ptr<const Node> tree;
        /// The pass in which the bytes were last read (0: none).
        int readInPass = 0;
        /// When the version was last handed out (the count of loads that answered with a tree).
        std::uint64_t lastUse = 0;
    };
    /// The versions of one file kept at a time: a file that goes back to bytes it had (a data
    /// file put back after a trial edit) is not parsed again.
    static constexpr std::ptrdiff_t kVersions = 2;
    std::vector<Entry> entries;
    int openPasses = 0;
    int pass = 0;
    std::uint64_t uses = 0;
    int hits = 0;
    int parses = 0;
};
