#pragma once
// An entry of a data file (a kind of goods, a building) that a later version of the sample data
// renamed keeps its former names in an "Alte_Namen" list, so that the names profiles and saved
// levels still hold lead to it:
//
//   <Goose house>
//       <Alte_Namen> "Old name" </Alte_Namen>
//       ...
//   </Goose house>
//
// A name that an entry bears now always means that entry, even where another entry lists it as a
// former name: data may reuse a retired name, or two entries may have swapped their names, and
// what a player holds under a present name stays where it is.
#include <map>
#include <set>
#include <string>

class Node;

/// The present and former names of the entries of one or more sections of a data file, read once.
class FormerNames {
public:
    FormerNames() = default;
    /// The names of section's entries (see add).
    explicit FormerNames(const Node* section) { add(section); }

    /// Takes the children of section (nothing for a null section): each child's name is a
    /// present name, each value of its "Alte_Namen" a former name of it. A former name that an
    /// entry already taken (of this or an earlier section) lists belongs to that entry.
    void add(const Node* section);
    /// The present name of the entry that a stored name means: the name itself when an entry
    /// bears it, otherwise the first entry whose "Alte_Namen" lists it, otherwise the name
    /// unchanged (so that it is reported as any unknown name is).
    std::string presentName(const std::string& stored) const;
    /// Forgets every name.
    void clear();

private:
    std::set<std::string> present;
    /// Former name -> the entry that first lists it.
    std::map<std::string, std::string> former;
};
