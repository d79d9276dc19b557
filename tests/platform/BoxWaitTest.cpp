// The wait for a message box's own process: after a close request, when a signal or the program's
// end takes the box, and as the wait ends. A child forked while the wait runs stands in for the
// box SDL forks; with a bound of 0 nothing waits in real time.
#include "platform/backend/sdl/SdlBoxWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> gHandled{0};
void countRequest(int) {
    gHandled.fetch_add(1);
}

// Installs the counting handler for SIGTERM and SIGINT as the program's own (SDL's) would be, and
// puts the ones before back afterwards.
class BoxWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        gHandled = 0;
        struct sigaction counting {};
        counting.sa_handler = countRequest;
        sigemptyset(&counting.sa_mask);
        ASSERT_EQ(::sigaction(SIGTERM, &counting, &beforeTerm), 0);
        ASSERT_EQ(::sigaction(SIGINT, &counting, &beforeInt), 0);
    }
    void TearDown() override {
        ::sigaction(SIGTERM, &beforeTerm, nullptr);
        ::sigaction(SIGINT, &beforeInt, nullptr);
    }
    struct sigaction beforeTerm {};
    struct sigaction beforeInt {};
};

// A signal to raise in a box's process as it starts, before the wait's own fork handling has run
// in it (0: none): a fork handler registered before any wait exists runs first in the child.
std::atomic<int> gSignalAsBoxStarts{0};
[[maybe_unused]] const bool gAsBoxStartsHook = [] {
    ::pthread_atfork(nullptr, nullptr, [] {
        if (const int sig = gSignalAsBoxStarts.load())
            ::raise(sig);
    });
    return true;
}();

