#pragma once
// An entry of a data file (a kind of goods, a building) that a later version of the sample data
// renamed keeps its former names in an "Alte_Namen" list, so that the names profiles and saved
// levels still hold lead to it:
//
//   <Goose house>
//       <Alte_Namen> "Old name" </Alte_Namen>
//       ...
//   </Goose house>
#include <map>
#include <string>

class Node;

/// Former name -> present entry name over the children of section (nothing for a null section).
/// A former name listed by two entries belongs to the first.
std::map<std::string, std::string> formerNames(const Node* section);

/// The present name of the entry that a stored name means: the name itself when section has an
/// entry of that name (or section is null), otherwise the first entry whose "Alte_Namen" lists
/// it, otherwise the name unchanged.
std::string presentName(const Node* section, const std::string& stored);
