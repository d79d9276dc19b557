// Particles on the manual clock: the keys of the particle file and their defaults, the run-time
// and particle-count stops, the alpha curve, motion, follow-up events where a particle dies, the
// load order rules, the chain and emitter guards, stopping, pausing and drawing.
#include "GfxTestSupport.h"

#include "core/FrameTimer.h"
#include "gfx/Partikel.h"
#include "gfx/Poly.h"
#include "gfx/Sprite.h"
#include "platform/backend/headless/HeadlessGpu.h"

namespace {

using namespace gfxtest;
using platform::Vec2;

/// A particle file: the given root children after the head.
std::string partikelFile(const std::string& children) {
    // The children keep the order they are given in, and that order counts: an event finds its
    // particle template only if the template stands before it or was held from an earlier load.
    return "<>\r\n \t</>\r\n<PARTIKEL>\r\n" + children + "</PARTIKEL>\r\n";
}

/// A template with an image from the test sheet.
const std::string kFunke = "<funke><Textur><Name> \"funke\" </Name><Suchpfad> \"Game\" </Suchpfad>"
                           "<PrtFile> \"test.prt\" </PrtFile></Textur></funke>\r\n";
/// A template without an image.
const std::string kPunkt = "<punkt></punkt>\r\n";

// An event that uses the image-less "punkt" template and a spawn area of one point at offset 0, 0,
// so its particles appear exactly at the manager's origin. The keys text goes in as it is; a test
// sets there just what it wants to differ from the defaults.
std::string event(const std::string& name, const std::string& keys) {
    return "<" + name + "> <Partikel> \"punkt\" </Partikel> <Spawn> <a> \"0\" \"0\" </a> </Spawn> " + keys +
           " </" + name + ">\r\n";
}

std::string events(const std::string& body) {
    return "<Events>\r\n" + body + "</Events>\r\n";
}

// Fixture that gives each test a particle file in the work folder, a started device and a clock
// that moves only when told to. A test calls start() first, then builds its managers, then drives
// them through frame().
class PartikelTest : public GfxTest {
protected:
    // The order matters: the file must lie in the work folder before a manager loads from it, and
    // the device must be up before the first tick. The tick of zero seconds takes the time spent
    // so far out of the first real frame.
    void start(const std::string& file) {
        testsupport::writeFile(work.file("Game/Partikel.cfg"), file);
        d3d = startDevice();
        step(0.0); // the frame timer now measures from here
    }
    /// One frame of dt seconds on the manual clock.
    void step(double dt) {
        // The cast cuts off fractions, so half a microsecond is added to round to the nearest one:
        // a product such as 599999.9999 still gives 600000. This holds for steps of zero or more.
        // The clock has to move before the tick, or the step would only show in the next frame.
        platform::manualClock().advanceMicros(std::int64_t(dt * 1e6 + 0.5));
        Engine::getInstance()->getFrameTimer()->tick();
    }
    // Time passes first and the manager updates after it, so an update works with the dt given
    // here.
    void frame(PartikelManager& m, double dt) {
        step(dt);
        m.update();
    }
    // Null until the device is started; only the drawing test needs it afterwards.
    D3D* d3d = nullptr;
};

TEST_F(PartikelTest, EventKeysOverrideTheirDefaultsAndWholeNumberKeysDropFractions) {
    start(partikelFile(kPunkt +
                       events(event("Alles", "<Speed> <min> \"-1.5\" \"-2\" </min> <max> \"3\" \"4.25\" "
                                             "</max> </Speed> <Lifetime> \"0.5\" \"1.5\" </Lifetime> "
                                             "<MaxAlpha> \"200\" </MaxAlpha> <SpawnTime> \"0.25\" "
                                             "</SpawnTime> <MaxPartikel> \"7\" </MaxPartikel> <RunTime> "
                                             "\"2.5\" </RunTime> <Gravitation> \"3.7\" \"100\" "
                                             "</Gravitation> <Scale> \"0.5\" \"0.5\" </Scale>") +
                              "<Nichts> <Partikel> \"punkt\" </Partikel> <Spawn> <a> \"1.9\" \"-2\" </a> "
                              "<b> \"8\" \"0\" </b> <c> \"8\" \"6\" </c> </Spawn> </Nichts>\r\n")));
    // Origin (100, 50) with a different scale for each axis, so that swapped axes or a missing
    // scale would show in the corners checked at the end.
    PartikelManager m(100.f, 50.f, 2.f, 1.f);
    m.load("Alles");
    m.load("Nichts");
    const PartikelEmitter* all = m.getVorlage("Alles");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->partikelName, "punkt");
    // The same pointer, not just an equal template: the emitter refers to the one the manager
    // holds.
    EXPECT_EQ(all->templatePartikel, m.findPartikel("punkt"));
    EXPECT_EQ((std::vector<float>{all->speedMinX, all->speedMinY, all->speedMaxX, all->speedMaxY}),
              (std::vector<float>{-1.5f, -2.f, 3.f, 4.25f}));
    EXPECT_EQ(all->lifetimeMin, 0.5f);
    EXPECT_EQ(all->lifetimeMax, 1.5f);
    EXPECT_EQ(all->MaxAlpha, 200.f);
    EXPECT_EQ(all->SpawnTime, 0.25f);
    EXPECT_EQ(all->MaxPartikel, 7);
    EXPECT_EQ(all->RunTime, 2.5);
    EXPECT_EQ(all->runTimeLeft, 2.5);
    // Gravitation is a whole-number key: "3.7" becomes 3, while the speeds above keep their
    // fractions.
    EXPECT_EQ(all->gravX, 3.f);
    EXPECT_EQ(all->gravY, 100.f);
    // Scale drops its fraction too, so "0.5" becomes 0 and not 1, which is the value when the key
    // is absent.
    EXPECT_EQ(all->scaleX, 0.f);
    EXPECT_EQ(all->scaleY, 0.f);
    EXPECT_FALSE(all->running);

