// Fuzz target: the configuration tree reader (head and node parser) and the writer on what it
// built. Input: a whole tree file's bytes.
#include "core/Node.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto root = Node::parse(text)) {
        // Whatever was read can be written, and what is written reads again.
        const std::string written = root->toText();
        auto again = Node::parse(written);
        if (!again)
            __builtin_trap();
        (void)root->clone();
    }
    return 0;
}
