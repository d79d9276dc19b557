#pragma once
// The text table: every text the screens show, looked up by key in the active language.
//
// Language files are configuration trees: the root's "SPRACHEN" child lists the languages (its
// values, in order), its "TEXTE" child holds one child per key whose values are the texts, value
// i in language i. Files are merged in load order and never replaced: the entry loaded last wins
// for its key, even where it has no text for the active language. The table remembers the files
// it loaded and the active language and writes both into the settings ("Sprache").
//
// Owned by the hub (created from the settings root, see linkTextmanager). Main thread only.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class GobArchive;
class Node;
struct EngineLinks;

/// One key and its texts, one per language in the order of its file's language list.
class TextEntry {
public:
    /// key = the node's name; one text per value (null: an entry without key or texts).
    explicit TextEntry(const Node* node);

    /// Text i, or null when the entry has fewer texts. Owned by the entry.
    const std::string* getText(int i) const;
    const std::string& getKey() const { return key; }
    int getTextCount() const { return int(texts.size()); }

private:
    std::string key;
    std::vector<std::string> texts;
};

class Textmanager {
public:
    /// An empty table.
    Textmanager();
    /// An empty table, then from the settings root's "Sprache" (root may be null): each file of
    /// "Loaded_Files" loaded from disk in order, then the language named by "Aktive_Sprache".
    explicit Textmanager(const Node* settings);
    ~Textmanager();
    Textmanager(const Textmanager&) = delete;
    Textmanager& operator=(const Textmanager&) = delete;

    /// Loads a language file from disk and merges it, unless a file of exactly that name was
    /// loaded already. A file that is missing, or refused by the game-file reader (too large, not
    /// a regular file, outside the game's folders), is logged on the menu channel with the reason
    /// and not remembered, so it is not written back into the settings. Then language (-1: keep)
    /// becomes active when it is a language's index.
    void loadTexte(const std::string& fileName, int language);
    /// As the disk form, with the file taken from the open archive (a name missing from the
    /// archive is not looked for on disk); a null archive reads from disk.
    void loadTexte(const std::string& fileName, GobArchive* archive, int language);
    /// Merges an already read root (not kept, no file name recorded), then applies language.
    void loadTexteFromNode(const Node* root, int language);

    /// The key's text in the active language: the last loaded entry of that key (case counts)
    /// decides. Null for an empty or unknown key and when that entry has no text for the active
    /// language. The text stays owned by the table until clear().
    const std::string* getText(const std::string& key) const;

    /// Makes the language of exactly that name active; an unknown name changes nothing.
    void setLanguageByName(const std::string& name);
    /// Makes the index active when it is a language's index.
    void setLanguage(int index);
    int getActiveLanguage() const { return active; }
    /// The active language's name, or "" when there is none.
    std::string getActiveLanguageName() const;
    int getTextCount() const { return int(entries.size()); }
    /// The languages in order of first appearance.
    const std::vector<std::string>& getLanguages() const { return languages; }
    /// Whether a file of exactly that name (same bytes) was loaded.
    bool isFileLoaded(const std::string& fileName) const;

    /// Forgets every entry, language and file; the first language becomes active again.
    void clear();
    /// Appends the "Sprache" section to the new settings root: "Aktive_Sprache" with the active
    /// language's name, then "Loaded_Files" with the file names in load order.
    void saveSettings(Node* root) const;

private:
    /// Step shared by the file forms: merge what was read, or report the file as missing.
    void mergeFile(const std::string& fileName, std::unique_ptr<Node> root, int language);
    void merge(const Node* root);
    void applyLanguage(int language);

    std::vector<std::unique_ptr<TextEntry>> entries;
    std::vector<std::string> languages;
    int active = 0;
    std::vector<std::string> files;
    /// For each key the index of its last entry, so a lookup does not walk the whole table.
    std::unordered_map<std::string, std::size_t> lastEntry;
};

/// Installs in the hub's links how it creates the text table from the settings and how the table
/// writes its section back. main.cpp calls it before the shell starts.
void linkTextmanager(EngineLinks& links);
