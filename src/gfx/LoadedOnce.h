#pragma once
// The lookup shared by the lists that load a resource once per name and search paths (effects,
// meshes): a request answers the first listed resource that matches it, or loads a new one and
// lists it. A failed load is listed as well, so the same request answers it again instead of
// trying anew.
#include <memory>
#include <string>
#include <vector>

class SearchPath;

/// The first resource in list whose matches(name, paths) holds; otherwise load() is called, its
/// result appended and returned. T::matches takes (const std::string*, const SearchPath*).
template <class T, class Load>
T* findOrLoad(std::vector<std::unique_ptr<T>>& list, const std::string* name, const SearchPath* paths,
              Load load) {
    for (const auto& kept : list)
        if (kept->matches(name, paths))
            return kept.get();
    list.push_back(load());
    return list.back().get();
}
