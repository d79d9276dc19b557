/*
 * Turns configuration trees into lists of tutorial steps and plays one list at a time over the
 * screen. showDialog copies a loaded dialog into running, and setupStep works out the text box and
 * arrow swing of its first step. checkClickAt judges clicks; accepted ones reach onClick, which
 * calls nextStep at once or lets update count the step's timer down first. nextStep removes the
 * front step, so the first one left is current. After the last step running stays, empty, until
 * update sees the fade finished.
 */
#include "ui/TutorialManager.h"

#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/Node.h"
#include "core/ProfilManager.h"
#include "core/SearchPath.h"
#include "gfx/Canvas.h"
#include "gfx/MyGlobals.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Textur.h"
#include "ui/GUIDrawKlasse.h"
#include "ui/TutorialPainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr const char* kFont = "Tutorial";
constexpr std::uint32_t kTextFormat = textFormat::kCenter | textFormat::kVCenter | textFormat::kWordBreak;
constexpr platform::Color kOpaqueWhite = 0xFFFFFFFFu;

// Alpha fills the top byte, so 128 gives 0x80FFFFFF. It must lie in 0 to 255, which draw() ensures
// by clamping the fade.
platform::Color white(unsigned alpha) {
    return platform::Color(alpha << 24 | 0x00FFFFFFu);
}
platform::Color ink(unsigned alpha) {
    return platform::Color(alpha << 24);
}

/// The first value of the key's child, when the key and its value are there.
const NodeValue* keyValue(const Node* step, const char* key) {
    const Node* child = step->getChild(0, key);
    return child ? child->getValue(0) : nullptr;
}

/// Coordinates stay within this distance of the screen, so sums and sizes of them cannot overflow.
constexpr double kCoordinateLimit = 1 << 24;

/// Truncation toward zero that stays defined for any value a file can hold: beyond the limit the
/// limit, not a number 0.
int truncToInt(double v) {
    // Only NaN differs from itself. It is caught first because clamp would hand it through, and
    // converting NaN to int is undefined.
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

/// A fraction of the screen read from a file, kept where a float holds it.
float fraction(const Node* node, int i, float fallback) {
    return float(std::clamp(node->getDouble(i, fallback), -kCoordinateLimit, kCoordinateLimit));
}

bool strictlyInside(const ScreenRect& r, platform::Vec2 p) {
    return float(r.left) < p.x && p.x < float(r.right) && float(r.top) < p.y && p.y < float(r.bottom);
}

std::string numberName(int number) {
    return std::to_string(number); // the same digits as "%d"
}

/// A loaded step: the keys that apply to its kind (the node's name).
std::unique_ptr<TutorialStep> readStep(GUIDrawKlasse* screen, const Node* node, int width, int height) {
    // The order of the blocks matters: later ones may override the click type set before, and a
    // node of another kind keeps kText.
    auto step = std::make_unique<TutorialStep>();
    const std::string kind = node->getName();
    const bool isButton = kind == "Button";
    const bool isRect = kind == "Rect";
    const bool isDialog = kind == "Dialog";

    if (const NodeValue* v = keyValue(node, "Text"))
        step->text = v->getText();
    if (const NodeValue* v = keyValue(node, "Update"))
        step->update = v->toBool();
    if (const NodeValue* v = keyValue(node, "Timer"))
        step->timer = v->toDouble();
    if (const NodeValue* v = keyValue(node, "Grau"))
        step->grey = v->toBool();

    if (isButton)
        step->clickType = tutorialClick::kButton;
    if (isRect)
        step->clickType = tutorialClick::kRect;
    if (isButton || isDialog) {
        if (const NodeValue* v = keyValue(node, "ID")) {
            const int id = v->toInt();
            if (id >= 0) {
                step->clickType = tutorialClick::kButton;
                step->targetId = id;
                step->screen = screen;
            }
        }
        if (const NodeValue* v = keyValue(node, "LOCK"))
            step->lock = v->toBool();
    }
    if (isButton || isRect || isDialog) {
        if (const NodeValue* v = keyValue(node, "DIR"))
            step->dir = v->toInt();
        if (const NodeValue* v = keyValue(node, "ONLY"))
            step->only = v->toBool();
    }
    if (isRect || isDialog) {
        if (const Node* pos = node->getChild(0, "Pos")) {
            // Pos wins over ID for a Dialog: clicks are judged by the area, while targetId stays
            // set and setupStep still points the arrow at the element if it exists.
            step->clickType = tutorialClick::kRect;
            // Fractions become pixels here, 0.25 of a width of 800 being 200, and do not follow a
            // later change of canvas size.
            step->rect = ScreenRect(
                truncToInt(pos->getDouble(0, 0.0) * width), truncToInt(pos->getDouble(1, 0.0) * height),
                truncToInt(pos->getDouble(2, 0.0) * width), truncToInt(pos->getDouble(3, 0.0) * height));
        }
    }
    if (isDialog) {
        if (const Node* avatar = node->getChild(0, "Avatar")) {
            step->avatarPos.x = fraction(avatar, 0, step->avatarPos.x);
            step->avatarPos.y = fraction(avatar, 1, step->avatarPos.y);
        }
        // Saved before it is overwritten, since clickFor needs the underlying type. With neither
        // ID nor Pos that is kText, so any click is accepted.
        step->savedType = step->clickType;
        step->clickType = tutorialClick::kDialog;
    }
    return step;
}

Textur* requestPart(TexturenManager& textures, const char* list, const char* folder, const char* part) {
    // The request is given the addresses of these locals, so they must live until getTextur
    // returns.
    const std::string name = list;
    const std::string partName = part;
    const SearchPath paths(folder);
    const TexturRequest request(&name, &paths, &partName, resourceArchive());
    return textures.getTextur(&request, true);
}

} // namespace

