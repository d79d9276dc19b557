#pragma once
// Looking an entry up by a key member in an owning list, for the managers that keep their loaded
// templates in load order. Data may name an entry twice; each manager says which one counts, so
// there is one search for the first entry of a key and one for the last.
#include <functional>
#include <memory>
#include <vector>

/// The first entry whose member (a data member pointer such as &Item::name) equals key; null
/// without one.
template <class T, class Member, class Key>
T* findFirstBy(const std::vector<std::unique_ptr<T>>& list, Member member, const Key& key) {
    for (const auto& entry : list)
        if (std::invoke(member, *entry) == key)
            return entry.get();
    return nullptr;
}

/// The last entry whose member equals key (the one loaded latest wins); null without one.
template <class T, class Member, class Key>
T* findLastBy(const std::vector<std::unique_ptr<T>>& list, Member member, const Key& key) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (std::invoke(member, **it) == key)
            return it->get();
    return nullptr;
}
