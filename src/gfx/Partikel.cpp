/*
 * Turns the particle file into templates and runs copies of them. load() fills two lists, particle
 * templates and event templates, and an event template points at its particle template without
 * owning it. Starting an event clones its template into the running list; each update steps those
 * emitters, which clone the particle template for every spawn and report deaths back to the
 * manager by starting a further event. An event therefore has to be loaded before it can be
 * started, and the template lists must outlive the running emitters' use of them.
 */
#include "gfx/Partikel.h"

#include "core/Engine.h"
#include "core/FindByName.h"
#include "core/FrameTimer.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "core/SearchPath.h"
#include "gfx/D3D.h"
#include "gfx/GameFiles.h"
#include "gfx/Poly.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kPartikelFile = "Game\\Partikel.cfg";

void log8(const std::string& text) {
    logMethod(8, 2, "PartikelManager::load", text);
}

GobArchive* archive() {
    return resourceArchive();
}

// A missing node and a missing value both end in the fallback, so callers can pass the result of
// getChild without testing it.
float valueF(const Node* n, int i, float fallback) {
    return n ? n->getFloat(i, fallback) : fallback;
}

} // namespace

// ---- Partikel ---------------------------------------------------------------------------------

Partikel::Partikel(std::string n) : name(std::move(n)), hub(existingHub()) {}

std::unique_ptr<Partikel> Partikel::clone() const {
    // The assignment copies the texture pointer as well: all clones share one image, which the
    // manager's texture manager supplied.
    auto p = std::make_unique<Partikel>(name);
    *p = *this;
    p->age = 0.f;
    p->lifetime = 0.f;
    return p;
}

void Partikel::update() {
    const auto dt = float(hubFrameTime(hub));
    const float L = lifetime;
    age += dt;
    // With lifetime 4 and MaxAlpha 200, alpha rises by 100 a second until age 2, holds until 3,
    // then falls by 200 a second to reach 0 at 4. With lifetime 0 neither branch is entered, so
    // nothing is divided by zero.
    if (age < L / 2.f)
        alpha += MaxAlpha / (L / 2.f) * dt;
    if (age > 0.75f * L && age < L)
        alpha -= MaxAlpha * dt / (0.25f * L);
    // A long frame can carry alpha past either end. The inner max keeps the upper bound from
    // dropping below the lower one, which std::clamp does not allow.
    alpha = std::clamp(alpha, 0.f, std::max(0.f, MaxAlpha));
    // The position moves with the speed from before this step's acceleration. At speed 10,
    // acceleration 20 and a step of 0.5 the particle moves 5, and only then does the speed become
    // 20.
    posX += velX * dt;
    posY += velY * dt;
    velX += gravX * dt;
    velY += gravY * dt;
}

void Partikel::draw() const {
    Sprite* sprite = D3D::existingSprite();
    if (!texture || !sprite)
        return;
    const platform::Rect source = texture->getRect();
    const platform::Vec2 scale{scaleX, scaleY};
    const platform::Vec2 centre{rotCenterX, rotCenterY};
    // The halves are whole numbers, 2 for a width of 5, and match the rotation centre that
    // addTemplate computes.
    const platform::Vec2 position{posX - float(texture->getWidth() / 2),
                                  posY - float(texture->getHeight() / 2)};
    // Only the low byte of the truncated alpha counts; the clamp keeps the conversion defined.
    const double a = std::isfinite(alpha) ? std::clamp(double(alpha), -1e9, 1e9) : 0.0;
    // The way through a signed 64-bit integer gives negative values a defined result too; an alpha
    // of 300 becomes 44.
    const auto byte = std::uint32_t(std::int64_t(a)) & 0xFFu;
    sprite->draw(texture, &source, &scale, &centre, angle, &position, (byte << 24) | 0x00FFFFFFu);
}

// ---- PartikelEmitter --------------------------------------------------------------------------

PartikelEmitter::PartikelEmitter() : hub(existingHub()) {}

// Defined here and not in the header because destroying the unique_ptr needs the complete Poly
// type, which the header only declares.
PartikelEmitter::~PartikelEmitter() = default;

void PartikelEmitter::setSpawnArea(std::unique_ptr<Poly> area) {
    spawnArea = std::move(area);
}