// ---- step and dialog ------------------------------------------------------------------------------

GuiElement* TutorialStep::findTarget() const {
    if (targetId < 0 || !screen)
        return nullptr;
    return screen->findElement(targetId);
}

// Steps are cloned because playing a dialog counts timers down and erases steps; the loaded dialog
// must stay whole to be started again. The screen pointer is copied along, so forgetScreen must
// visit the copy too.
TutorialDialog::TutorialDialog(const TutorialDialog& other) : name(other.name) {
    steps.reserve(other.steps.size());
    for (const auto& s : other.steps)
        steps.push_back(std::make_unique<TutorialStep>(*s));
}

void FadeTween::update(double dt) {
    elapsed += dt;
    if (duration <= 0.0) {
        current = target;
        return;
    }
    // From 0 to 255 over 1 second with exponent 1, an elapsed time of 0.5 gives 127.5. Only t is
    // clamped; elapsed keeps growing, so finished() stays true.
    double t = elapsed / duration;
    if (clamp)
        t = std::clamp(t, 0.0, 1.0);
    current = start + (target - start) * std::pow(t, exponent);
}

void FadeTween::startTowards(double t) {
    start = current;
    target = t;
    elapsed = 0.0;
}

// ---- construction ---------------------------------------------------------------------------------

TutorialManager::TutorialManager()
    : textures(std::make_unique<TexturenManager>()), profiles(ProfilManager::getInstance()),
      engine(Engine::getInstance()), globals(engine->getAPIGlobals()), painter(makeCanvasPainter()) {
    avatar = requestPart(*textures, "misc.prt", "misc", "avatar");
    arrow = requestPart(*textures, "menu.prt", "menu", "arrow");
    black = requestPart(*textures, "menu.prt", "menu", "black");
    arrowPath.clamp = true;
    arrowPath.exponent = 1.0;
    arrowPath.duration = 1.0;
}

// Defined here because the header only forward-declares classes held by unique_ptr, and deleting
// them needs their full definitions.
TutorialManager::~TutorialManager() = default;

// painter is never left null, which the measuring and drawing code relies on when calling through
// it unchecked.
void TutorialManager::setPainter(std::unique_ptr<TutorialPainter> p) {
    painter = p ? std::move(p) : makeCanvasPainter();
}

// ---- loading --------------------------------------------------------------------------------------

