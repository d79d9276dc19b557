// Sections: building | frames | drawing | log.
#include "ui/Dialog.h"

#include "core/DSound.h"
#include "core/Engine.h"
#include "core/Node.h"
#include "core/SoundManager.h"
#include "gfx/Canvas.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"
#include "ui/Background.h"
#include "ui/Part.h"
#include "ui/StoryCommon.h"
#include "ui/StoryServices.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace {

constexpr const char* kCover = "Game\\DialogData\\black.png";

// The alpha is cut to a whole number and held within 0 to 255, then put in the top byte in place
// of the one rgb had: white with 127.5 gives 0x7FFFFFFF. Callers can therefore pass fade counters
// that have run slightly past their ends.
platform::Color withAlpha(platform::Color rgb, double alpha) {
    const int a = std::clamp(int(alpha), 0, 255);
    return (platform::Color(a) << 24) | (rgb & 0x00FFFFFFu);
}

// Returns null when a link in the chain is missing: node, engine, sound service, sound manager or
// file name. The request takes the address of file, so file has to live until getSound returns.
Sound* soundFromNode(const Node* node) {
    if (!node || !Engine::exists())
        return nullptr;
    const std::string file = node->getText(0, "");
    DSound* service = Engine::getInstance()->getDSound();
    SoundManager* sounds = service ? service->getSoundManager() : nullptr;
    if (file.empty() || !sounds)
        return nullptr;
    const SoundRequest request(&file, nullptr, story::archive());
    return sounds->getSound(&request);
}

} // namespace

// ---- building ------------------------------------------------------------------------------------

Dialog::Dialog(Node* node) : texturenManager(std::make_unique<TexturenManager>()) {
    engine = Engine::getInstance();
    const std::string coverName = kCover;
    const TexturRequest request(&coverName, nullptr, nullptr, story::archive());
    cover = texturenManager->getTextur(&request, true);

    const story::ScreenSize screen = story::screenSize();
    // Set before the parts are read, because buildPart copies it into parts whose graphics give no
    // text rectangle. On a 1024 by 768 screen it is left 256, top 614, right 716, bottom 729.
    textRect = {int(0.25f * screen.w), int(0.8f * screen.h), int(0.7f * screen.w), int(0.95f * screen.h)};

    name = node ? node->getName() : std::string();
    // Made even without a BG node, since update() and draw() use the background without a null
    // check.
    background = std::make_unique<Background>();
    if (Node* bg = node ? node->getChild(0, "BG") : nullptr)
        background->load(bg);
    else
        story::logGame("Dialog::Dialog", "Keine Dialog bg-cfg gefunden....");
    if (Node* list = node ? node->getChild(0, "PARTS") : nullptr) {
        // Stops at the first index without a child, so buildPart gets no null from here. The order
        // in the node becomes the order in which update() takes the parts.
        for (int i = 0; Node* partNode = list->getChild(i); ++i)
            parts.push_back(buildPart(partNode));
    } else {
        story::logGame("Dialog::Dialog", "Keine Dialog parts-cfg gefunden....");
    }
    story::logGame("Dialog::Dialog", "Dialog geladen...." + name);
}

// Defined here because Part, Background and TexturenManager are only forward-declared in the
// header, and unique_ptr needs the full types to delete them. Members go in reverse order of
// declaration, so the texture manager, declared first, outlives the parts whose graphics point to
// its textures.
Dialog::~Dialog() = default;

// Needs a non-null node. A repeated GRAFIK adds another graphic, while a repeated IN, OUT, TEXT or
// SOUND replaces the earlier value. A TEXT inside a GRAFIK writes the same part text, so the one
// read last wins; within one pass that is the direct TEXT.
std::unique_ptr<Part> Dialog::buildPart(Node* node) {
    auto part = std::make_unique<Part>();
    const int passes = node->countChildren();
    for (int j = 0; j < passes; ++j) {
        if (const Node* in = node->getChild(j, "IN"))
            part->inWord = in->getText(0, "");
        if (const Node* out = node->getChild(j, "OUT"))
            part->outWord = out->getText(0, "");
        if (Node* graphic = node->getChild(j, "GRAFIK"))
            readGraphic(graphic, *part);
        if (const Node* text = node->getChild(j, "TEXT"))
            part->text = text->getText(0, "");
        if (const Node* sound = node->getChild(j, "SOUND"))
            part->sound = soundFromNode(sound);
    }
    // A text given directly under the part is written where the dialog writes its texts.
    if (!part->hasTextRect)
        part->textRect = textRect;
    return part;
}

