// The story dialog player on the manual clock: fades of the cover, part swaps and hand-overs,
// the proceed hint, texts, a dialog without parts, and the state log.
#include "StoryTestSupport.h"

#include "core/DSound.h"
#include "core/SoundTestSupport.h"
#include "support/RecordingCanvas.h"
#include "ui/Background.h"
#include "ui/Dialog.h"
#include "ui/Part.h"

namespace {

using namespace storytest;

const char* const kGraphic =
    "<GRAFIK><TEXTUR><FILE> \"bild.png\" </FILE></TEXTUR><POSITION> \"10\" \"10\" </POSITION></GRAFIK>";

// Builds the markup of one part. The in and out words are the behaviours it enters and leaves
// with; extra is placed beside the GRAFIK element, not inside it, and a TEXT given there is drawn
// in the dialog's own text rectangle.
std::string part(const std::string& name, const std::string& in, const std::string& out,
                 const std::string& extra = "") {
    return "<" + name + "><IN> \"" + in + "\" </IN><OUT> \"" + out + "\" </OUT>" + kGraphic + extra + "</" +
           name + ">";
}

class DialogTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        picture("bild.png", 64, 64);
        picture("Game/DialogData/black.png", 64, 64);
        testsupport::writeFile(work.file("Sound/klick.wav"), soundtest::wav(std::string(200, '\x80')));
        start(800, 600);
        ASSERT_EQ(Engine::getInstance()->getDSound()->initDSound(), S_OK);
        // Sounds are recorded instead of played, so a test can check which part's sound was asked
        // for, and how often, by comparing pointers.
        storyServices().playSound = [this](Sound* s) { played.push_back(s); };
        // DIALOG_FF is the one key with a text; it supplies the "Weiter" that the proceed hint
        // draws.
        storyServices().getText = [](const std::string& key) -> std::optional<std::string> {
            if (key == "DIALOG_FF")
                return std::string("Weiter");
            return std::nullopt;
        };
    }
    // The node tree is destroyed when this returns, so the dialog has to take everything it needs
    // from it during construction.
    std::unique_ptr<Dialog> make(const std::string& parts, bool withBackground = true) {
        std::unique_ptr<Node> node =
            tree("<Geschichte>" +
                 std::string(withBackground
                                 ? "<BG><Himmel><TEXTUR><FILE> \"bild.png\" </FILE></TEXTUR></Himmel></BG>"
                                 : "") +
                 parts + "</Geschichte>");
        return std::make_unique<Dialog>(node.get());
    }
    /// Frames of dt until the dialog reaches the state or the time runs out; the seconds taken.
    static double runUntil(Dialog& d, int wanted, double limit, double dt = 0.05) {
        // Running out of time is not reported as a failure: the caller has to check the state or
        // the returned seconds. The result is a whole number of frames, so it can exceed the exact
        // fade time by up to one dt.
        double t = 0.0;
        while (d.state != wanted && t < limit) {
            setFrameTime(dt);
            d.update();
            t += dt;
        }
        return t;
    }
    static void run(Dialog& d, double seconds, double dt = 0.05) {
        // The small margin absorbs rounding in the summed time, which could otherwise add a frame:
        // 1.0 s at 0.05 gives 20 updates.
        for (double t = 0; t < seconds - 1e-9; t += dt) {
            setFrameTime(dt);
            d.update();
        }
    }
    // Stands in for the owner's request to go on. It only sets the state and clears the cover; the
    // exchange of parts happens in the next update, so tests call that themselves.
    static void continueDialog(Dialog& d) {
        d.state = dia_swapscreen;
        d.fadeinalpha = 0.0;
    }
    std::string gameLog() const { return log("Game_Log.txt"); }

    std::vector<Sound*> played;
};