std::unique_ptr<PartikelEmitter> PartikelEmitter::clone() const {
    auto e = std::make_unique<PartikelEmitter>();
    e->partikelName = partikelName;
    // The polygon is copied, not shared, because update() gives an event template a new area
    // whenever a particle dies into it. Emitters already running must keep theirs.
    if (spawnArea)
        e->spawnArea = std::make_unique<Poly>(*spawnArea);
    e->speedMinX = speedMinX;
    e->speedMinY = speedMinY;
    e->speedMaxX = speedMaxX;
    e->speedMaxY = speedMaxY;
    e->gravX = gravX;
    e->gravY = gravY;
    e->scaleX = scaleX;
    e->scaleY = scaleY;
    e->lifetimeMin = lifetimeMin;
    e->lifetimeMax = lifetimeMax;
    e->MaxAlpha = MaxAlpha;
    e->spawnCountdown = spawnCountdown;
    e->SpawnTime = SpawnTime;
    // Only the copy runs; the event template in the manager's list serves as a pattern and is not
    // stepped.
    e->running = true;
    e->eventName = eventName;
    e->OnPartikelDie = OnPartikelDie;
    e->MaxPartikel = MaxPartikel;
    e->runTimeLeft = runTimeLeft;
    e->RunTime = RunTime;
    e->templatePartikel = templatePartikel;
    e->manager = manager;
    e->hub = hub;
    return e;
}

void PartikelEmitter::update() {
    const double dt = hubFrameTime(hub);
    // The index moves on only when the particle stays, since an erase brings the next one to the
    // same place.
    for (std::size_t i = 0; i < particles.size();) {
        Partikel& p = *particles[i];
        p.update();
        // A particle whose age equals its lifetime exactly lives for one more step.
        if (!(p.age > p.lifetime)) {
            ++i;
            continue;
        }
        if (!OnPartikelDie.empty() && manager)
            if (PartikelEmitter* next = manager->getVorlage(OnPartikelDie)) {
                next->setSpawnArea(std::make_unique<Poly>(1, 1.f, p.posX, p.posY));
                manager->startEmitter(next);
            }
        particles.erase(particles.begin() + std::ptrdiff_t(i));
    }

    // A stopped emitter still gets this far, so its remaining particles age and die normally.
    if (!running)
        return;
    // A countdown of 0 goes negative in the first update with a frame time above 0, so the first
    // particle appears without a wait. While the frame time is 0 nothing is spawned.
    spawnCountdown -= float(dt);
    // Exactly 0 left is neither counted nor a stop, so such an emitter runs on; a negative run
    // time stops it in its first update.
    if (runTimeLeft > 0.0)
        runTimeLeft -= dt;
    // Only the flag changes here: the rest of this update still runs, so a last particle can
    // appear in the same step.
    if (runTimeLeft < 0.0) {
        running = false;
        runTimeLeft = RunTime;
    }
    // At most one particle is spawned per update, and the overshoot is not carried over. With
    // SpawnTime 0.1 and steps of 0.03 the countdown goes 0.07, 0.04, 0.01, -0.02, so a particle
    // comes every fourth step.
    if (spawnCountdown < 0.f) {
        spawnCountdown = SpawnTime;
        spawn();
    }
    // Counts the particles alive now, not those spawned so far. Reaching the limit ends the
    // spawning for good instead of pausing it until one dies; 0 or a negative value means no
    // limit.
    if (MaxPartikel > 0 && particles.size() >= std::size_t(MaxPartikel))
        running = false;
}

void PartikelEmitter::spawn() {
    // Without a template or a spawn area there is nothing to spawn (data left them out).
    if (!templatePartikel || !spawnArea)
        return;
    std::unique_ptr<Partikel> p = templatePartikel->clone();
    const platform::Vec2 at = spawnArea->getRandomPoint(nullptr);
    p->posX = at.x;
    p->posY = at.y;
    // Lifetime and both speed components are drawn independently for each particle. MaxAlpha,
    // acceleration and scale come from the emitter and replace those of the particle template.
    p->lifetime = float(Engine::randomRange(lifetimeMin, lifetimeMax));
    p->velX = float(Engine::randomRange(speedMinX, speedMaxX));
    p->velY = float(Engine::randomRange(speedMinY, speedMaxY));
    p->MaxAlpha = MaxAlpha;
    p->gravX = gravX;
    p->gravY = gravY;
    p->scaleX = scaleX;
    p->scaleY = scaleY;
    particles.push_back(std::move(p));
}