// Works on the last graphic in the list, so readGraphic has to append its entry first. A null
// node, a null part or a part without graphics is ignored.
void Dialog::readAlign(Node* node, Part* part) {
    if (!node || !part || part->graphics.empty())
        return;
    PartGraphic& g = part->graphics.back();
    const platform::Vec2 size = story::partSize(g.texture);
    const float w = size.x;
    const float h = size.y;
    story::applyAlign(node, w, h, story::screenSize(), g.scale);
}

// The tags are read in a fixed order, whatever their order in the node: texture and ALIGN first,
// since POSITION needs the size and scale, then ZIEL and TEXT, which build on the position.
void Dialog::readGraphic(Node* node, Part& part) {
    part.graphics.emplace_back();
    PartGraphic& g = part.graphics.back();
    const story::ScreenSize screen = story::screenSize();
    int frameCount = 1;
    if (const Node* frames = node->getChild(0, "FRAMES")) {
        // A strip has at least one frame.
        g.frames = std::max(1, frames->getInt(0, 1));
        frameCount = g.frames;
    }
    if (Node* tex = node->getChild(0, "TEXTUR")) {
        g.scale = {1.f, 1.f};
        g.texture = texturenManager->getTexturFromNode(tex);
    }
    readAlign(node->getChild(0, "ALIGN"), &part);
    const platform::Vec2 size = story::partSize(g.texture);
    const float w = size.x;
    const float h = size.y;

    if (const Node* pos = node->getChild(0, "POSITION")) {
        float x = pos->getFloat(0, 0.f);
        float y = pos->getFloat(1, 0.f);
        // A negative coordinate counts from the right or bottom edge. With a screen 1024 wide, a
        // 400 pixel strip of 4 frames and scale 1, x = -10 gives 1024 - 10 - 100 = 914. Without a
        // texture the negative value stays as it is.
        if (x < 0.f && g.texture)
            x = screen.w + x - float(int(w / float(frameCount))) * g.scale.x;
        if (y < 0.f && g.texture)
            y = screen.h + y - h * g.scale.y;
        // A fraction centres the graphic on that point by the texture's full, unscaled size.
        if (x > 0.f && x < 1.f)
            x = x * screen.w - w * 0.5f;
        // The bounds are exclusive, so 0 and 1 stay pixel values. A y of 0.5 on a screen 768 high
        // with a texture 200 high gives 384 - 100 = 284.
        if (y > 0.f && y < 1.f)
            y = y * screen.h - h * 0.5f;
        // Target and current point are the same, so the graphic rests there unless a ZIEL follows.
        Tween tween;
        tween.clamp = true;
        tween.exponent = 1.0;
        tween.target = {x, y};
        tween.duration = 1.0;
        tween.jumpTo({x, y});
        g.position = tween;
    }
    if (const Node* goal = node->getChild(0, "ZIEL")) {
        float x = goal->getFloat(0, 0.f);
        float y = goal->getFloat(1, 0.f);
        // The goal is scaled to the screen but not centred: 0.5 on a width of 1024 is 512,
        // whatever the texture's size.
        if (x > 0.f && x < 1.f)
            x *= screen.w;
        if (y > 0.f && y < 1.f)
            y *= screen.h;
        // Without a POSITION the move starts at the top-left corner of the screen.
        if (!g.position) {
            Tween tween;
            tween.clamp = true;
            tween.duration = 1.0;
            tween.jumpTo({0.f, 0.f});
            g.position = tween;
        }
        // Only the target changes and the clock restarts, so the graphic travels from its POSITION
        // to the goal.
        g.position->target = {x, y};
        g.position->elapsed = 0.0;
    }
    if (const Node* depends = node->getChild(0, "DEPENDS"))
        g.depends = depends->getInt(0, g.depends);
    if (const Node* rot = node->getChild(0, "ROT"))
        g.turnSpeed = rot->getDouble(0, 0.0) * story::kDegToRad;
    if (const Node* blink = node->getChild(0, "ZWINKER")) {
        g.blinks = true;
        g.blinkRect = {blink->getInt(0, 0), blink->getInt(1, 0), blink->getInt(2, 0), blink->getInt(3, 0)};
        if (const Node* range = blink->getChild(0, "Timer")) {
            g.blinkLow = range->getFloat(0, g.blinkLow);
            g.blinkHigh = range->getFloat(1, g.blinkHigh);
        }
    }
    if (const Node* window = node->getChild(0, "TIMER")) {
        g.windowStart = window->getDouble(0, 0.0);
        g.windowEnd = window->getDouble(1, 0.0);
    }
    if (const Node* text = node->getChild(0, "TEXT")) {
        // Without a position the rectangle starts at the top-left corner of the screen.
        const platform::Vec2 at = g.position ? g.position->current : platform::Vec2{};
        // The four numbers after the text are insets from left, top, right and bottom. A 400 by
        // 200 texture at (100, 50) spans 100, 50, 500, 250; insets of 10, 20, 30, 40 shrink that
        // to 110, 70, 470, 210. The width is that of the whole strip, and with a ZIEL the start of
        // the move counts.
        platform::Rect r{int(at.x), int(at.y), int(w + at.x), int(h + at.y)};
        r.left += text->getInt(1, 0);
        r.top += text->getInt(2, 0);
        r.right -= text->getInt(3, 0);
        r.bottom -= text->getInt(4, 0);
        part.textRect = r;
        // Keeps buildPart from replacing the rectangle with the dialog's own.
        part.hasTextRect = true;
        part.text = text->getText(0, "");
    }
}