TEST_F(DialogTest, ATypicalRunFadesInSwapsPartsOnEachContinueAndFadesOut) {
    auto d = make("<PARTS>" + part("Eins", "FADE", "FADE_OUT", "<TEXT> \"Hallo\" </TEXT>") +
                  part("Zwei", "FADE", "FADE_OUT", "<SOUND> \"Sound\\klick.wav\" </SOUND>") + "</PARTS>");
    EXPECT_EQ(d->getName(), "Geschichte");
    EXPECT_EQ(d->countPendingParts(), 2);
    EXPECT_EQ(d->getTextRect(), (platform::Rect{200, 480, 560, 570}));
    run(*d, 1.0);
    EXPECT_EQ(d->state, notStarted) << "waits for its owner";
    EXPECT_EQ(d->fadeinalpha, 255.0);

    d->state = fade_in;
    // The cover loses 100 alpha per second, so going from 255 to 0 takes 2.55 s; the tolerance is
    // one frame of 0.05 s.
    const double fadeIn = runUntil(*d, dia_running, 5.0);
    EXPECT_NEAR(fadeIn, 2.55, 0.051);
    ASSERT_NE(d->getActivePart(), nullptr);
    EXPECT_EQ(d->getActivePart()->behave, "FADE");
    EXPECT_NE(gameLog().find("Dialog::update   Dialog state: Laststate: fade_in new state: dia_swapscreen"),
              std::string::npos);
    // A part fades at 150 alpha per second, 1.7 s for the full range, so 1.75 s is enough to
    // finish. An empty behave means the part is fully in and waiting.
    run(*d, 1.75);
    EXPECT_EQ(d->getActivePart()->behave, "");

    continueDialog(*d);
    setFrameTime(0.05);
    d->update();
    EXPECT_EQ(d->state, dia_running);
    ASSERT_NE(d->getNextPart(), nullptr);
    EXPECT_EQ(d->getActivePart()->behave, "FADE_OUT");
    EXPECT_EQ(d->getNextPart()->behave, "FADE");
    Part* second = d->getNextPart();
    ASSERT_NE(second->sound, nullptr);
    // The state -1 is not expected to occur, so this is simply a run of 1.8 s, slightly longer
    // than the 1.7 s the outgoing part needs to fade.
    runUntil(*d, -1, 1.8);
    EXPECT_EQ(d->getActivePart(), second) << "the incoming part takes over once the other is gone";
    EXPECT_EQ(d->getNextPart(), nullptr);
    // One entry means the sound was requested once during the exchange and not again on the frames
    // that followed.
    EXPECT_EQ(played, std::vector<Sound*>{second->sound});

    continueDialog(*d);
    setFrameTime(0.05);
    d->update();
    EXPECT_EQ(d->state, fade_Out) << "the last part leaves and the cover comes back in the same frame";
    // The cover returns faster than it left: 255 at 150 alpha per second is 1.7 s.
    const double fadeOut = runUntil(*d, dia_kill, 5.0);
    EXPECT_NEAR(fadeOut, 1.7, 0.051);
    EXPECT_EQ(d->fadeinalpha, 255.0);
}

// A frame of a running dialog on the canvas: its background, each part's graphic turned about its
// centre, the part's text, and the cover over all of it at the fade's alpha.
TEST_F(DialogTest, AFrameDrawsBackgroundPartTextAndCoverOnTheCanvas) {
    auto d = make("<PARTS>" + part("Eins", "INSTANT", "FADE_OUT", "<TEXT> \"Hallo\" </TEXT>") + "</PARTS>");
    testsupport::RecordingCanvas canvas(800, 600);
    d->state = fade_in;
    runUntil(*d, dia_running, 5.0);
    // The fade-in has just cleared the cover, so its alpha is set by hand to make it visible; 128
    // appears as 80 in the cover's colour below.
    d->fadeinalpha = 128.0;
    canvas.lines.clear();
    d->draw();
    std::vector<std::string> kinds;
    for (const std::string& line : canvas.lines)
        kinds.push_back(line.substr(0, line.find(' ')));
    // The order is back to front: background, the part's graphic, its text, then the cover, which
    // must come last to lie over the rest.
    EXPECT_EQ(kinds, (std::vector<std::string>{"inrect", "xsprite", "text", "inrect"}));
    ASSERT_EQ(canvas.lines.size(), 4u);
    // The background is drawn to 1024 by 768, while the cover is drawn to 800 by 600, the size the
    // test started with.
    EXPECT_NE(canvas.lines[0].find("src 0 0 64 64 to 0 0 1024 768 fit 1 1 colour FFFFFFFF"),
              std::string::npos)
        << canvas.lines[0];
    // The centre of rotation is half the 64 by 64 picture, and 10, 10 is the POSITION given in
    // kGraphic.
    EXPECT_NE(
        canvas.lines[1].find("src 0 0 64 64 scale 1.0000 1.0000 centre 32.00 32.00 angle 0.0000 at 10.00 "
                             "10.00 colour FFFFFFFF"),
        std::string::npos)
        << canvas.lines[1];
    EXPECT_EQ(canvas.lines[2], "text Dialog [Hallo] 200 480 560 570 fmt 14 FF000000");
    EXPECT_NE(canvas.lines[3].find("src 0 0 1024 768 to 0 0 800 600 fit 1 1 colour 80FFFFFF"),
              std::string::npos)
        << canvas.lines[3];
}

