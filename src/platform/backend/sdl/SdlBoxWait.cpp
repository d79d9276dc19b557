#include "platform/backend/sdl/SdlBoxWait.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::sdl {

namespace {

// The requests to end the program that SDL turns into its quit event.
constexpr int kRequestSignals[] = {SIGTERM, SIGINT};
constexpr int kRequestKinds = int(std::size(kRequestSignals));

// The pipe that wakes the watcher: 'T' a close request, 'Q' the box is gone. Made with the first
// box and kept open for the program's life: a request handler on another thread may read its
// write end just before a wait ends and write just after, and so writes into this pipe (the next
// wait empties it first), never into a file opened meanwhile under a number a closed pipe left.
int gWake[2] = {-1, -1};
// While a box shows: where the signal handler and the box's process write (-1 otherwise).
std::atomic<int> gWakeFd{-1};
std::atomic<int> gPidFd{-1};
// Memory shared with the box's processes: set once the box is over without an answer (lost, its
// process ended by a signal, or ended after a close request). SDL tries other ways to show a box
// that failed (another child process); such a fallback then ends at once instead of bringing the
// box back. Made with the first box and kept, as the wake pipe is, for handlers that run late;
// cleared as each wait starts (null: it could not be made).
std::atomic<int>* gOver = nullptr;
// Set in a child process that is a box's: its lost box is reported through gOver before it ends.
bool gInBox = false;
// The program that shows the box, the parent of the box's process.
pid_t gProgram = 0;
std::atomic<int> gArrived[kRequestKinds] = {};
struct sigaction gSaved[kRequestKinds];
bool gSwapped[kRequestKinds] = {};
// The program's own SIGCHLD handling, in place again once the box is gone.
struct sigaction gSavedChild;
bool gSwappedChild = false;

std::atomic<void (*)()> gHoldRequest{nullptr};

void onRequest(int sig) {
    const int savedErrno = errno;
    for (int i = 0; i < kRequestKinds; ++i)
        if (kRequestSignals[i] == sig)
            gArrived[i].fetch_add(1);
    if (const int fd = gWakeFd.load(); fd >= 0) {
        if (const auto hold = gHoldRequest.load())
            hold();
        const char c = 'T';
        (void)!::write(fd, &c, 1);
    }
    errno = savedErrno;
}

// The faults that end a process with a crash.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

bool isCrash(int sig) {
    for (int crash : kCrashSignals)
        if (crash == sig)
            return true;
    return false;
}

// In the program while a box shows: a child killed by a signal that is no crash is the box's
// process, ended from outside in a way it could not note itself (SIGKILL). The system says so
// before SDL's wait for that process returns on this thread, so the box is over before SDL forks
// a fallback. The program's own handler, if any, follows.
void onChildEnded(int sig, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    if (info && (info->si_code == CLD_KILLED || info->si_code == CLD_DUMPED) && !isCrash(info->si_status) &&
        gOver)
        gOver->store(1);
    errno = savedErrno;
    const struct sigaction& before = gSavedChild;
    if (before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN)
        return;
    if (before.sa_flags & SA_SIGINFO)
        before.sa_sigaction(sig, info, context);
    else
        before.sa_handler(sig);
}

// In the box's process: a crash there leaves the program no trace (its waiting side only sees a
// box that could not be shown), so it is said on the terminal before the process ends as it would.
void onBoxCrash(int sig) {
    static const char text[] = "the message box's process crashed (signal ";
    char line[sizeof text + 8];
    std::size_t n = sizeof text - 1;
    for (std::size_t i = 0; i < n; ++i)
        line[i] = text[i];
    if (sig >= 10)
        line[n++] = char('0' + sig / 10 % 10);
    line[n++] = char('0' + sig % 10);
    line[n++] = ')';
    line[n++] = '\n';
    (void)!::write(STDERR_FILENO, line, n);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// The signals that end a box's process on request: the program's requests, which a terminal's
// Ctrl-C or a signal to the whole process group sends the box's process too, a hang-up and a quit.
constexpr int kBoxEndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// In the box's process: the box is over, however its process was asked to end, so SDL's fallbacks
// do not show it again; then the process ends as the signal's default has it (SA_RESETHAND has
// put the default back, SA_NODEFER lets the signal through at once).
void onBoxEnd(int sig) {
    if (gOver)
        gOver->store(1);
    ::raise(sig);
}

// A signal that ends a box's process and reaches it as it starts (a Ctrl-C right then) would meet
// the program's handlers copied into it, which do not end it. So the forking thread holds these
// signals from just before a box's fork until the box's process has its own handlers; the parent
// takes its own at once after the fork.
thread_local bool tHeldForFork = false;
thread_local sigset_t tMaskBeforeFork;

void beforeFork() {
    if (gPidFd.load() < 0)
        return;
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : kBoxEndSignals)
        sigaddset(&ending, sig);
    tHeldForFork = ::pthread_sigmask(SIG_BLOCK, &ending, &tMaskBeforeFork) == 0;
}

void releaseAfterFork() {
    if (tHeldForFork) {
        tHeldForFork = false;
        ::pthread_sigmask(SIG_SETMASK, &tMaskBeforeFork, nullptr);
    }
}

// The box's own process: it says its id, marks the box over when a signal ends it, and says a
// crash where nothing else does (a sanitizer build reports its own).
void setUpBoxProcess() {
    const int fd = gPidFd.exchange(-1);
    gWakeFd.store(-1);
    if (fd < 0)
        return;
    // The box's process ends with the program, however the program ends: killed, it would leave
    // the box as an orphan that nobody waits for. The system ends it when the thread that forked
    // it ends (the main thread, which the program's end takes too); a program already gone by now
    // is seen in the parent the process has.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != gProgram)
        ::_exit(BoxWait::kBoxOverExitCode);
    if (gOver && gOver->load() != 0)
        ::_exit(BoxWait::kBoxOverExitCode);
    gInBox = true;
    if (gSwappedChild)
        ::sigaction(SIGCHLD, &gSavedChild, nullptr);
    struct sigaction ending {};
    ending.sa_handler = onBoxEnd;
    sigemptyset(&ending.sa_mask);
    ending.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : kBoxEndSignals) {
        // The program's requests (our handler in this copy) always end the box; a hang-up or a
        // quit only where its default would, as in the program.
        const bool request = sig == SIGTERM || sig == SIGINT;
        struct sigaction now {};
        if (request || (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_DFL &&
                        !(now.sa_flags & SA_SIGINFO)))
            ::sigaction(sig, &ending, nullptr);
    }
    struct sigaction crash {};
    crash.sa_handler = onBoxCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND;
    for (int sig : kCrashSignals) {
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_DFL && !(now.sa_flags & SA_SIGINFO))
            ::sigaction(sig, &crash, nullptr);
    }
    const pid_t self = ::getpid();
    (void)!::write(fd, &self, sizeof self);
}

