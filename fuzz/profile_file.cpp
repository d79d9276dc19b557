// Fuzz target: the profile reader and writer and the text table's merge, on whatever tree the
// reader builds from the input. Input: a whole profile or language file's bytes.
//
// A profile read from a file, written and read again keeps its name, numbers, switch and lists.
// (Only the first profile is compared: a child name the tree writer cannot express, such as one
// that begins with the end byte, may shift what follows it; that is the tree writer's matter.)
#include "core/Node.h"
#include "core/Profil.h"
#include "ui/Textmanager.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

bool sameRecord(const Profil& a, const Profil& b) {
    return a.name == b.name && a.schwere == b.schwere && a.guthaben == b.guthaben &&
           a.tutorial == b.tutorial && a.tutorialDone == b.tutorialDone && a.dialogsDone == b.dialogsDone &&
           a.unlocks == b.unlocks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto root = Node::parse(text);
    if (!root)
        return 0;

    if (const Node* node = root->getChild(0, "PROFIL")) {
        const Profil read(node);
        Node out("PROFILE");
        read.save(&out);
        const auto again = Node::parse(out.toText());
        if (!again || !again->getChild(0, "PROFIL"))
            __builtin_trap();
        if (!sameRecord(Profil(again->getChild(0, "PROFIL")), read))
            __builtin_trap();
    }

    Textmanager table;
    table.loadTexteFromNode(root.get(), 0);
    for (const std::string& language : table.getLanguages()) {
        table.setLanguageByName(language);
        if (const Node* texte = root->getChild(0, "TEXTE"))
            for (int i = 0; const Node* entry = texte->getChild(i); ++i)
                (void)table.getText(entry->getName());
    }
    Node settings("Config");
    table.saveSettings(&settings);
    return 0;
}