TEST_F(DialogTest, ContinueDuringTheFadeInTakesTheFirstPartAtOnce) {
    auto d = make("<PARTS>" + part("Eins", "INSTANT", "FADE_OUT") + "</PARTS>");
    d->state = fade_in;
    run(*d, 0.5);
    // After 0.5 s the cover has only fallen to about 205. Continuing here skips the remaining two
    // seconds of the fade instead of waiting for them.
    continueDialog(*d);
    setFrameTime(0.05);
    d->update();
    EXPECT_EQ(d->state, dia_running);
    ASSERT_NE(d->getActivePart(), nullptr);
    EXPECT_EQ(d->getActivePart()->behave, "") << "INSTANT shows in the same update";
    EXPECT_EQ(d->countPendingParts(), 0);
}

// A part leaving by KILL has no fade to wait for, so within one update the second part is fetched
// as the incoming one, becomes the active one and has its sound requested. With FADE_OUT the same
// exchange takes 1.7 s.
TEST_F(DialogTest, AFirstPartThatLeavesByKillHandsOverWithinTheUpdate) {
    auto d = make("<PARTS>" + part("Eins", "INSTANT", "KILL") +
                  part("Zwei", "INSTANT", "FADE_OUT", "<SOUND> \"Sound\\klick.wav\" </SOUND>") + "</PARTS>");
    d->state = fade_in;
    runUntil(*d, dia_running, 5.0);
    Part* first = d->getActivePart();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(played.empty()) << "the first part comes in by the swap, not by a hand-over";
    continueDialog(*d);
    setFrameTime(0.05);
    d->update();
    ASSERT_NE(d->getActivePart(), nullptr);
    EXPECT_NE(d->getActivePart(), first);
    EXPECT_EQ(d->getNextPart(), nullptr);
    EXPECT_EQ(d->getActivePart()->behave, "");
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], d->getActivePart()->sound);
    EXPECT_EQ(d->state, dia_running);
}