std::unique_ptr<TutorialDialog> TutorialManager::load(GUIDrawKlasse* screen, const Node* dialogNode) const {
    auto dialog = std::make_unique<TutorialDialog>();
    if (!dialogNode)
        return dialog;
    dialog->name = dialogNode->getName();
    const int width = canvasWidth();
    const int height = canvasHeight();
    for (int i = 0; i < dialogNode->countChildren(); ++i)
        dialog->steps.push_back(readStep(screen, dialogNode->getChild(i), width, height));
    return dialog;
}

void TutorialManager::loadAll(GUIDrawKlasse* screen, std::unique_ptr<Node> root) {
    if (!root)
        return;
    // Names are not compared: of two dialogs with the same name, showDialog finds the first. The
    // tree is freed on return; the steps hold copies of its values.
    for (int i = 0; i < root->countChildren(); ++i)
        dialogs.push_back(load(screen, root->getChild(i)));
}

void TutorialManager::loadDialog(GUIDrawKlasse* screen, std::unique_ptr<Node> root, const std::string& name) {
    running.reset();
    const Node* node = root ? root->getChild(0, name) : nullptr;
    if (!node)
        return;
    // Every dialog of that name goes before the new one is appended; an old one left behind would
    // be found first by showDialog.
    std::erase_if(dialogs, [&](const std::unique_ptr<TutorialDialog>& d) { return d->name == name; });
    dialogs.push_back(load(screen, node));
}

void TutorialManager::loadDialogNumber(GUIDrawKlasse* screen, std::unique_ptr<Node> root, int number) {
    loadDialog(screen, std::move(root), numberName(number));
}

void TutorialManager::forgetScreen(const GUIDrawKlasse* screen) {
    auto forget = [screen](TutorialDialog& d) {
        for (auto& s : d.steps)
            if (s->screen == screen)
                s->screen = nullptr;
    };
    for (auto& d : dialogs)
        forget(*d);
    // running holds its own copies of the steps, so clearing the loaded dialogs does not reach its
    // screen pointers.
    if (running)
        forget(*running);
}

// ---- starting and clicks --------------------------------------------------------------------------

bool TutorialManager::profileRefuses(const std::string& name) const {
    const Profil* profil = profiles ? profiles->getActiveProfil() : nullptr;
    return profil && (!profil->tutorial || profil->isTutorialDone(name));
}

void TutorialManager::showDialog(const std::string& name) {
    if (running && running->getCurrentStep())
        return;
    // What can be dropped here is a dialog without steps that is still fading out; it goes even if
    // the new one is then refused or not found.
    running.reset();
    if (profileRefuses(name))
        return;
    const auto found =
        std::find_if(dialogs.begin(), dialogs.end(), [&](const auto& d) { return d->name == name; });
    if (found == dialogs.end())
        return;
    running = std::make_unique<TutorialDialog>(**found);
    fade.startTowards(255.0);
    setupStep();
}

void TutorialManager::showDialogNumber(int number, int) {
    if (!running)
        showDialog(numberName(number));
}

int TutorialManager::clickFor(const TutorialStep& step, int type, platform::Vec2 position,
                              int elementId) const {
    switch (type) {
    case tutorialClick::kText:
        return 2;
    case tutorialClick::kButton: {
        const GuiElement* target = step.findTarget();
        // With the target gone any click counts, so the dialog does not wait for an element nobody
        // can click.
        if (!target)
            return 2;
        const bool onTarget = elementId == step.targetId;
        // With target 7 and only set, a click on 7 gives 1 and one on 8 gives 0. Without only, 7
        // gives -1 and 8 gives 2; if the step is also locked, both give 2.
        if (step.only)
            return onTarget ? 1 : 0;
        return !step.lock && onTarget ? -1 : 2;
    }
    case tutorialClick::kRect:
        // An only step reports clicks inside and drops those outside. Otherwise a click inside is
        // reported and kept from the screen, while one outside is reported and passed on.
        if (strictlyInside(step.rect, position))
            return step.only ? 1 : 2;
        return step.only ? 0 : 1;
    default:
        return -1;
    }
}

