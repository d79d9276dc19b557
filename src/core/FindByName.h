#pragma once
// Looking an entry up by a key member in a list of pointers: the managers that keep their loaded
// templates in load order (owning lists) and the level's lists of the objects it placed (plain
// pointers). Data may name an entry twice; each list's owner says which one counts, so there is
// one search for the first entry of a key and one for the last.
#include <functional>
#include <memory>

/// The first entry whose member (a data member or getter pointer such as &Item::name) equals
/// key; null without one. list holds std::unique_ptr<T> or T*; the answer is a T*.
template <class List, class Member, class Key>
auto findFirstBy(const List& list, Member member, const Key& key)
    -> decltype(std::to_address(*list.begin())) {
    for (const auto& entry : list)
        if (std::invoke(member, *entry) == key)
            return std::to_address(entry);
    return nullptr;
}

/// The last entry whose member equals key (the one loaded latest wins); null without one.
template <class List, class Member, class Key>
auto findLastBy(const List& list, Member member, const Key& key) -> decltype(std::to_address(*list.begin())) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (std::invoke(member, **it) == key)
            return std::to_address(*it);
    return nullptr;
}
