#include "gfx/DataCheck.h"

#include "core/GameFile.h"
#include "core/GobArchive.h"
#include "core/Node.h"
#include "core/SearchPath.h"
#include "platform/base/Files.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kArchiveName = "Dunewick.gob";
constexpr const char* kFontList = "Fonts\\fonts.fnt";
constexpr const char* kLanguageFile = "Menu//sprache.lng";
constexpr const char* kGameConfig = "Game\\Game.cfg";
// The part lists every screen draws from, as their loaders ask for them (folder, file).
constexpr std::pair<const char*, const char*> kPartLists[] = {{"menu", "menu.prt"}, {"game", "game.prt"}};

struct Reader {
    GobArchive* archive = nullptr;
    /// Where the files come from, for the messages.
    std::string where;

    /// What is wrong with a file (said as subject) that could not be read: it is missing, or it
    /// is there and was refused (too large, not a regular file, ...), which the player is told.
    std::string unread(std::string_view subject, const GameFileRead& read) const {
        if (read.refused.empty())
            return std::string(subject) + " is missing" + where;
        // Without the archive the place says only where a missing file was looked for.
        return std::string(subject) + " cannot be used" + (archive ? where : std::string()) + ": " +
               refusalText(read.refused);
    }
    /// Where a file that was read but is broken came from: the archive, or (loose) nowhere
    /// worth saying.
    std::string readFrom() const { return archive ? where : std::string(); }
    /// The file's tree; why says what is wrong with it when there is none.
    std::unique_ptr<Node> tree(std::string_view name, std::string& why) const {
        const GameFileRead read = readGameFileChecked(name, archive, GameFileMode::Text);
        if (!read.bytes) {
            why = unread(name, read);
            return nullptr;
        }
        const std::vector<std::uint8_t>& bytes = *read.bytes;
        ParseFaults faults;
        std::unique_ptr<Node> root =
            Node::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &faults);
        // A head with nothing after it reads as one empty node; a file cut inside its tree reads
        // as what came before the cut. The game would play on with either, missing what was cut.
        const bool empty =
            root && root->getName().empty() && root->getValueCount() == 0 && root->countChildren() == 0;
        if (!root || empty) {
            why = std::string(name) + " is broken" + readFrom() + ": it holds no configuration tree";
            return nullptr;
        }
        if (faults.unclosed) {
            why = std::string(name) + " is broken" + readFrom() + ": it is cut short (" + faults.describe() +
                  ")";
            return nullptr;
        }
        return root;
    }
};

// Every sheet picture a part list names is there (in one of its folders).
std::string checkPartList(const Reader& reader, const char* folder, const char* file) {
    const std::string name = SearchPath::makePath(folder, file);
    std::string why;
    const std::unique_ptr<Node> list = reader.tree(name, why);
    if (!list)
        return why;
    for (int i = 0; const Node* entry = list->getChild(i, "TEXTUR"); ++i) {
        const Node* nameNode = entry->getChild(0, "TEXTURNAME");
        const std::string sheet = nameNode ? nameNode->getText(0, "") : std::string();
        if (sheet.empty())
            continue;
        const SearchPath folders(entry->getChild(0, "SEARCHPATH"));
        // The picture from the first folder that holds it; else the first refusal is told.
        std::string shown = sheet;
        GameFileRead read;
        for (int k = 0; k < std::max(folders.count(), 1) && !read.bytes; ++k) {
            const std::string path = SearchPath::makePath(folders.count() > 0 ? folders.get(k) : "", sheet);
            GameFileRead attempt = readGameFileChecked(path, reader.archive);
            if (attempt.bytes || (read.refused.empty() && !attempt.refused.empty())) {
                read = std::move(attempt);
                shown = path;
            }
        }
        if (!read.bytes)
            return reader.unread("the picture " + shown + " of the part list " + name, read);
    }
    return {};
}

} // namespace

std::string checkGameData(GobArchive* archive) {
    Reader reader{archive, {}};
    std::string archiveTrouble;
    if (const std::optional<std::string> refused = platform::whyNotReadable(kArchiveName)) {
        // Something that is no archive file lies in its place (a FIFO, a folder): said as what it
        // is, never as missing.
        archiveTrouble = std::string(" (") + kArchiveName + " cannot be used: " + refusalText(*refused) + ")";
        reader.where = archiveTrouble;
    } else if (platform::fileExists(kArchiveName)) {
        // The game reads the archive when it opens and loose files when it does not.
        std::string why;
        std::unique_ptr<GobArchive> probe = GobArchive::open(kArchiveName, &why);
        // An archive that opens but is cut short (its table or members run past its end) would
        // serve what it still holds and miss the rest, with no loose file in their place.
        if (probe && !why.empty())
            return std::string(kArchiveName) + " is damaged: " + why;
        if (!why.empty())
            archiveTrouble = std::string(" (") + kArchiveName + " is damaged: " + why + ")";
        reader.where = archive ? std::string(" in ") + kArchiveName + archiveTrouble : archiveTrouble;
    } else if (!archive) {
        reader.where = " (no " + std::string(kArchiveName) + " and no loose file of that name)";
    }

    std::string why;
    if (!reader.tree(kFontList, why))
        return why;
    const std::unique_ptr<Node> language = reader.tree(kLanguageFile, why);
    if (!language)
        return why;
    if (!language->getChild(0, "TEXTE"))
        return std::string(kLanguageFile) + " is broken" + reader.readFrom() + ": it holds no texts";
    for (const auto& [folder, file] : kPartLists)
        if (std::string trouble = checkPartList(reader, folder, file); !trouble.empty())
            return trouble;
    const std::unique_ptr<Node> config = reader.tree(kGameConfig, why);
    if (!config)
        return why;
    const Node* level = config->getChild(0, "LEVEL");
    const Node* cfg = level ? level->getChild(0, "CFG") : nullptr;
    const std::string listName = cfg ? cfg->getText(0, "") : std::string();
    if (listName.empty())
        return std::string(kGameConfig) + " is broken" + reader.readFrom() + ": it names no level list";
    const std::unique_ptr<Node> list = reader.tree(listName, why);
    if (!list)
        return why;
    const Node* levels = list->getChild(0, "LEVEL");
    if (!levels || !levels->getChild(0, ""))
        return listName + " is broken" + reader.readFrom() + ": it lists no levels";
    return {};
}