    const PartikelEmitter* plain = m.getVorlage("Nichts");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->SpawnTime, 0.f);
    // With -1 no count stops the emitter; the events of the run-time test leave the key out and go
    // on spawning in each update.
    EXPECT_EQ(plain->MaxPartikel, -1);
    EXPECT_EQ(plain->RunTime, 0.0);
    EXPECT_EQ(plain->MaxAlpha, 255.f);
    EXPECT_EQ(plain->scaleX, 1.f);
    EXPECT_EQ(plain->gravY, 0.f);
    EXPECT_TRUE(plain->OnPartikelDie.empty());
    // Corners: origin + whole-number offset x scale.
    ASSERT_NE(plain->getSpawnArea(), nullptr);
    EXPECT_EQ(plain->getSpawnArea()->getPoints(), (std::vector<Vec2>{{102, 48}, {116, 50}, {116, 56}}));
}

// Ten updates per case. What is left of the run time is followed through the update in which the
// emitter stops.
TEST_F(PartikelTest, RunTimeCountsDownAndStopsOnlyBelowZero) {
    struct Case {
        const char* name;
        const char* event;
        double dt;
        int stopsInUpdate; // 0: still running after ten updates
    };
    // At 0.5 s the rest goes 1.5, 1, 0.5, 0; having landed on 0 it behaves like a run time of 0
    // and no longer counts. At 0.6 s it goes 1.4, 0.8, 0.2, -0.4 and misses 0, so the fourth
    // update stops the emitter.
    const Case cases[] = {
        {"2 s at 0.5 s reaches exactly 0 and runs on", "Zwei", 0.5, 0},
        {"2 s at 0.6 s goes below 0 in the fourth update", "Zwei", 0.6, 4},
        {"0 never counts", "Null", 0.5, 0},
        {"negative stops in the first update", "Negativ", 0.5, 1},
    };
    // Longer than the 6 s that the longest case lasts, so no particle dies and the number of
    // particles equals the number of spawns.
    const std::string life = "<Lifetime> \"100\" \"100\" </Lifetime> ";
    start(partikelFile(kPunkt + events(event("Zwei", life + "<RunTime> \"2\" </RunTime>") +
                                       event("Null", life + "<RunTime> \"0\" </RunTime>") +
                                       event("Negativ", life + "<RunTime> \"-1\" </RunTime>"))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartikelManager m(0, 0, 1, 1);
        m.load(c.event);
        m.startEvent(c.event);
        int stoppedIn = 0;
        for (int update = 1; update <= 10; ++update) {
            frame(m, c.dt);
            // A stopped emitter stays in the list while it has living particles, which makes the
            // index below valid for all ten updates.
            ASSERT_EQ(m.getRunning().size(), 1u);
            const PartikelEmitter& e = *m.getRunning()[0];
            // Only the first stop is noted; in later updates the emitter is still stopped and
            // would overwrite the number.
            if (!e.running && stoppedIn == 0) {
                stoppedIn = update;
                // The spawn check of the stopping update still ran.
                EXPECT_EQ(e.getParticles().size(), std::size_t(update));
                // Stopping sets the counter back to the full run time, ready for another start.
                EXPECT_EQ(e.runTimeLeft, e.RunTime);
            }
        }
        EXPECT_EQ(stoppedIn, c.stopsInUpdate);
    }
}

// The third spawn stops the emitter within the same update. That particles die later and the count
// falls below three does not start it again.
TEST_F(PartikelTest, MaxPartikelStopsForGoodAndTheEmitterGoesWithItsLastParticle) {
    start(partikelFile(kPunkt + events(event("E", "<Lifetime> \"1\" \"1\" </Lifetime> <MaxPartikel> \"3\" "
                                                  "</MaxPartikel>"))));
    PartikelManager m(0, 0, 1, 1);
    m.load("E");
    m.startEvent("E");
    std::vector<std::pair<bool, std::size_t>> seen; // running, particles after each update
    for (int update = 1; update <= 8; ++update) {
        frame(m, 0.25);
        // After the last particle has died the list is empty and there is no emitter left to ask;
        // the pair recorded then stands for "gone".
        if (m.getRunning().empty())
            seen.emplace_back(false, 0);
        else
            seen.emplace_back(m.getRunning()[0]->running, m.getRunning()[0]->getParticles().size());
    }
    // Spawned in updates 1 to 3; each dies in the first update after its age passes 1 s.
    const std::vector<std::pair<bool, std::size_t>> expected = {
        {true, 1}, {true, 2}, {false, 3}, {false, 3}, {false, 3}, {false, 2}, {false, 1}, {false, 0}};
    EXPECT_EQ(seen, expected);
    // The last pair would look the same for a stopped emitter that is empty but still listed, so
    // its removal is checked separately.
    EXPECT_TRUE(m.getRunning().empty());
}

// With 200 as the maximum and 2 s of life, the fade-in lasts 1 s and adds 200 x 0.25 = 50 per
// step; the fade-out lasts 0.5 s and takes 200 x 0.25 / 0.5 = 100 per step. The step that reaches
// 1 s adds nothing more, so the peak here is 150 and not 200. At 2 s the value stays at 50, where
// another full step would lead below zero.
TEST_F(PartikelTest, AlphaFadesInOverTheFirstHalfHoldsAndFadesOutOverTheLastQuarter) {
    start(partikelFile(kPunkt + events(event("E", "<Lifetime> \"2\" \"2\" </Lifetime> <MaxAlpha> \"200\" "
                                                  "</MaxAlpha> <MaxPartikel> \"1\" </MaxPartikel>"))));
    PartikelManager m(0, 0, 1, 1);
    m.load("E");
    m.startEvent("E");
    // The spawning update does not age the new particle, so recording begins with the next one.
    frame(m, 0.25); // spawned at age 0
    std::vector<float> alphas;
    for (int i = 0; i < 9; ++i) {
        frame(m, 0.25);
        // Once the particle has died its stopped emitter is removed as well.
        alphas.push_back(m.getRunning().empty() ? -1.f : m.getRunning()[0]->getParticles().at(0)->alpha);
    }
    // Ages 0.25 .. 2.0: +50 per step while below 1 s, held until 1.5 s, -100 per step after; at
    // exactly 2 s it is still alive and dies in the next update.
    EXPECT_EQ(alphas, (std::vector<float>{50, 100, 150, 150, 150, 150, 50, 50, -1}));
}

// Equal minimum and maximum speeds leave nothing to chance, so exact positions can be expected.
TEST_F(PartikelTest, ParticlesMoveWithTheirSpeedAndFallWithGravitation) {
    start(partikelFile(kPunkt + events(event("E", "<Lifetime> \"10\" \"10\" </Lifetime> <Speed> <min> \"10\" "
                                                  "\"0\" </min> <max> \"10\" \"0\" </max> </Speed> "
                                                  "<Gravitation> \"0\" \"100\" </Gravitation> <MaxPartikel> "
                                                  "\"1\" </MaxPartikel>"))));
    PartikelManager m(20, 30, 1, 1);
    m.load("E");
    m.startEvent("E");
    frame(m, 0.5);
    // The reference is held across the following frames. That works because the particle lives for
    // 10 s and the limit of one keeps others from joining it.
    const Partikel& p = *m.getRunning()[0]->getParticles()[0];
    EXPECT_EQ((Vec2{p.posX, p.posY}), (Vec2{20, 30}));
    frame(m, 0.5);
    // The particle moves with its old speed before gravitation changes that speed: y is still 30
    // although velY is already 50. The next frame then moves it by 50 x 0.5 = 25 to 55.
    EXPECT_EQ((Vec2{p.posX, p.posY}), (Vec2{25, 30}));
    EXPECT_EQ(p.velY, 50.f);
    frame(m, 0.5);
    EXPECT_EQ((Vec2{p.posX, p.posY}), (Vec2{30, 55}));
    EXPECT_EQ(p.velY, 100.f);
}

TEST_F(PartikelTest, ADyingParticleStartsTheFollowUpEventOnePixelToItsRight) {
    start(partikelFile(kPunkt +
                       events(event("Funke", "<Lifetime> \"0.5\" \"0.5\" </Lifetime> <MaxPartikel> "
                                             "\"1\" </MaxPartikel> <OnPartikelDie> \"Rauch\" "
                                             "</OnPartikelDie>") +
                              "<Rauch> <Partikel> \"punkt\" </Partikel> <Lifetime> \"5\" \"5\" </Lifetime> "
                              "<MaxPartikel> \"1\" </MaxPartikel> </Rauch>\r\n")));
    PartikelManager m(110, 70, 1, 1);
    m.load("Funke");
    // Only "Funke" was asked for; loading it also loads the event its OnPartikelDie names. That
    // one has no Spawn key, so it has no area until a dying particle supplies one.
    ASSERT_NE(m.getVorlage("Rauch"), nullptr);
    EXPECT_EQ(m.getVorlage("Rauch")->getSpawnArea(), nullptr);
    m.startEvent("Funke");
    frame(m, 0.25); // spawned at (110, 70)
    frame(m, 0.25);
    frame(m, 0.25);
    // The age is now exactly 0.5, and a particle dies only when its age is above its lifetime.
    EXPECT_EQ(m.getRunning().size(), 1u);
    frame(m, 0.25); // age 0.75 > 0.5: dies; "Rauch" starts and spawns in this same pass
    ASSERT_EQ(m.getRunning().size(), 1u) << "the spark's emitter is gone, the smoke runs";
    const PartikelEmitter& smoke = *m.getRunning()[0];
    EXPECT_EQ(smoke.eventName, "Rauch");
    ASSERT_EQ(smoke.getParticles().size(), 1u);
    EXPECT_EQ((Vec2{smoke.getParticles()[0]->posX, smoke.getParticles()[0]->posY}), (Vec2{111, 70}));
    // The template keeps that spawn area for later starts.
    ASSERT_NE(m.getVorlage("Rauch")->getSpawnArea(), nullptr);
    EXPECT_EQ(m.getVorlage("Rauch")->getSpawnArea()->getPoints(), (std::vector<Vec2>{{111, 70}}));
    // Starting an event runs a copy of the template, and isRunning compares by identity, so the
    // template itself does not count as running.
    EXPECT_FALSE(m.isRunning(m.getVorlage("Rauch")));
    EXPECT_TRUE(m.isRunning(&smoke));
}

TEST_F(PartikelTest, LoadFollowsTheFileOrder) {
    // The events stand before the templates here, the reverse of the other tests, to show what a
    // single pass through the file leaves unresolved.
    const std::string file =
        partikelFile(events(event("Frueh", "<Lifetime> \"1\" \"1\" </Lifetime>") + "<Leer> </Leer>\r\n" +
                            "<OhneSpawn> <Partikel> \"punkt\" </Partikel> <Lifetime> \"1\" \"1\" </Lifetime> "
                            "</OhneSpawn>\r\n") +
                     kPunkt + "<spaeter></spaeter>\r\n");
    start(file);
    const std::string gameLog = "Game_Log.txt";

    PartikelManager m(0, 0, 1, 1);
    m.load("Frueh");
    // Its template comes further down the file: not held yet when the event was built.
    ASSERT_EQ(m.getVorlagen().size(), 1u);
    // The template is looked up once, while the event is built, and is not filled in when "punkt"
    // is read later in the same load.
    EXPECT_EQ(m.getVorlagen()[0]->templatePartikel, nullptr);
    EXPECT_NE(m.findPartikel("punkt"), nullptr);
    EXPECT_NE(m.findPartikel("spaeter"), nullptr);
    m.load("Frueh"); // the second template finds it, but startEvent uses the first
    // Loading an event again adds a second copy of it, whereas templates already held are not
    // added twice and remain two.
    ASSERT_EQ(m.getVorlagen().size(), 2u);
    EXPECT_EQ(m.getVorlagen()[1]->templatePartikel, m.findPartikel("punkt"));
    EXPECT_EQ(m.getPartikelVorlagen().size(), 2u);
    m.startEvent("Frueh");
    // "punkt" is held by now, so this event has its template and lacks only the spawn area. Either
    // gap alone keeps an emitter from spawning.
    m.load("OhneSpawn");
    m.startEvent("OhneSpawn");
    for (int i = 0; i < 3; ++i)
        frame(m, 0.25);
    // Neither emitter has been stopped, so both stay listed even without particles.
    ASSERT_EQ(m.getRunning().size(), 2u);
    EXPECT_TRUE(m.getRunning()[0]->getParticles().empty());
    EXPECT_TRUE(m.getRunning()[1]->getParticles().empty());

    // An unknown event adds and logs nothing; an event without "Partikel" logs and ends the load.
    const std::string before = log(gameLog.c_str());
    PartikelManager fresh(0, 0, 1, 1);
    fresh.load("Unbekannt");
    // An unknown event does not end the walk through the file: both templates are read all the
    // same. "Leer" below ends it at the faulty event, before the templates are reached.
    EXPECT_EQ(fresh.getPartikelVorlagen().size(), 2u);
    EXPECT_TRUE(fresh.getVorlagen().empty());
    fresh.startEvent("Unbekannt");
    EXPECT_TRUE(fresh.getRunning().empty());
    PartikelManager third(0, 0, 1, 1);
    third.load("Leer");
    EXPECT_TRUE(third.getVorlagen().empty());
    EXPECT_TRUE(third.getPartikelVorlagen().empty()) << "the templates after the events are not visited";
    // The log keeps growing over the whole test, so the earlier part is cut off; otherwise lines
    // from the first manager could satisfy or spoil the searches.
    const std::string added = log(gameLog.c_str()).substr(before.size());
    EXPECT_NE(added.find("PartikelManager::load   Kein Partikel im Event gefunden!    Leer"),
              std::string::npos);
    EXPECT_EQ(added.find("Unbekannt"), std::string::npos);
    EXPECT_NE(before.find("PartikelManager::load   PArtikel event geladen: Frueh"), std::string::npos);
    EXPECT_NE(before.find("PartikelManager::load   Partikel Vorlage geladen: punkt"), std::string::npos);
}

TEST_F(PartikelTest, ChainsBackToALoadingEventAreCutAndSelfChainsCannotGrowWithoutBound) {
    start(
        partikelFile(kPunkt + events(event("A", "<OnPartikelDie> \"B\" </OnPartikelDie>") +
                                     event("B", "<OnPartikelDie> \"A\" </OnPartikelDie>") +
                                     event("Selbst", "<OnPartikelDie> \"Selbst\" </OnPartikelDie> <Lifetime> "
                                                     "\"0.01\" \"0.01\" </Lifetime>"))));
    PartikelManager m(0, 0, 1, 1);
    m.load("A");
    ASSERT_EQ(m.getVorlagen().size(), 2u);
    // An event is added only after its follow-up has been loaded, so "B" comes first. When "B"
    // asks for "A", that one is still being loaded, and the chain is cut there instead of
    // recursing for ever.
    EXPECT_EQ(m.getVorlagen()[0]->eventName, "B");
    EXPECT_EQ(m.getVorlagen()[1]->eventName, "A");
    EXPECT_NE(log("Game_Log.txt").find("abgebrochen"), std::string::npos);

    // Each step of 0.05 s outlasts the lifetime of 0.01 s, so each particle is dead one update
    // after its spawn and asks for one more emitter, which spawns in turn. Without a limit the
    // number would about double from frame to frame.
    m.load("Selbst");
    m.startEvent("Selbst");
    std::size_t most = 0;
    for (int i = 0; i < 40; ++i) {
        frame(m, 0.05);
        most = std::max(most, m.getRunning().size());
    }
    // Equality shows both that the limit is reached and that it is not passed.
    EXPECT_EQ(most, PartikelManager::kMaxRunningEmitters);
}

// The first particle comes in the first update and the next would be due 10 s later, longer than
// this test runs, so each emitter has exactly one particle whose age can be followed.
TEST_F(PartikelTest, StopEventStopsEveryCopyAndPauseFreezesEverything) {
    start(partikelFile(
        kPunkt + events(event("E", "<Lifetime> \"1\" \"1\" </Lifetime> <SpawnTime> \"10\" </SpawnTime>") +
                        event("F", "<Lifetime> \"1\" \"1\" </Lifetime> <SpawnTime> \"10\" </SpawnTime>"))));
    PartikelManager m(0, 0, 1, 1);
    m.load("E");
    m.load("F");
    m.startEvent("E");
    m.startEvent("E");
    m.startEvent("F");
    frame(m, 0.25); // spawned at age 0
    frame(m, 0.25);
    // The manual clock goes on for 1.25 s while the timer is paused, and none of that time may
    // reach the particles, neither now nor after the pause.
    Engine::getInstance()->getFrameTimer()->setPaused(true);
    for (int i = 0; i < 5; ++i)
        frame(m, 0.25);
    for (const auto& e : m.getRunning()) {
        ASSERT_EQ(e->getParticles().size(), 1u);
        EXPECT_EQ(e->getParticles()[0]->age, 0.25f);
    }
    Engine::getInstance()->getFrameTimer()->setPaused(false);
    m.stopEvent("E");
    // A name that matches no running emitter changes nothing; "F" is still running below.
    m.stopEvent("nicht da");
    EXPECT_FALSE(m.getRunning()[0]->running);
    EXPECT_FALSE(m.getRunning()[1]->running);
    EXPECT_TRUE(m.getRunning()[2]->running);
    // The ages go from 0.25 to 1.5 and pass the lifetime of 1 s. The stopped "E" copies are
    // removed with their particles, while "F" stays listed because it was not stopped.
    for (int i = 0; i < 5; ++i)
        frame(m, 0.25);
    ASSERT_EQ(m.getRunning().size(), 1u);
    EXPECT_EQ(m.getRunning()[0]->eventName, "F");
    m.stop();
    EXPECT_FALSE(m.getRunning()[0]->running);
}

TEST_F(PartikelTest, ParticlesAreDrawnCentredWithTheirAlpha) {
    // A sheet of plain white leaves the particle's alpha as the only thing that shapes the drawn
    // colour.
    writePng(work.file("Game/Partikel/sheet.png"), 32, 32, [](int, int) { return 0xFFFFFFFFu; });
    testsupport::writeFile(
        work.file("Game/test.prt"),
        "<>\r\n \t</>\r\n<PRT><TEXTUR><SEARCHPATH> \"Game\" </SEARCHPATH><TEXTURNAME> "
        "\"Partikel\\sheet.png\" </TEXTURNAME><TEX_PART><NAME_ID> \"funke\" </NAME_ID><PART_RECT> \"4\" "
        "\"4\" "
        "\"15\" \"12\" </PART_RECT><CUT_OUT> \"0\" </CUT_OUT></TEX_PART></TEXTUR></PRT>\r\n");
    start(
        partikelFile(kFunke +
                     "<kaputt><Textur><Name> \"fehlt\" </Name><Suchpfad> \"Game\" </Suchpfad>"
                     "<PrtFile> \"test.prt\" </PrtFile></Textur></kaputt>\r\n" +
                     events("<E> <Partikel> \"funke\" </Partikel> <Spawn> <a> \"0\" \"0\" </a> </Spawn> "
                            "<Lifetime> \"4\" \"4\" </Lifetime> <MaxAlpha> \"200\" </MaxAlpha> <MaxPartikel> "
                            "\"1\" </MaxPartikel> </E>\r\n")));
    PartikelManager m(300, 200, 1, 1);
    m.load("E");
    const Partikel* spark = m.findPartikel("funke");
    ASSERT_NE(spark, nullptr);
    // The part's sheet lies in the folder the event names ("Game"): only then does the part
    // match the request.
    ASSERT_NE(spark->texture, nullptr) << log("Textures_Log.txt");
    EXPECT_EQ((Vec2{spark->rotCenterX, spark->rotCenterY}), (Vec2{5, 4})); // 11 x 8, halves truncated
    // An image name missing from the part file does not reject the template: it is kept without a
    // texture and with its centre at 0, 0.
    const Partikel* broken = m.findPartikel("kaputt");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->texture, nullptr);
    EXPECT_EQ((Vec2{broken->rotCenterX, broken->rotCenterY}), (Vec2{0, 0}));

    m.startEvent("E");
    frame(m, 0.5);
    // The fade-in takes half of the 4 s, so 0.5 s gives 200 x 0.5 / 2 = 50, which is the 0x32 in
    // the draw colour below.
    frame(m, 0.5); // age 0.5: alpha 50
    ASSERT_TRUE(drawDeviceFrame(d3d, [&] { m.draw(); }));
    const auto& gpu = platform::gpu::headlessGpu();
    ASSERT_EQ(gpu.lastFrameDraws.size(), 1u);
    EXPECT_EQ(gpu.lastFrameDraws[0].color, 0x32FFFFFFu);
    EXPECT_EQ(gpu.lastFrameDraws[0].source, (platform::Rect{4, 4, 15, 12}));
    // The 11 x 8 image lies centred on (300, 200): from (295, 196) to (306, 204).
    EXPECT_EQ(gpu.lastFrame.at(295, 196), gpu.lastFrame.at(305, 203));
    EXPECT_NE(gpu.lastFrame.at(295, 196), 0xFF000000u);
    // This pixel and the next two lie just outside the left, right and upper edges and keep the
    // black of the cleared frame; the right edge 306 is itself already outside.
    EXPECT_EQ(gpu.lastFrame.at(294, 196), 0xFF000000u);
    EXPECT_EQ(gpu.lastFrame.at(306, 203), 0xFF000000u);
    EXPECT_EQ(gpu.lastFrame.at(300, 195), 0xFF000000u);
}

