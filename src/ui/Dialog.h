#pragma once
// A story dialog: a black cover fades away to reveal a layered background with the first part
// of the story; each continue lets the shown part leave by its leaving word and brings in the
// next one by its entry word; when no part is left the cover fades back and the dialog ends. A
// pulsing hint ("DIALOG_FF") invites a click when nothing has happened for three seconds.
//
// Built from a dialog node (a child of "Dialogs", or the root of a file holding one dialog):
//   <Name> <BG> ... </BG> <PARTS> <any> IN OUT GRAFIK* TEXT SOUND </any> ... </PARTS> </Name>
// SOUND names a WAVE file (for example "Sound\klick_menu.wav"), loaded through the sound
// service's own sounds.
//
// The owner starts it by setting state 1, calls update() and draw() every frame, sets state 4
// and fadeinalpha 0 to continue (not while fading out) or state 2 to skip the rest, and deletes
// the dialog when update() leaves state 5. The dialog owns its parts, background and texture
// manager. Main thread only.
#include "platform/base/Types.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class Background;
class Engine;
class Node;
class Part;
class Textur;
class TexturenManager;

enum DialogState : std::int32_t {
    notStarted = 0,
    fade_in = 1,
    fade_Out = 2,
    dia_running = 3,
    dia_swapscreen = 4,
    dia_kill = 5,
};

class Dialog {
public:
    /// Builds the dialog from its node (null: an empty dialog without background or parts).
    explicit Dialog(Node* node);
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    /// One frame: hint timer and pulse, background, cover fades, part swaps, hand-over.
    void update();
    /// Background, the shown and the incoming part with their texts, the cover, the hint.
    void draw();
    /// Writes the parts' and the dialog's state to the game log.
    void printDetails();
    std::string getName() const { return name; }

    /// The ALIGN tokens for the part's last graphic, with its texture's full size.
    void readAlign(Node* node, Part* part);
    /// Builds a part from a part node (its reading passes and graphics).
    std::unique_ptr<Part> buildPart(Node* node);

    Part* getActivePart() const { return m_active_part.get(); }
    Part* getNextPart() const { return m_next_part.get(); }
    int countPendingParts() const { return int(parts.size()); }
    Background* getBackground() const { return background.get(); }
    platform::Rect getTextRect() const { return textRect; }

    double fadeinalpha = 255.0;
    double klicktimer = 3.0;
    double proceedalpha = 255.0;
    std::int32_t Proceedrichtung = -1;
    std::int32_t state = notStarted;

private:
    void readGraphic(Node* node, Part& part);
    /// Gives a part taken off the pending list its entry word (alpha 0 for a fade-in).
    static void enter(Part& part);

    std::unique_ptr<TexturenManager> texturenManager;
    platform::Rect textRect{};
    std::unique_ptr<Background> background;
    std::list<std::unique_ptr<Part>> parts;
    Textur* cover = nullptr;
    Engine* engine = nullptr;
    std::unique_ptr<Part> m_active_part;
    std::unique_ptr<Part> m_next_part;
    std::string name;
};
