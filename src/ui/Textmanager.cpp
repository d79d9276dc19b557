/*
 * Merges language files into one table and answers lookups by key in the active language. The file
 * loaders pass a parsed tree to mergeFile, which records the name and calls merge;
 * loadTexteFromNode goes to merge directly. merge fills entries, lastEntry and languages, and
 * getText goes from the key through lastEntry to an entry, then picks the text by the active
 * index. Saved settings hold the file names and the language name, from which the constructor
 * rebuilds the table.
 */
#include "ui/Textmanager.h"

#include "core/Engine.h"
#include "core/GameFile.h"
#include "core/Logger.h"
#include "core/Node.h"

namespace {

constexpr int kMenuChannel = 9;

} // namespace

// ---- TextEntry -----------------------------------------------------------------------------------

TextEntry::TextEntry(const Node* node) {
    if (!node)
        return;
    key = node->getName();
    texts.reserve(std::size_t(node->getValueCount()));
    // The position is the language index, so each value must be stored, in order.
    for (int i = 0; i < node->getValueCount(); ++i)
        texts.push_back(node->getValue(i)->getText());
}

const std::string* TextEntry::getText(int i) const {
    if (i < 0 || i >= getTextCount())
        return nullptr;
    return &texts[std::size_t(i)];
}

// ---- Textmanager ---------------------------------------------------------------------------------

Textmanager::Textmanager() = default;

Textmanager::Textmanager(const Node* settings) {
    const Node* section = settings ? settings->getChild(0, "Sprache") : nullptr;
    if (!section)
        return;
    // Files named here that exist only in the resource archive are reported as missing now and
    // loaded later by the front end, which passes the archive.
    if (const Node* loaded = section->getChild(0, "Loaded_Files"))
        for (int i = 0; i < loaded->getValueCount(); ++i)
            loadTexte(loaded->getValue(i)->getText(), -1);
    // Must follow the files: their language lists supply the names, and a name not yet known would
    // be ignored.
    if (const Node* language = section->getChild(0, "Aktive_Sprache"))
        if (const NodeValue* name = language->getValue(0))
            setLanguageByName(name->getText());
}

Textmanager::~Textmanager() {
    clear();
}

void Textmanager::loadTexte(const std::string& fileName, int language) {
    // The names come from the settings: a file that is there but may not be read (too large, not
    // a regular file, outside the game's folders) is said so, and the game's own language file,
    // which the front end loads, stays the only one.
    const GameFileRead read = readGameFileChecked(fileName, nullptr, GameFileMode::Text);
    // Returns before mergeFile, which would also log the file as not found. The language is still
    // applied.
    if (!read.refused.empty()) {
        logLine(kMenuChannel, 2,
                "Textmanager::loadTexte   Textfile not used!  " + fileName + "  (" +
                    refusalText(read.refused) + "); the game's own texts are used");
        applyLanguage(language);
        return;
    }
    // Stays null when nothing was read; mergeFile then reports the file as not found.
    std::unique_ptr<Node> root;
    if (read.bytes)
        root = Node::parse(
            std::string_view(reinterpret_cast<const char*>(read.bytes->data()), read.bytes->size()));
    mergeFile(fileName, std::move(root), language);
}

void Textmanager::loadTexte(const std::string& fileName, GobArchive* archive, int language) {
    mergeFile(fileName, Node::load(fileName, archive), language);
}

void Textmanager::mergeFile(const std::string& fileName, std::unique_ptr<Node> root, int language) {
    if (!root)
        logLine(kMenuChannel, 2, "Textmanager::loadTexte   Textfile not found!  " + fileName);
    else if (!isFileLoaded(fileName)) {
        // Recorded only for a tree that was read, so a file that failed can be tried again under
        // the same name.
        files.push_back(fileName);
        merge(root.get());
    }
    // Reached on every path: a caller can switch the language even if the file was missing or
    // already loaded.
    applyLanguage(language);
}

void Textmanager::loadTexteFromNode(const Node* root, int language) {
    if (root)
        merge(root);
    applyLanguage(language);
}

void Textmanager::merge(const Node* root) {
    if (const Node* texte = root->getChild(0, "TEXTE")) {
        for (int i = 0; const Node* entry = texte->getChild(i); ++i) {
            entries.push_back(std::make_unique<TextEntry>(entry));
            // If a key is stored at index 3 and again at 40, lookups use 40. The older entry stays
            // in entries and still counts in getTextCount.
            lastEntry[entries.back()->getKey()] = entries.size() - 1;
        }
    }
    if (const Node* sprachen = root->getChild(0, "SPRACHEN")) {
        for (int i = 0; i < sprachen->getValueCount(); ++i) {
            std::string name = sprachen->getValue(i)->getText();
            bool known = false;
            // A known name keeps its first index. Texts are not rearranged to match, so files must
            // list shared languages in the same order: value 1 is read for language 1 whatever its
            // own file calls it.
            for (const std::string& l : languages)
                known = known || l == name;
            if (!known)
                languages.push_back(std::move(name));
        }
    }
}

void Textmanager::applyLanguage(int language) {
    if (language != -1)
        setLanguage(language);
}

const std::string* Textmanager::getText(const std::string& key) const {
    if (key.empty())
        return nullptr;
    const auto found = lastEntry.find(key);
    if (found == lastEntry.end())
        return nullptr;
    // Entries are allocated one by one, so the returned pointer stays valid when later merges grow
    // the vector.
    return entries[found->second]->getText(active);
}

void Textmanager::setLanguageByName(const std::string& name) {
    // merge keeps the names unique, so at most one index matches.
    for (int i = 0; i < int(languages.size()); ++i)
        if (languages[std::size_t(i)] == name)
            active = i;
}

void Textmanager::setLanguage(int index) {
    if (index >= 0 && index < int(languages.size()))
        active = index;
}

std::string Textmanager::getActiveLanguageName() const {
    // Without any language, active is still 0 and lies outside the empty list.
    if (active < 0 || active >= int(languages.size()))
        return {};
    return languages[std::size_t(active)];
}

bool Textmanager::isFileLoaded(const std::string& fileName) const {
    for (const std::string& f : files)
        if (f == fileName)
            return true;
    return false;
}

void Textmanager::clear() {
    entries.clear();
    // Must be emptied together with entries, because its values are indexes into that vector.
    lastEntry.clear();
    languages.clear();
    files.clear();
    active = 0;
}

void Textmanager::saveSettings(Node* root) const {
    if (!root)
        return;
    auto section = std::make_unique<Node>("Sprache");
    auto language = std::make_unique<Node>("Aktive_Sprache");
    language->addValue(std::make_unique<NodeValue>(getActiveLanguageName()));
    section->addChild(std::move(language));
    auto loaded = std::make_unique<Node>("Loaded_Files");
    // Load order must be kept: the constructor loads the files in this order, and for a repeated
    // key the later file wins again. Texts merged by loadTexteFromNode have no file name and are
    // not listed.
    for (const std::string& f : files)
        loaded->addValue(std::make_unique<NodeValue>(f));
    section->addChild(std::move(loaded));
    root->addChild(std::move(section));
}

// ---- the hub's links -----------------------------------------------------------------------------

void linkTextmanager(EngineLinks& links) {
    links.textmanager = [](Node* config) {
        // The deleter travels with the pointer, so the holder can destroy the table without
        // knowing its full type.
        return ServicePtr<Textmanager>(new Textmanager(config), [](Textmanager* t) { delete t; });
    };
    links.saveTextSettings = [](Textmanager* table, Node* root) {
        if (table)
            table->saveSettings(root);
    };
}