TEST_F(PartikelTest, SampleEventsLoadWithTheirImagesAndRun) {
    const std::string data = DW_DATA_DIR;
    // The real files are copied into the work folder, since the manager loads from there. The test
    // stops at once if one is missing or empty.
    for (const char* name : {"Game/Partikel.cfg", "Game/partikel.prt", "Game/Partikel/partikel.png"}) {
        const std::string bytes = testsupport::readFile(data + "/" + name);
        ASSERT_FALSE(bytes.empty()) << name << ": run make data first";
        testsupport::writeFile(work.file(name), bytes);
    }
    d3d = startDevice();
    step(0.0);
    PartikelManager m(200, 200, 1, 1);
    for (const char* e : {"Upgrade", "UpgradeFunken", "Arbeitsrauch", "Staub"}) {
        m.load(e);
        ASSERT_NE(m.getVorlage(e), nullptr) << e;
        // A null here would mean that the event stands before its template in the sample file, as
        // in the file-order test.
        ASSERT_NE(m.getVorlage(e)->templatePartikel, nullptr) << e;
    }
    // Four loads pass over the same templates, and each of them is held once.
    EXPECT_EQ(m.getPartikelVorlagen().size(), 9u);
    for (const auto& p : m.getPartikelVorlagen())
        EXPECT_NE(p->texture, nullptr) << p->name;
    // The upgrade burst ends and leaves its follow-up smoke behind, which ends too.
    m.startEvent("Upgrade");
    bool sawSmoke = false;
    // At most 400 frames of 0.02 s, which is 8 s: an effect that does not end makes the last check
    // fail instead of hanging the test.
    for (int i = 0; i < 400 && !m.getRunning().empty(); ++i) {
        frame(m, 0.02);
        // The smoke has to be caught while it runs, because its emitter is gone from the list by
        // the end.
        for (const auto& e : m.getRunning())
            sawSmoke = sawSmoke || e->eventName == "UpgradeRauch";
    }
    EXPECT_TRUE(sawSmoke);
    EXPECT_TRUE(m.getRunning().empty());
}

} // namespace