// Forks a box's process that waits until it is ended, and returns once it runs (so a signal meant
// for the box finds the box's process, not the copy of the program it is forked from).
pid_t forkWaitingBox() {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t box = ::fork();
    if (box == 0) {
        ::close(ready[0]);
        (void)!::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    return box;
}

// Runs a scenario in a process of its own that leads a process group of its own, as a program
// started from a terminal does: a signal to the whole group then reaches the scenario's processes
// and not the test runner. Returns the scenario's first failure (empty: none).
std::string inOwnProcessGroup(const std::function<std::string()>& scenario) {
    int out[2];
    if (::pipe(out) != 0)
        return "no pipe";
    const pid_t program = ::fork();
    if (program == 0) {
        ::close(out[0]);
        ::setpgid(0, 0);
        const std::string failure = scenario();
        (void)!::write(out[1], failure.data(), failure.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string failure;
    char part[256];
    for (ssize_t n; (n = ::read(out[0], part, sizeof part)) > 0;)
        failure.append(part, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(program, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failure += " (the program's process ended with status " + std::to_string(status) + ")";
    return failure;
}

} // namespace

// A box that nobody answers is ended once a close request came, before the box or while it shows;
// a request while it shows reaches the program's own handler once the box is gone, and only then.
// A box answered in time is left alone.
TEST_F(BoxWaitTest, ACloseRequestEndsTheBoxProcessAndReachesTheProgramAfterIt) {
    struct Case {
        const char* name;
        bool requestedBefore;
        bool requestWhileShown;
        bool answers; ///< the box's process ends by itself
        bool ended;
    } cases[] = {
        {"a request while the box shows", false, true, false, true},
        {"a request before the box", true, false, false, true},
        {"no request, the box answered", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gHandled = 0;
        int status = 0;
        bool ended = false;
        {
            platform::sdl::BoxWait wait(c.requestedBefore, std::chrono::milliseconds(0));
            const pid_t box = ::fork();
            ASSERT_GE(box, 0);
            if (box == 0) {
                if (c.answers)
                    ::_exit(0);
                for (;;)
                    ::pause();
            }
            if (c.requestWhileShown)
                ::kill(::getpid(), SIGTERM);
            ASSERT_EQ(::waitpid(box, &status, 0), box);
            EXPECT_EQ(gHandled.load(), 0) << "the request is held while the box shows";
            if (!c.answers)
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
            else
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            ended = wait.endedTheBox();
        }
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(gHandled.load(), c.requestWhileShown ? 1 : 0);
    }
}

// SDL tries another way (another process) after a box that could not be shown. A box that is over
// without an answer, lost or ended after a close request, is not brought back so: the fallback's
// process ends at once. A fallback after a box that merely failed still shows.
TEST_F(BoxWaitTest, ABoxThatIsOverIsNotShownAgainByAFallback) {
    struct Case {
        const char* name;
        bool requestedBefore;
        bool firstLost;  ///< the first box's process reports its box lost
        int endedBy;     ///< a signal sent to the first box's process alone (0: none)
        bool asItStarts; ///< the signal reaches the box's process as it starts
        int fallbackCode;
    } cases[] = {
        {"the box lost", false, true, 0, false, platform::sdl::BoxWait::kBoxOverExitCode},
        {"the box ended after a close request", true, false, 0, false,
         platform::sdl::BoxWait::kBoxOverExitCode},
        {"the box's process sent SIGINT", false, false, SIGINT, false,
         platform::sdl::BoxWait::kBoxOverExitCode},
        {"the box's process sent SIGINT as it starts", false, false, SIGINT, true,
         platform::sdl::BoxWait::kBoxOverExitCode},
        {"the box's process sent SIGTERM", false, false, SIGTERM, false,
         platform::sdl::BoxWait::kBoxOverExitCode},
        {"the box's process hung up on", false, false, SIGHUP, false,
         platform::sdl::BoxWait::kBoxOverExitCode},
        {"the box's process killed", false, false, SIGKILL, false, platform::sdl::BoxWait::kBoxOverExitCode},
        {"the box failed", false, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gHandled = 0;
        platform::sdl::BoxWait wait(c.requestedBefore, std::chrono::milliseconds(0));
        pid_t first = -1;
        if (c.asItStarts) {
            gSignalAsBoxStarts = c.endedBy;
            first = forkWaitingBox();
            gSignalAsBoxStarts = 0;
            ASSERT_GT(first, 0);
        } else if (c.endedBy != 0) {
            first = forkWaitingBox();
            ASSERT_GT(first, 0);
            ::kill(first, c.endedBy);
        } else {
            first = ::fork();
            ASSERT_GE(first, 0);
        }
        if (first == 0) {
            if (c.firstLost)
                platform::sdl::BoxWait::boxLost();
            if (c.firstLost || !c.requestedBefore)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        int status = 0;
        ASSERT_EQ(::waitpid(first, &status, 0), first);
        if (c.endedBy != 0) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endedBy) << status;
        }
        const pid_t fallback = ::fork();
        ASSERT_GE(fallback, 0);
        if (fallback == 0)
            ::_exit(0);
        ASSERT_EQ(::waitpid(fallback, &status, 0), fallback);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.fallbackCode);
    }
}

// A terminal's Ctrl-C (or a SIGTERM to the whole process group) reaches the box's process as well
// as the program: the box is over at once, SDL's fallback does not bring it back, and the program's
// own handler gets the request once the box is gone.
TEST_F(BoxWaitTest, ASignalToTheWholeProcessGroupEndsTheBoxForGood) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig == SIGINT ? "SIGINT (Ctrl-C)" : "SIGTERM");
        const std::string failure = inOwnProcessGroup([sig]() -> std::string {
            int fallbackStatus = 0;
            {
                // The full bound: the request's own deadline does not end the fallback here.
                platform::sdl::BoxWait wait(false);
                const pid_t box = forkWaitingBox();
                if (box <= 0)
                    return "no box process";
                ::kill(-::getpgrp(), sig);
                int status = 0;
                if (::waitpid(box, &status, 0) != box || !WIFSIGNALED(status) || WTERMSIG(status) != sig)
                    return "the box's process did not end by the signal: status " + std::to_string(status);
                if (gHandled.load() != 0)
                    return "the program's handler ran while the box showed";
                const pid_t fallback = ::fork();
                if (fallback == 0)
                    ::_exit(0);
                ::waitpid(fallback, &fallbackStatus, 0);
            }
            if (!WIFEXITED(fallbackStatus) ||
                WEXITSTATUS(fallbackStatus) != platform::sdl::BoxWait::kBoxOverExitCode)
                return "the fallback showed the box again: status " + std::to_string(fallbackStatus);
            if (gHandled.load() != 1)
                return "the program's handler got the request " + std::to_string(gHandled.load()) + " times";
            return "";
        });
        EXPECT_EQ(failure, "");
    }
}

// The box's process belongs to the program: when the program ends while the box shows, however it
// ends (killed, or gone without taking the box down), the box's process ends too instead of living
// on as an orphan with its window.
TEST_F(BoxWaitTest, TheBoxsProcessEndsWithTheProgram) {
    struct Case {
        const char* name;
        int killedBy; ///< the program is sent this signal (0: it ends by itself, leaving the box)
    } cases[] = {
        {"the program killed", SIGKILL},
        {"the program ended", 0},
    };
    // Orphans of the program come to this process, which can then see how they ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int said[2];
        ASSERT_EQ(::pipe(said), 0);
        const pid_t program = ::fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            ::close(said[0]);
            platform::sdl::BoxWait wait(false);
            const pid_t box = forkWaitingBox();
            (void)!::write(said[1], &box, sizeof box);
            if (c.killedBy == 0)
                ::_exit(0);
            for (;;)
                ::pause();
        }
        ::close(said[1]);
        pid_t box = 0;
        ASSERT_EQ(::read(said[0], &box, sizeof box), ssize_t(sizeof box));
        ::close(said[0]);
        ASSERT_GT(box, 0);
        const int handle = int(::syscall(SYS_pidfd_open, box, 0));
        ASSERT_GE(handle, 0);
        if (c.killedBy != 0)
            ::kill(program, c.killedBy);
        int status = 0;
        ASSERT_EQ(::waitpid(program, &status, 0), program);
        // A box that outlives the program keeps waiting; a generous bound ends the check.
        pollfd gone{handle, POLLIN, 0};
        const bool ended = ::poll(&gone, 1, 10000) == 1;
        ::close(handle);
        EXPECT_TRUE(ended) << "the box's process outlived the program";
        if (!ended)
            ::kill(box, SIGKILL);
        ASSERT_EQ(::waitpid(box, &status, 0), box);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A request can reach the program on another thread, whose handler reads the descriptor it wakes
// the watcher through just before the wait ends and writes to it just after. The byte must not
// land in a file the program opened in between under a number the wait's end left free.
TEST_F(BoxWaitTest, ARequestHandlerRunningLateWritesIntoNoFileOpenedAfterTheWait) {
    // 1: a handler holds after reading its descriptor; 2: the wait is over and the files open.
    static std::atomic<int> stage{0};
    stage = 0;
    platform::sdl::BoxWait::setRequestHoldForTests([] {
        stage.store(1);
        stage.notify_all();
        while (stage.load() != 2)
            stage.wait(1);
    });
    std::optional<platform::sdl::BoxWait> wait;
    wait.emplace(false);
    std::thread late([] { ::pthread_kill(::pthread_self(), SIGTERM); });
    while (stage.load() == 0)
        stage.wait(0);
    wait.reset();
    // Enough files to take every number the wait could have left free.
    int files[8];
    for (int& f : files)
        f = ::memfd_create("opened after the wait", 0);
    stage.store(2);
    stage.notify_all();
    late.join();
    platform::sdl::BoxWait::setRequestHoldForTests(nullptr);
    for (const int f : files) {
        EXPECT_EQ(::lseek(f, 0, SEEK_END), 0) << "a late request's byte was written into the file " << f;
        ::close(f);
    }
    EXPECT_EQ(gHandled.load(), 1) << "the request reaches the program once the wait is over";
}