int TutorialManager::checkClickAt(platform::Vec2 position, int elementId) const {
    const TutorialStep* step = running ? running->getCurrentStep() : nullptr;
    if (!step)
        return -1;
    if (step->clickType == tutorialClick::kDialog)
        return clickFor(*step, step->savedType, position, elementId);
    return clickFor(*step, step->clickType, position, elementId);
}

bool TutorialManager::stepAllowsUpdate() const {
    const TutorialStep* step = running ? running->getCurrentStep() : nullptr;
    return !step || step->update;
}

int TutorialManager::getButtonId() const {
    const TutorialStep* step = running ? running->getCurrentStep() : nullptr;
    if (!step || step->lock || !step->findTarget())
        return -1;
    return step->targetId;
}

int TutorialManager::getOnlyButtonId() const {
    const TutorialStep* step = running ? running->getCurrentStep() : nullptr;
    // lock is not looked at here, unlike in getButtonId, so a locked only step still gives its id.
    if (!step || !step->only || !step->findTarget())
        return -1;
    return step->targetId;
}

void TutorialManager::onClick(int) {
    if (!running)
        return;
    TutorialStep* step = running->getCurrentStep();
    if (!step) {
        running.reset();
        return;
    }
    // The step stays current while update() runs its timer down. More clicks meanwhile set pending
    // again without restarting the countdown.
    if (step->timer > 0.0)
        step->pending = true;
    else
        nextStep();
}

void TutorialManager::nextStep() {
    if (running && running->steps.size() > 1) {
        // Erasing destroys the current step, so a pointer to it taken earlier must not be used
        // after nextStep.
        running->steps.erase(running->steps.begin());
        setupStep();
        return;
    }
    if (running)
        running->steps.clear();
    fade.startTowards(0.0);
    if (running)
        if (Profil* profil = profiles ? profiles->getActiveProfil() : nullptr)
            profil->addTutorialDone(running->name);
}

void TutorialManager::clear() {
    running.reset();
    fade.startTowards(0.0);
}

// ---- step set-up ----------------------------------------------------------------------------------

void TutorialManager::setupStep() {
    const TutorialStep* step = running ? running->getCurrentStep() : nullptr;
    // Cleared before the early return, so a text step does not inherit an arrow. Its box is not
    // set here either; draw() derives it from textPos.
    arrowPlaced = false;
    if (!step || step->clickType == tutorialClick::kText)
        return;
    arrowPath.elapsed = 0.0;
    arrowPath.duration = 1.0;

    const int width = canvasWidth();
    const int height = canvasHeight();
    bool hasReference = false;
    double x = 0.0, y = 0.0;
    int w = 0, h = 0;
    // An existing element comes before an area. With neither, the box is built at the origin from
    // the measured size and no arrow is placed.
    if (GuiElement* target = step->findTarget()) {
        const GuiRect& r = target->getRect();
        x = r.x;
        y = r.y;
        w = r.width;
        h = r.height;
        hasReference = true;
    } else if (step->clickType == tutorialClick::kRect || step->savedType == tutorialClick::kRect) {
        x = step->rect.left;
        y = step->rect.top;
        w = step->rect.right - step->rect.left;
        h = step->rect.bottom - step->rect.top;
        hasReference = true;
    }

    const bool isDialog = step->clickType == tutorialClick::kDialog;
    // The area the text is fitted into: on a canvas of 1280 by 720, a Button or Rect step gets 320
    // by 144, while a Dialog gets a wider one.
    const platform::Rect start{0, 0, int((isDialog ? 0.35 : 0.25) * width), int(0.2 * height)};
    const platform::Rect fitted = painter->measureText(kFont, step->text, start, kTextFormat);
    const int tw = fitted.right - fitted.left;
    const int th = fitted.bottom - fitted.top;

    ScreenRect box(0, 0, tw, th);
    if (hasReference) {
        const double cx = x + int(w / 2);
        auto swing = [this](double ax, double ay, double bx, double by) {
            arrowPath.start = {float(ax), float(ay)};
            // current is set as well, because draw() may run before the next update() and takes
            // the arrow's position from it.
            arrowPath.current = arrowPath.start;
            arrowPath.target = {float(bx), float(by)};
        };
        auto place = [&box, tw, th](double left, double top) {
            box = ScreenRect(truncToInt(left), truncToInt(top), truncToInt(left + tw), truncToInt(top + th));
        };
        arrowPlaced = step->dir == 0 || step->dir == 1 || step->dir == 3;
        switch (step->dir) {
        case 0:
            // For a target at 100, 200 sized 80 by 40 and text 30 high, the arrow swings from x
            // 190 to 230 at y 200. The text starts at 330, 205, so its middle is level with the
            // target's.
            swing(x + w + 10, y, x + w + 50, y);
            place(x + w + 150, y + int(h / 2) - th / 2.0);
            break;
        case 3:
            swing(cx - 30, y - 70, cx - 30, y - 120);
            place(cx - tw / 2.0, y - 200);
            break;
        case 1:
            swing(cx - 30, y + 70, cx - 30, y + 120);
            place(cx - tw / 2.0, y + 200);
            break;
        default:
            break;
        }
    }

    textBox = ScreenRect(growRect(box.left, box.top, box.right, box.bottom, 10));
    // A box past the right edge is moved, not shrunk: 700 to 850 on a width of 800 becomes 650 to
    // 800.
    if (textBox.right > width) {
        const int shift = textBox.right - width;
        textBox.left -= shift;
        textBox.right -= shift;
    } else if (textBox.left < 0) {
        const int shift = -textBox.left;
        textBox.left += shift;
        textBox.right += shift;
    }
    if (isDialog) {
        // A Dialog needs only the size, as drawAvatarBox places the box beside the avatar. right
        // and bottom must be reduced before left and top are zeroed.
        textBox.right -= textBox.left;
        textBox.bottom -= textBox.top;
        textBox.left = 0;
        textBox.top = 0;
    }
}