void PartikelEmitter::draw() const {
    for (const auto& p : particles)
        p->draw();
}

// ---- PartikelManager --------------------------------------------------------------------------

PartikelManager::PartikelManager(float ox, float oy, float sx, float sy)
    : hub(existingHub()), originX(ox), originY(oy), scaleX(sx), scaleY(sy),
      textures(std::make_unique<TexturenManager>()) {}

PartikelManager::~PartikelManager() {
    // The templates point into the texture manager; they are only destroyed, never used, after it.
    textures.reset();
    templates.clear();
    events.clear();
    running.clear();
}

void PartikelManager::load(const std::string& eventName) {
    // If A dies into B and B into A, loading holds A and B when A is asked for again, and the
    // recursion ends here.
    if (std::find(loading.begin(), loading.end(), eventName) != loading.end()) {
        log8("OnPartikelDie-Kette f\xFChrt zur\xFC"
             "ck zu " + // führt zurück
             eventName +
             ", abgebrochen!");
        return;
    }
    // Parsed once for all the managers (every building has one) and held through the chain.
    const std::shared_ptr<const Node> root = loadSharedTree(kPartikelFile, archive());
    if (!root)
        return;
    // Every path after this line reaches the pop_back below: the break leaves only the loop. A
    // return in between would leave the name behind and block later loads of this event.
    loading.push_back(eventName);
    for (int i = 0; const Node* child = root->getChild(i); ++i) {
        if (child->getName() != "Events") {
            addTemplate(*child);
            continue;
        }
        const Node* node = child->getChild(0, eventName);
        if (!node)
            continue;
        // makeEvent uses this node without testing it, so an event that lacks it must be turned
        // away here.
        if (!node->getChild(0, "Partikel")) {
            logLine(8, 2, "PartikelManager::load   Kein Partikel im Event gefunden!    " + eventName);
            break;
        }
        // makeEvent may call load() for the death event, which appends to the same list. Events
        // further down the chain therefore stand before the one that names them.
        events.push_back(makeEvent(*node, eventName));
        log8("PArtikel event geladen: " + eventName);
    }
    loading.pop_back();
}

std::unique_ptr<PartikelEmitter> PartikelManager::makeEvent(const Node& node, const std::string& eventName) {
    auto e = std::make_unique<PartikelEmitter>();
    e->manager = this;
    e->eventName = eventName;
    e->partikelName = node.getChild(0, "Partikel")->getText(0, "");
    // Finds only templates added so far, so a particle has to stand before the "Events" node in
    // the file, or come from an earlier load. Otherwise the pointer is null.
    e->templatePartikel = findPartikel(e->partikelName);
    if (const Node* spawn = node.getChild(0, "Spawn")) {
        // Corners are given relative to the owner: with origin 100 and scale 0.5, a corner at 40
        // lands at 120. Speed and acceleration are not scaled.
        std::vector<platform::Vec2> corners;
        for (int i = 0; const Node* c = spawn->getChild(i); ++i)
            corners.push_back(
                {originX + float(c->getInt(0, 0)) * scaleX, originY + float(c->getInt(1, 0)) * scaleY});
        e->setSpawnArea(std::make_unique<Poly>(std::move(corners)));
    }
    if (const Node* speed = node.getChild(0, "Speed")) {
        const Node* lo = speed->getChild(0, "min");
        const Node* hi = speed->getChild(0, "max");
        e->speedMinX = valueF(lo, 0, e->speedMinX);
        e->speedMinY = valueF(lo, 1, e->speedMinY);
        e->speedMaxX = valueF(hi, 0, e->speedMaxX);
        e->speedMaxY = valueF(hi, 1, e->speedMaxY);
    }
    if (const Node* n = node.getChild(0, "Lifetime")) {
        e->lifetimeMin = n->getFloat(0, e->lifetimeMin);
        e->lifetimeMax = n->getFloat(1, e->lifetimeMax);
    }
    if (const Node* n = node.getChild(0, "MaxAlpha"))
        e->MaxAlpha = n->getFloat(0, e->MaxAlpha);
    if (const Node* n = node.getChild(0, "SpawnTime"))
        e->SpawnTime = n->getFloat(0, e->SpawnTime);
    if (const Node* n = node.getChild(0, "MaxPartikel"))
        e->MaxPartikel = n->getInt(0, e->MaxPartikel);
    if (const Node* n = node.getChild(0, "RunTime")) {
        e->RunTime = n->getDouble(0, e->RunTime);
        e->runTimeLeft = e->RunTime;
    }
    if (const Node* n = node.getChild(0, "Gravitation")) {
        // Acceleration and scale are read as whole numbers, unlike the speeds.
        e->gravX = float(n->getInt(0, 0));
        e->gravY = float(n->getInt(1, 0));
    }
    if (const Node* n = node.getChild(0, "Scale")) {
        e->scaleX = float(n->getInt(0, 1));
        e->scaleY = float(n->getInt(1, 1));
    }
    if (const Node* n = node.getChild(0, "OnPartikelDie")) {
        e->OnPartikelDie = n->getText(0, "");
        // This event's name is still in loading at this point, which is how a chain leading back
        // to it is recognised.
        if (!e->OnPartikelDie.empty())
            load(e->OnPartikelDie);
    }
    return e;
}

