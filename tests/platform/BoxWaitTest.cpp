// The wait for a message box's own process after a close request. A child forked while the wait
// runs stands in for the box SDL forks; with a bound of 0 nothing waits in real time.
#include "platform/backend/sdl/SdlBoxWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<int> gHandled{0};
void countRequest(int) {
    gHandled.fetch_add(1);
}

// Installs the counting handler for SIGTERM as the program's own (SDL's) would be, and puts the
// one before back afterwards.
class BoxWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        gHandled = 0;
        struct sigaction counting {};
        counting.sa_handler = countRequest;
        sigemptyset(&counting.sa_mask);
        ASSERT_EQ(::sigaction(SIGTERM, &counting, &before), 0);
    }
    void TearDown() override { ::sigaction(SIGTERM, &before, nullptr); }
    struct sigaction before {};
};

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
        bool firstLost; ///< the first box's process reports its box lost
        int fallbackCode;
    } cases[] = {
        {"the box lost", false, true, platform::sdl::BoxWait::kBoxOverExitCode},
        {"the box ended after a close request", true, false, platform::sdl::BoxWait::kBoxOverExitCode},
        {"the box failed", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::sdl::BoxWait wait(c.requestedBefore, std::chrono::milliseconds(0));
        const pid_t first = ::fork();
        ASSERT_GE(first, 0);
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
        const pid_t fallback = ::fork();
        ASSERT_GE(fallback, 0);
        if (fallback == 0)
            ::_exit(0);
        ASSERT_EQ(::waitpid(fallback, &status, 0), fallback);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.fallbackCode);
    }
}