// Runs in every child forked while a box is being shown, which is the box's own process.
void inForkedChild() {
    setUpBoxProcess();
    releaseAfterFork();
}

// A handle on the process that stays its own even after it ended and its id was taken again;
// -1 where the system has none (then the id is used).
int openProcess(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

void endProcess(pid_t pid, int handle, int sig) {
#ifdef SYS_pidfd_send_signal
    if (handle >= 0) {
        ::syscall(SYS_pidfd_send_signal, handle, sig, nullptr, 0);
        return;
    }
#endif
    (void)handle;
    ::kill(pid, sig);
}

} // namespace

void BoxWait::setRequestHoldForTests(void (*hold)()) {
    gHoldRequest.store(hold);
}

void BoxWait::boxLost() {
    if (gInBox && gOver)
        gOver->store(1);
}

BoxWait::BoxWait(bool requestedBefore, std::chrono::milliseconds bound) : bound_(bound) {
    static std::once_flag forkHook;
    std::call_once(forkHook, [] { ::pthread_atfork(beforeFork, releaseAfterFork, inForkedChild); });
    if (gWake[0] < 0 && ::pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // no watcher: the box waits as it always did
    char late[64];
    while (::read(gWake[0], late, sizeof late) > 0) {
        // what handlers of an earlier wait wrote after it ended
    }
    if (::pipe2(pid_, O_CLOEXEC) != 0)
        return;
    if (!gOver) {
        void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared != MAP_FAILED)
            gOver = new (shared) std::atomic<int>(0);
    }
    if (gOver)
        gOver->store(0);
    for (auto& n : gArrived)
        n.store(0);
    gProgram = ::getpid();
    gWakeFd.store(gWake[1]);
    gPidFd.store(pid_[1]);
    struct sigaction ours {};
    ours.sa_handler = onRequest;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    for (int i = 0; i < kRequestKinds; ++i) {
        gSwapped[i] = false;
        struct sigaction before {};
        if (::sigaction(kRequestSignals[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue; // an ignored request stays ignored
        gSaved[i] = before;
        gSwapped[i] = ::sigaction(kRequestSignals[i], &ours, nullptr) == 0;
    }
    // An ignored SIGCHLD has the system reap children unseen: then there is nothing to note.
    gSwappedChild = false;
    if (::sigaction(SIGCHLD, nullptr, &gSavedChild) == 0 && gSavedChild.sa_handler != SIG_IGN) {
        struct sigaction child {};
        child.sa_sigaction = onChildEnded;
        sigemptyset(&child.sa_mask);
        child.sa_flags = SA_SIGINFO | SA_RESTART | (gSavedChild.sa_flags & (SA_NOCLDSTOP | SA_NOCLDWAIT));
        gSwappedChild = ::sigaction(SIGCHLD, &child, nullptr) == 0;
    }
    watcher_ = std::thread([this, requestedBefore] { watch(requestedBefore); });
    // The box's process is forked right after this returns, from a copy of this process's
    // memory. A thread still starting up (taking the allocator's or the runtime's locks) could
    // leave such a lock taken in the copy, where nobody releases it and the box never shows: the
    // fork waits until the watcher has started and only waits on its pipes.
    watching_.wait(false);
}

BoxWait::~BoxWait() {
    if (watcher_.joinable()) {
        const char c = 'Q';
        (void)!::write(gWake[1], &c, 1);
        watcher_.join();
    }
    gPidFd.store(-1);
    if (gSwappedChild)
        ::sigaction(SIGCHLD, &gSavedChild, nullptr);
    gSwappedChild = false;
    for (int i = 0; i < kRequestKinds; ++i)
        if (gSwapped[i])
            ::sigaction(kRequestSignals[i], &gSaved[i], nullptr);
    gWakeFd.store(-1);
    for (int fd : pid_)
        if (fd >= 0)
            ::close(fd);
    // What came while the box showed, to the handlers that were there before it.
    for (int i = 0; i < kRequestKinds; ++i) {
        if (!gSwapped[i] || gArrived[i].load() == 0)
            continue;
        gSwapped[i] = false;
        const struct sigaction& before = gSaved[i];
        if (before.sa_flags & SA_SIGINFO) {
            siginfo_t info{};
            info.si_signo = kRequestSignals[i];
            before.sa_sigaction(kRequestSignals[i], &info, nullptr);
        } else if (before.sa_handler == SIG_DFL) {
            ::raise(kRequestSignals[i]);
        } else {
            before.sa_handler(kRequestSignals[i]);
        }
    }
}

void BoxWait::watch(bool requestedBefore) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    if (requestedBefore)
        deadline = Clock::now() + bound_;
    pid_t box = 0;
    int handle = -1;
    bool asked = false; // the box was asked to end; a last deadline for it to go is running
    watching_.store(true);
    watching_.notify_one();
    for (;;) {
        int timeout = -1;
        if (deadline && box > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timeout = int(std::max<long long>(left.count(), 0));
        }
        pollfd fds[2] = {{gWake[0], POLLIN, 0}, {pid_[0], POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
            break;
        // SDL may try another way after a box that could not be shown: the newest process is the box.
        if (fds[1].revents & POLLIN) {
            pid_t said = 0;
            if (::read(pid_[0], &said, sizeof said) == ssize_t(sizeof said) && said > 0) {
                if (handle >= 0)
                    ::close(handle);
                box = said;
                handle = openProcess(box);
            }
        }
        if (fds[0].revents & POLLIN) {
            char got[32];
            const ssize_t n = ::read(gWake[0], got, sizeof got);
            for (ssize_t k = 0; k < n; ++k) {
                if (got[k] == 'Q') {
                    if (handle >= 0)
                        ::close(handle);
                    return;
                }
                // A first request starts the bounded wait; another one while the box shows ends it.
                if (!asked)
                    deadline = deadline ? Clock::now() : Clock::now() + bound_;
            }
        }
        if (deadline && box > 0 && Clock::now() >= *deadline) {
            // Asked first; a process that does not go within a second is ended outright. Marked
            // ended before the signal goes: whoever waits for the box's process may look the
            // moment it is gone.
            if (gOver)
                gOver->store(1);
            ended_.store(true);
            endProcess(box, handle, asked ? SIGKILL : SIGTERM);
            asked = true;
            deadline = Clock::now() + std::chrono::seconds(1);
        }
    }
    if (handle >= 0)
        ::close(handle);
}

} // namespace platform::sdl