void PartikelManager::addTemplate(const Node& node) {
    const std::string name = node.getName();
    // The first template of a name is kept. Each load passes over the same children again, and
    // leaving here avoids another texture request and keeps the pointers held by emitters
    // unchanged.
    if (findPartikel(name))
        return;
    auto p = std::make_unique<Partikel>(name);
    if (const Node* tex = node.getChild(0, "Textur")) {
        const Node* nameNode = tex->getChild(0, "Name");
        const Node* pathNode = tex->getChild(0, "Suchpfad");
        const Node* fileNode = tex->getChild(0, "PrtFile");
        const std::string partName = nameNode ? nameNode->getText(0, "") : "";
        const std::string prtFile = fileNode ? fileNode->getText(0, "") : "";
        const SearchPath paths(pathNode ? pathNode->getText(0, "") : "");
        // The request is given the addresses of these locals, so they are named variables that
        // live until getTextur has returned.
        const TexturRequest request(&prtFile, &paths, &partName, archive());
        p->texture = textures->getTextur(&request, true);
        // Without an image the template is still added; its particles then live and die normally,
        // but draw() skips them.
        if (p->texture) {
            p->rotCenterX = float(p->texture->getWidth() / 2);
            p->rotCenterY = float(p->texture->getHeight() / 2);
        }
    }
    templates.push_back(std::move(p));
    log8("Partikel Vorlage geladen: " + name);
}

PartikelEmitter* PartikelManager::getVorlage(const std::string& eventName) const {
    return findFirstBy(events, &PartikelEmitter::eventName, eventName);
}

Partikel* PartikelManager::findPartikel(const std::string& name) const {
    return findFirstBy(templates, &Partikel::name, name);
}

void PartikelManager::startEvent(const std::string& eventName) {
    startEmitter(getVorlage(eventName));
}

void PartikelManager::startEmitter(const PartikelEmitter* vorlage) {
    if (!vorlage)
        return;
    // Stopped emitters whose particles are still alive count as well. The refusal is logged once
    // per manager, since a self-chaining event could otherwise write a line for every death.
    if (running.size() >= kMaxRunningEmitters) {
        if (!capLogged)
            logLine(8, 2,
                    "PartikelManager::startEmitter   Zu viele laufende Emitter, " + vorlage->eventName +
                        " nicht gestartet!");
        capLogged = true;
        return;
    }
    running.push_back(vorlage->clone());
}

// The emitters stay in the list, because their particles need further updates; update() removes
// them once they are empty.
void PartikelManager::stopEvent(const std::string& eventName) {
    for (const auto& e : running)
        if (e->eventName == eventName)
            e->running = false;
}

void PartikelManager::stop() {
    for (const auto& e : running)
        e->running = false;
}

// Compares addresses only and does not follow the pointer, so it may be asked about an emitter
// that update() has already removed.
bool PartikelManager::isRunning(const PartikelEmitter* emitter) const {
    for (const auto& e : running)
        if (e.get() == emitter)
            return true;
    return false;
}

void PartikelManager::update() {
    // Emitters started by dying particles are appended and stepped in this same pass.
    for (std::size_t i = 0; i < running.size();) {
        // This call can append to running, so the loop works with an index and reads the size anew
        // each time; iterators would be invalidated.
        running[i]->update();
        if (!running[i]->running && running[i]->getParticles().empty())
            running.erase(running.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

void PartikelManager::draw() const {
    for (const auto& e : running)
        e->draw();
}