// ---- frame ----------------------------------------------------------------------------------------

void TutorialManager::update() {
    update(hubFrameTime(engine));
}

void TutorialManager::update(double dt) {
    fade.update(dt);
    arrowPath.update(dt);
    if (arrowPath.elapsed >= arrowPath.duration) {
        // The ends trade places, so the arrow goes back and forth: 190 to 230, then 230 to 190.
        const platform::Vec2 oldStart = arrowPath.start;
        arrowPath.start = arrowPath.current;
        arrowPath.target = oldStart;
        arrowPath.elapsed = 0.0;
    }
    if (running && !running->getCurrentStep() && fade.finished()) {
        running.reset();
        return;
    }
    TutorialStep* step = running ? running->getCurrentStep() : nullptr;
    // The countdown waits for an accepted click. A timer of 0.5 with frames of 0.2 goes to 0.3,
    // 0.1 and then below zero, which brings the next step.
    if (step && step->timer > 0.0 && step->pending) {
        step->timer -= dt;
        if (step->timer <= 0.0)
            nextStep();
    }
}

// ---- drawing --------------------------------------------------------------------------------------

void TutorialManager::drawTextIn(const std::string& text, const platform::Rect& box, unsigned alpha) {
    painter->drawText(kFont, text, box, kTextFormat, ink(alpha));
}

void TutorialManager::drawArrow(const TutorialStep& step, unsigned alpha) {
    if (!arrow || !arrowPlaced)
        return;
    const platform::Rect r = arrow->getRect();
    // The arrow is drawn at half size, so its middle lies at a quarter of the full size: 128
    // pixels wide, drawn 64, middle 32.
    const platform::Vec2 centre{float(r.right - r.left) / 4.f, float(r.bottom - r.top) / 4.f};
    const double angle = step.dir * (std::numbers::pi / 2.0);
    painter->drawPart(arrow, {0.5f, 0.5f}, centre, angle, arrowPath.current, white(alpha));
}