TEST_F(DialogTest, TheProceedHintShowsThreeSecondsAfterTheSwapAndOnlyWhileRunning) {
    auto d = make("<PARTS>" + part("Eins", "INSTANT", "FADE_OUT") + "</PARTS>");
    testsupport::RecordingCanvas canvas(800, 600);
    // A visible hint leaves two records, the text and its halo, so the count is either 0 or 2.
    auto hints = [&] {
        canvas.lines.clear();
        drawsOf([&] { d->draw(); });
        return canvas.linesStarting("text Normal").size() + canvas.linesStarting("halo Normal").size();
    };
    d->state = fade_in;
    while (d->state != dia_running) {
        setFrameTime(0.05);
        d->update();
        ASSERT_EQ(hints(), 0u) << "never during the fade-in";
    }
    // The frames are split around the three-second wait: 2.9 s stays below it, and the further
    // 0.15 s brings the total to 3.05 s.
    run(*d, 2.9);
    EXPECT_EQ(hints(), 0u);
    run(*d, 0.15);
    ASSERT_EQ(hints(), 2u);
    // Drawing does not move the pulse, so the alpha read here is still the one the last draw used,
    // and the expected halo can be computed from it.
    const double a = d->proceedalpha;
    const auto halo = canvas.linesStarting("halo Normal");
    char expected[128];
    std::snprintf(expected, sizeof expected, "halo Normal [Weiter] 200 0 600 100 r 4.0 10 3 fmt 5 %02XFFFFFF",
                  int(a * 0.125));
    EXPECT_EQ(halo[0], expected);
    // The pulse runs 2.55 s from one end to the other.
    d->proceedalpha = 255.0;
    // A direction of -1 makes the hint fade. At 100 alpha per second, 2.5 s takes 255 down to 5,
    // and the next 0.1 s reaches the bottom and turns the direction to 1.
    d->Proceedrichtung = -1;
    run(*d, 2.5);
    EXPECT_NEAR(d->proceedalpha, 5.0, 1e-6);
    run(*d, 0.1);
    EXPECT_EQ(d->Proceedrichtung, 1);
    // Only the state changes here, with no update in between, so it is the state alone that stops
    // draw from showing a hint whose wait is already over.
    d->state = fade_Out;
    EXPECT_EQ(hints(), 0u) << "not while fading out";
}