// ---- frames --------------------------------------------------------------------------------------

void Dialog::enter(Part& part) {
    part.behave = part.inWord;
    if (part.behave == "FADE")
        part.m_alpha = 0.0;
}

// The state checks are separate ifs, so one call can pass through several states: once the cover
// is gone, fade_in becomes dia_swapscreen and then, in the same frame, dia_running with the first
// part.
void Dialog::update() {
    constexpr std::string_view kMethod = "Dialog::update";
    const double dt = story::frameTime();
    if (state == dia_running)
        klicktimer -= dt;

    // Swings between 0 and 255 at 100 per second, about 2.55 seconds each way. The ends are
    // clamped so that a long frame can't carry the value past the turning point.
    proceedalpha += 100.0 * dt * Proceedrichtung;
    if (proceedalpha >= 255.0) {
        proceedalpha = 255.0;
        Proceedrichtung = -1;
    } else if (proceedalpha <= 0.0) {
        proceedalpha = 0.0;
        Proceedrichtung = 1;
    }

    background->update();

    if (state == fade_in) {
        fadeinalpha -= 100.0 * dt;
        if (fadeinalpha < 0.0) {
            fadeinalpha = 0.0;
            state = dia_swapscreen;
            story::logGame(kMethod, "Dialog state: Laststate: fade_in new state: dia_swapscreen");
        }
    }
    if (state == fade_Out) {
        // Takes 255 / 150 = 1.7 seconds from a clear cover. dia_kill follows only when the cover
        // is opaque, so the dialog disappears behind it.
        fadeinalpha += 150.0 * dt;
        if (fadeinalpha >= 255.0) {
            fadeinalpha = 255.0;
            state = dia_kill;
            story::logGame(kMethod, "Dialog state: Laststate: fade_Out new state: dia_kill");
        }
    }

    if (state == dia_swapscreen) {
        klicktimer = 3.0;
        state = dia_running;
        if (m_active_part) {
            // A part that already reads KILL keeps the word: its leaving word would replace the
            // KILL that the hand-over below waits for.
            if (m_active_part->behave == "KILL")
                story::logGame(kMethod, "Dialog state: m_active_part -> behave = " + m_active_part->behave +
                                            " kill sollte \xFC"
                                            "berschrieben werden..."); // überschrieben
            else
                m_active_part->behave = m_active_part->outWord;
            story::logGame(kMethod, "Dialog state: m_active_part -> behave = " + m_active_part->behave);
            if (!parts.empty()) {
                // The incoming part runs beside the leaving one until that one reads KILL;
                // meanwhile both are updated and drawn.
                m_next_part = std::move(parts.front());
                parts.pop_front();
                enter(*m_next_part);
                story::logGame(kMethod,
                               "Dialog state: Laststate: dia_swapscreen ___ next part gefunden: next_part -> "
                               "behave = " +
                                   m_next_part->behave + "    parts left:" + std::to_string(parts.size()));
            }
        } else if (!parts.empty()) {
            // No earlier part has to leave, so the first one becomes active directly.
            m_active_part = std::move(parts.front());
            parts.pop_front();
            enter(*m_active_part);
            story::logGame(kMethod, "Dialog state: Laststate: dia_swapscreen ___ ersten part gefunden");
        } else {
            // Nothing to show at all: the cover comes back and the dialog ends.
            story::logGame(kMethod, "Dialog state: kein neuer part gefunden, dialog wird ausgefadet...");
            state = fade_Out;
        }
    }

    // FADE_OUT already counts, so the cover can return while the last part is still leaving.
    // Another leaving word keeps the dialog going until behave turns into one of these two.
    // Testing the state keeps a finished dialog from falling back to fade_Out.
    if (m_active_part && (m_active_part->behave == "KILL" || m_active_part->behave == "FADE_OUT") &&
        !m_next_part && state != dia_kill && state != fade_Out) {
        story::logGame(kMethod, "Dialog state: kein neuer part gefunden, dialog wird ausgefadet...");
        state = fade_Out;
    }

    // The move deletes the old part and leaves m_next_part null, so the new active part is updated
    // only once below. Because this stands after the swap, a leaving word of KILL hands over in
    // the same frame. The sound starts now, not when the part began to enter.
    if (m_active_part && m_next_part && m_active_part->behave == "KILL") {
        m_active_part = std::move(m_next_part);
        story::logGame(kMethod, "Dialog state: Laststate: next part aktiv gesetzt...");
        if (m_active_part->sound)
            storyServices().playSound(m_active_part->sound);
    }

    if (m_active_part && state != fade_in)
        m_active_part->update();
    if (m_next_part)
        m_next_part->update();
}