void TutorialManager::drawAvatarBox(const TutorialStep& step, unsigned alpha) {
    const int width = canvasWidth();
    const int height = canvasHeight();
    double aw = 0.0, ah = 0.0;
    if (avatar) {
        const platform::Rect r = avatar->getRect();
        aw = r.right - r.left;
        ah = r.bottom - r.top;
    }
    // avatarPos names the centre, and max keeps the left and top edges on the screen: 200 wide at
    // fraction 0 gives -100, raised to 0.
    const double left = std::max(0.0, width * double(step.avatarPos.x) - aw / 2.0);
    const double top = std::max(0.0, height * double(step.avatarPos.y) - ah / 2.0);
    painter->drawPart(avatar, {1.f, 1.f}, {0.f, 0.f}, 0.0, {float(left), float(top)}, white(alpha));

    const int boxWidth = textBox.right - textBox.left;
    const int boxHeight = textBox.bottom - textBox.top;
    // With the avatar's left at 0 and width 200 the box starts at x 240; with its top at 300 and a
    // box 100 high, at y 220, mostly above the avatar's top.
    const int boxLeft = truncToInt(left + 1.2 * aw);
    const int boxTop = std::max(0, truncToInt(top - 0.8 * boxHeight));
    const platform::Rect box{boxLeft, boxTop, truncToInt(double(boxLeft) + boxWidth),
                             truncToInt(double(boxTop) + boxHeight)};
    painter->drawFrame(3, growRect(box.left, box.top, box.right, box.bottom, 20), 20, white(alpha));
    drawTextIn(step.text, box, alpha);
}

void TutorialManager::draw() {
    const TutorialStep* step = running ? running->getCurrentStep() : nullptr;
    if (!step)
        return;
    const unsigned a = unsigned(std::clamp(int(fade.current), 0, 255));
    const int width = canvasWidth();
    const int height = canvasHeight();
    // The cover reaches at most 127 of 255, so the screen shows through. It comes first because
    // the rest is drawn over it.
    if (step->grey)
        painter->stretchPart(black, platform::Rect{0, 0, width, height}, white(a / 2));
    // While the timer runs down only the cover remains; text, arrow and avatar are hidden.
    if (step->timer > 0.0 && step->pending)
        return;

    const platform::Rect grown = growRect(textBox.left, textBox.top, textBox.right, textBox.bottom, 20);
    switch (step->clickType) {
    case tutorialClick::kText: {
        // The box spans 70 by 60 percent of the canvas around textPos: at 0.5, 0.5 on 1000 by 500
        // it runs from 150, 100 to 850, 400.
        const double x0 = width * double(step->textPos.x) - 0.35 * width;
        const double y0 = height * double(step->textPos.y) - 0.3 * height;
        const platform::Rect box{truncToInt(x0), truncToInt(y0), truncToInt(x0 + 0.7 * width),
                                 truncToInt(y0 + 0.6 * height)};
        painter->drawFrame(2, growRect(box.left, box.top, box.right, box.bottom, 50), 50, kOpaqueWhite);
        drawTextIn(step->text, box, a);
        break;
    }
    case tutorialClick::kButton:
        // Drawn again over the grey cover so that the target stands out from the rest of the
        // screen.
        painter->drawElement(step->findTarget());
        drawArrow(*step, a);
        painter->drawFrame(2, grown, 20, kOpaqueWhite);
        drawTextIn(step->text, textBox, a);
        break;
    case tutorialClick::kRect:
        drawArrow(*step, a);
        painter->drawFrame(3, grown, 20, kOpaqueWhite);
        drawTextIn(step->text, textBox, a);
        break;
    case tutorialClick::kDialog:
        if (step->savedType == tutorialClick::kButton)
            painter->drawElement(step->findTarget());
        drawArrow(*step, a);
        drawAvatarBox(*step, a);
        break;
    default:
        break;
    }
}

// ---- the hub's link -------------------------------------------------------------------------------

void linkTutorialManager(EngineLinks& links) {
    links.tutorialManager = [] {
        // The pointer carries its own deleter, so its holder deletes the overlay through the code
        // here.
        return ServicePtr<TutorialManager>(new TutorialManager(), [](TutorialManager* t) { delete t; });
    };
}