// What a running dialog draws, element by element: font, format, colour and alpha.
TEST_F(DialogTest, EachDrawnElementHasItsFontFormatColourAndAlpha) {
    auto d = make("<PARTS>" + part("Eins", "INSTANT", "FADE_OUT", "<TEXT> \"Hallo\" </TEXT>") + "</PARTS>");
    testsupport::RecordingCanvas canvas(800, 600);
    d->state = fade_in;
    runUntil(*d, dia_running, 5.0);
    // The hint has to be past its three-second wait, or the last two rows would find no line.
    run(*d, 3.1);
    ASSERT_EQ(d->state, dia_running);
    d->fadeinalpha = 100.0;
    d->proceedalpha = 203.9; // the halo takes an eighth of the hint's alpha, truncated: 25
    // The alphas carry fractions to show that they are truncated, not rounded: 150.7 gives 150, or
    // 96 in hex, and 203.9 gives 203, or CB. The halo's 25 is 19.
    d->getActivePart()->m_alpha = 150.7f;
    canvas.lines.clear();
    d->draw();
    struct Row {
        const char* element;
        const char* starts; // the recorded line's kind and font
        const char* line;   // the part of the line with rectangle, format and colour
    };
    const Row rows[] = {
        {"part text: Dialog, word break + vertical centre, black at the part's alpha", "text Dialog",
         "text Dialog [Hallo] 200 480 560 570 fmt 14 96000000"},
        {"cover: white at the fade's alpha", "inrect", "to 0 0 800 600 fit 1 1 colour 64FFFFFF"},
        {"proceed hint halo: Normal, centred, white at a / 8", "halo Normal",
         "halo Normal [Weiter] 200 0 600 100 r 4.0 10 3 fmt 5 19FFFFFF"},
        {"proceed hint: Normal, centred, black at a", "text Normal",
         "text Normal [Weiter] 200 0 600 100 fmt 5 CB000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.element);
        const std::vector<std::string> lines = canvas.linesStarting(row.starts);
        ASSERT_FALSE(lines.empty());
        // The background is recorded as "inrect" too. Taking the last match picks the cover, since
        // it is drawn after everything else.
        EXPECT_NE(lines.back().find(row.line), std::string::npos) << lines.back();
    }
}

TEST_F(DialogTest, TextsShowOnlyWhileTheirPartRunsNoBehaviour) {
    // The second part is written out by hand because its TEXT sits inside GRAFIK and has four
    // values, which give the text a rectangle of its own.
    auto d = make("<PARTS>" + part("Eins", "INSTANT", "FADE_OUT", "<TEXT> \"Erster\" </TEXT>") +
                  "<Zwei><IN> \"FADE\" </IN><OUT> \"FADE_OUT\" </OUT><GRAFIK>"
                  "<TEXTUR><FILE> \"bild.png\" </FILE></TEXTUR><POSITION> \"100\" \"50\" </POSITION>"
                  "<TEXT> \"Zweiter\" \"1\" \"2\" \"3\" \"4\" </TEXT></GRAFIK></Zwei></PARTS>");
    testsupport::RecordingCanvas canvas(800, 600);
    auto texts = [&] {
        canvas.lines.clear();
        drawsOf([&] { d->draw(); });
        return canvas.linesStarting("text Dialog");
    };
    d->state = fade_in;
    runUntil(*d, dia_running, 5.0);
    run(*d, 0.05);
    EXPECT_EQ(texts(), std::vector<std::string>{"text Dialog [Erster] 200 480 560 570 fmt 14 FF000000"});
    // The first part fades out while the second fades in: neither text shows until the second's
    // fade-in ends, and then in its own rectangle while it is still the incoming part.
    continueDialog(*d);
    run(*d, 0.05);
    EXPECT_TRUE(texts().empty());
    // WAIT keeps the outgoing part from finishing, so no hand-over takes place and the second part
    // can complete its fade-in while still being the incoming one. A behave that is not empty also
    // keeps the first text hidden.
    d->getActivePart()->outWord = "WAIT";
    d->getActivePart()->behave = "WAIT";
    run(*d, 1.8);
    ASSERT_NE(d->getNextPart(), nullptr);
    // The four values are insets from the graphic's edges. For the 64 by 64 picture at 100, 50 the
    // left is 100 + 1, the top 50 + 2, the right 164 - 3 and the bottom 114 - 4.
    EXPECT_EQ(texts(), std::vector<std::string>{"text Dialog [Zweiter] 101 52 161 110 fmt 14 FF000000"});
}

TEST_F(DialogTest, ADialogWithoutPartsFadesOutAndEnds) {
    auto d = make("", false);
    const std::string log = gameLog();
    EXPECT_NE(log.find("Dialog::Dialog   Keine Dialog bg-cfg gefunden...."), std::string::npos);
    EXPECT_NE(log.find("Dialog::Dialog   Keine Dialog parts-cfg gefunden...."), std::string::npos);
    EXPECT_NE(log.find("Dialog::Dialog   Dialog geladen....Geschichte"), std::string::npos);
    d->state = fade_in;
    // No continue is needed: with no part to show, the dialog goes from the fade-in straight to
    // the fade-out. Both take about 4.25 s, well within the limit.
    runUntil(*d, dia_kill, 10.0);
    EXPECT_EQ(d->state, dia_kill);
    EXPECT_EQ(d->getActivePart(), nullptr);
}

TEST_F(DialogTest, PrintDetailsWritesThePartsOnlyWhenThereAreAny) {
    auto d = make("<PARTS>" + part("Eins", "FADE", "FADE_OUT") + "</PARTS>");
    d->printDetails();
    d->state = fade_in;
    // The update that ends the fade-in also fetches the part and advances it by one frame, hence
    // the logged alpha of 7.5, which is 150 per second times 0.05 s.
    runUntil(*d, dia_running, 5.0);
    d->printDetails();
    const std::string log = gameLog();
    const std::string head = "Dialog::printDetails   ";
    EXPECT_NE(log.find(head + "Dialog infos: Action: 0 fadeinalpha: 255 klicktimer: 3"), std::string::npos);
    EXPECT_NE(
        log.find(head + "Dialog infos: Name: Geschichte Partsize: 1 proceedalpha: 255 Proceedrichtung: -1"),
        std::string::npos);
    EXPECT_NE(log.find(head + "m_active_part behaves (act, in, out): FADE,FADE,FADE_OUT"), std::string::npos);
    EXPECT_NE(log.find(head + "m_active_part->m_alpha 7.5"), std::string::npos);
    EXPECT_EQ(log.find(head + "m_next_part"), std::string::npos);
    // The first mention of an active part is also the last "behaves" line, so that line was
    // written exactly once, by the second call.
    EXPECT_EQ(log.find(head + "m_active_part"), log.rfind(head + "m_active_part behaves"))
        << "the first call, without parts, wrote no part lines";
}

} // namespace