// ---- drawing -------------------------------------------------------------------------------------

void Dialog::draw() {
    // Painted from back to front: background, active part, incoming part, cover, hint. The cover
    // thus hides the parts, and the hint stays on top.
    background->draw(0xFFFFFFFFu);
    Canvas* canvas = activeCanvas();
    constexpr std::uint32_t kTextFormat = 0x14; // word break, vertically centred
    if (m_active_part) {
        m_active_part->drawGraphics();
        // The text waits until behave is empty, so it isn't drawn while an entry or leaving word
        // is in effect.
        if (canvas && !m_active_part->text.empty() && m_active_part->behave.empty())
            canvas->drawText("Dialog", m_active_part->text, textRect, kTextFormat,
                             withAlpha(0, m_active_part->m_alpha));
    }
    if (m_next_part) {
        m_next_part->drawGraphics();
        if (canvas && !m_next_part->text.empty() && m_next_part->behave.empty())
            canvas->drawText("Dialog", m_next_part->text, m_next_part->textRect, kTextFormat,
                             withAlpha(0, m_next_part->m_alpha));
    }
    const story::ScreenSize screen = story::screenSize();
    if (canvas && cover) {
        const platform::Rect source{0, 0, 1024, 768};
        const platform::Rect target{0, 0, int(screen.w), int(screen.h)};
        // The alpha alone decides what is seen: at 255 the cover hides the scene, at 0 it is fully
        // transparent, so the state needs no test here.
        canvas->drawTexturInRect(cover, &source, target, 1, 1, withAlpha(0xFFFFFF, fadeinalpha));
    }
    if (canvas && klicktimer < 0.0 && state == dia_running) {
        if (const std::optional<std::string> hint = storyServices().getText("DIALOG_FF")) {
            // A box 400 wide and 100 high at the top centre; on a width of 1024 it runs from 312
            // to 712.
            const int half = int(screen.w) / 2;
            const platform::Rect r{half - 200, 0, half + 200, 100};
            const double a = std::clamp(proceedalpha, 0.0, 255.0);
            constexpr std::uint32_t kCentred = 5; // centred both ways
            // A faint white halo behind the black hint.
            canvas->drawTextOutline("Normal", *hint, r, 4.0, 10, 3, kCentred, withAlpha(0xFFFFFF, a * 0.125));
            canvas->drawText("Normal", *hint, r, kCentred, withAlpha(0, a));
        }
    }
}

// ---- log -----------------------------------------------------------------------------------------

void Dialog::printDetails() {
    constexpr std::string_view kMethod = "Dialog::printDetails";
    auto behaviours = [](const Part& p) { return p.behave + "," + p.inWord + "," + p.outWord; };
    // The classic locale keeps the decimal point whatever the global locale is. The stream's
    // default of six significant digits applies, so 254.33333 is logged as 254.333.
    auto number = [](double v) {
        std::ostringstream s;
        s.imbue(std::locale::classic());
        s << v;
        return s.str();
    };
    if (m_active_part) {
        story::logGame(kMethod, "m_active_part behaves (act, in, out): " + behaviours(*m_active_part));
        story::logGame(kMethod, "m_active_part->m_alpha " + number(m_active_part->m_alpha));
    }
    if (m_next_part) {
        story::logGame(kMethod, "m_next_part behaves (act, in, out): " + behaviours(*m_next_part));
        story::logGame(kMethod, "m_next_part->m_alpha " + number(m_next_part->m_alpha));
    }
    story::logGame(kMethod, "Dialog infos: Action: " + std::to_string(state) + " fadeinalpha: " +
                                number(fadeinalpha) + " klicktimer: " + number(klicktimer));
    story::logGame(kMethod, "Dialog infos: Name: " + name + " Partsize: " + std::to_string(parts.size()) +
                                " proceedalpha: " + number(proceedalpha) +
                                " Proceedrichtung: " + std::to_string(Proceedrichtung));
}
