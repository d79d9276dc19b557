/*
 * Keeps the live single instances as a stack of names and destroy functions: add pushes,
 * destroyAll pops from the back until nothing is left.
 */
#include "core/SingleInstances.h"

#include <utility>

namespace {

struct Entry {
    std::string name;
    std::function<void()> destroy;
};

std::vector<Entry>& entries() {
    static std::vector<Entry> list;
    return list;
}

} // namespace

namespace singleInstances {

void add(std::string name, std::function<void()> destroy) {
    entries().push_back({std::move(name), std::move(destroy)});
}

void destroyAll() {
    while (!entries().empty()) {
        // The entry leaves the list before its destroy runs, because destroy may call add, which
        // can reallocate the vector.
        Entry last = std::move(entries().back());
        entries().pop_back();
        if (last.destroy)
            last.destroy();
    }
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Entry& e : entries())
        out.push_back(e.name);
    return out;
}

} // namespace singleInstances
