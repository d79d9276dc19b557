#pragma once
// Particle effects: small images that appear at random points of a spawn polygon, fly with a
// random speed under a constant acceleration, fade in and out and die after a random lifetime.
//
// An effect is an event, a named recipe under "Events" in "Game\Partikel.cfg"; the file's other
// root children are particle templates (an image from a part list). Every owner that shows effects
// has its own PartikelManager built with the owner's origin and scale: it loads the events it uses
// by name, starts and stops them by name, and is updated and drawn once per frame. A dying
// particle can start another event ("OnPartikelDie") one pixel to the right of where it died.
//
// Safety limits the data cannot get round: an "OnPartikelDie" chain that leads back to an event
// being loaded is cut there (and logged), an event without a spawn area or without a loaded
// particle template spawns nothing, and a manager runs at most kMaxRunningEmitters emitters at
// once (further starts are refused), so a self-chaining event cannot grow without bound.
//
// Times are the hub's scaled frame time (0 while paused). Main thread only.
#include "platform/base/Types.h"

#include <memory>
#include <string>
#include <vector>

class Engine;
class Node;
class Poly;
class PartikelManager;
class Textur;
class TexturenManager;

/// One particle, or a particle template.
class Partikel {
public:
    /// Name set, no image, scale 1, 1, angle 0, alpha 0, MaxAlpha 255, age 0.
    explicit Partikel(std::string name);
    /// A copy of every field except that the age starts at 0 and the lifetime is 0 (set on spawn).
    std::unique_ptr<Partikel> clone() const;

    /// One step: ageing, fading in over the first half of the lifetime and out over the last
    /// quarter, then moving and accelerating.
    void update();
    /// The image centred on the position, tinted white with the alpha.
    void draw() const;

    std::string name;
    Textur* texture = nullptr;
    float posX = 0.f, posY = 0.f;
    float scaleX = 1.f, scaleY = 1.f;
    float rotCenterX = 0.f, rotCenterY = 0.f;
    float gravX = 0.f, gravY = 0.f;
    float velX = 0.f, velY = 0.f;
    float angle = 0.f;
    float alpha = 0.f;
    float MaxAlpha = 255.f;
    float lifetime = 0.f;
    float age = 0.f;
    Engine* hub = nullptr;
};

/// One event: a template as loaded, or a running copy that spawns particles.
class PartikelEmitter {
public:
    PartikelEmitter();
    /// Destroys its particles and its spawn area (not the template particle).
    ~PartikelEmitter();
    PartikelEmitter(const PartikelEmitter&) = delete;
    PartikelEmitter& operator=(const PartikelEmitter&) = delete;

    /// A running copy: no particles, a copy of the spawn area, every other field copied.
    std::unique_ptr<PartikelEmitter> clone() const;
    /// Steps the particles (starting the death event where one dies), then spawns while running.
    void update();
    /// Draws its particles, oldest first.
    void draw() const;

    /// Replaces the spawn area (the emitter takes ownership).
    void setSpawnArea(std::unique_ptr<Poly> area);
    Poly* getSpawnArea() const { return spawnArea.get(); }
    const std::vector<std::unique_ptr<Partikel>>& getParticles() const { return particles; }

    std::string partikelName;
    float speedMinX = 0.f, speedMinY = 0.f, speedMaxX = 0.f, speedMaxY = 0.f;
    float gravX = 0.f, gravY = 0.f;
    float scaleX = 1.f, scaleY = 1.f;
    float lifetimeMin = 0.f, lifetimeMax = 0.f;
    float MaxAlpha = 255.f;
    float spawnCountdown = 0.f;
    float SpawnTime = 0.f;
    bool running = false;
    std::string eventName;
    std::string OnPartikelDie;
    int MaxPartikel = -1;
    double runTimeLeft = 0.0;
    double RunTime = 0.0;
    /// One of the manager's particle templates (not owned); null: the emitter spawns nothing.
    Partikel* templatePartikel = nullptr;
    PartikelManager* manager = nullptr;
    Engine* hub = nullptr;

private:
    void spawn();

    std::vector<std::unique_ptr<Partikel>> particles;
    std::unique_ptr<Poly> spawnArea;
};

/// The particle system of one owner.
class PartikelManager {
public:
    /// Running emitters a manager holds at most; starts beyond are refused.
    static constexpr std::size_t kMaxRunningEmitters = 256;

    /// originX, originY: the owner's position; scaleX, scaleY: the scale of the spawn corners.
    PartikelManager(float originX, float originY, float scaleX, float scaleY);
    /// Destroys its texture manager, then the particle templates, event templates and emitters.
    ~PartikelManager();
    PartikelManager(const PartikelManager&) = delete;
    PartikelManager& operator=(const PartikelManager&) = delete;

    /// Reads the particle file and adds the particle templates not held yet and the named event
    /// (with the events its "OnPartikelDie" chain names) as event templates.
    void load(const std::string& eventName);
    /// The first event template of that name, or null. Callers may change it.
    PartikelEmitter* getVorlage(const std::string& eventName) const;
    /// The first particle template of that name, or null.
    Partikel* findPartikel(const std::string& name) const;
    /// Starts a running copy of the first event template of that name (nothing when none).
    void startEvent(const std::string& eventName);
    /// Starts a running copy of the given template (nothing for null).
    void startEmitter(const PartikelEmitter* vorlage);
    /// Every running emitter of that event stops spawning; its particles live on.
    void stopEvent(const std::string& eventName);
    /// Every running emitter stops spawning.
    void stop();
    /// Whether that very object is one of the running emitters.
    bool isRunning(const PartikelEmitter* emitter) const;
    /// Steps every running emitter (also those started during the pass) and removes the stopped
    /// ones that hold no particles.
    void update();
    /// Draws every particle of every running emitter, in start order.
    void draw() const;

    const std::vector<std::unique_ptr<PartikelEmitter>>& getRunning() const { return running; }
    const std::vector<std::unique_ptr<PartikelEmitter>>& getVorlagen() const { return events; }
    const std::vector<std::unique_ptr<Partikel>>& getPartikelVorlagen() const { return templates; }
    TexturenManager* getTexturenManager() const { return textures.get(); }

private:
    std::unique_ptr<PartikelEmitter> makeEvent(const Node& node, const std::string& eventName);
    void addTemplate(const Node& node);

    std::vector<std::unique_ptr<Partikel>> templates;
    std::vector<std::unique_ptr<PartikelEmitter>> events;
    std::vector<std::unique_ptr<PartikelEmitter>> running;
    Engine* hub = nullptr;
    float originX = 0.f, originY = 0.f, scaleX = 1.f, scaleY = 1.f;
    std::unique_ptr<TexturenManager> textures;
    /// The events whose load is in progress (the chain being followed).
    std::vector<std::string> loading;
    bool capLogged = false;
};
