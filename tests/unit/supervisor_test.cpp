// The scenes' supervisor that both parents use (X11's monitors, Wayland's outputs): real child
// processes on the real loop, each case waited for up to a generous limit. What a scene's end
// is told as and ends with, each line of the scenes said once, the seeds, and the grace before
// SIGKILL.
#include "platform/core/backend.h"
#include "platform/display/display.h"
#include "platform/display/loop.h"
#include "platform/display/supervisor.h"
#include "platform/core/scene_seed.h"
#include "platform/win.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace {

// The test process's standard error, into a file while it lives; what was written, on Take.
class CapturedStderr {
public:
    CapturedStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        std::FILE* file = std::tmpfile();
        file_ = file;
        dup2(fileno(file), STDERR_FILENO);
    }
    ~CapturedStderr() { Take(); }
    std::string Take() {
        if (saved_ < 0) return text_;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) text_.push_back(static_cast<char>(c));
        std::fclose(file_);
        return text_;
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
    std::string text_;
};

// Runs one supervisor until a scene's end ends the run; the status and what was said.
struct Supervised {
    int status = -1;
    std::string said;
};
Supervised Supervise(const std::function<void(display::Supervisor&)>& start, size_t* endedIndex = nullptr) {
    Supervised run;
    CapturedStderr captured;
    {
        display::Loop loop;
        display::Supervisor supervisor(loop, "screen");
        EXPECT_TRUE(supervisor.Begin([&](size_t index, int status) -> std::optional<int> {
            if (endedIndex != nullptr) *endedIndex = index;
            return supervisor.Tell(index, status);
        }));
        start(supervisor);
        // A generous limit: the check is what the end is told as, not how fast it comes.
        loop.Start(30000, 0, [&] { loop.Quit(99); });
        run.status = loop.Run();
        supervisor.PassOnTheRest();
        supervisor.StopAll();
    }
    run.said = captured.Take();
    signal(SIGCHLD, SIG_DFL);
    display::ReleaseTermination();
    return run;
}

TEST(Supervisor, AScenesEndIsToldOnceWithTheManualsStatus) {
    struct Case {
        const char* what;
        int (*scene)();
        int status;
        const char* said;
    } cases[] = {
        {"killed", [] { return raise(SIGKILL), 0; }, 3, "cosmoria: the scene of screen 2 was ended by SIGKILL\n"},
        {"ended by a signal of its own", [] { return raise(SIGABRT), 0; }, 3,
         "cosmoria: the scene of screen 2 was ended by SIGABRT\n"},
        {"ended with 0 unasked", [] { return 0; }, 3, "cosmoria: the scene of screen 2 ended with status 0\n"},
        {"failed without saying why", [] { return 5; }, 5, "cosmoria: the scene of screen 2 ended with status 5\n"},
        {"failed and said why: that line alone", [] {
             std::fprintf(stderr, "cosmoria: no pixel format\n");
             return 2;
         },
         2, "cosmoria: no pixel format\n"},
    };
    for (const Case& c : cases) {
        size_t index = 0;
        const Supervised run = Supervise(
            [&](display::Supervisor& s) {
                // Screen 1's scene waits to be told; screen 2's ends.
                s.Start(0, 100, nullptr, [] {
                    for (;;) pause();
                    return 0;
                });
                s.Start(1, 100, nullptr, c.scene);
            },
            &index);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.said, c.said) << c.what;
        EXPECT_EQ(index, 1u) << c.what;
    }
}

// The same line of the program's own from every scene (the same failure on every screen) is said
// once; any other line (a library's log, alike in every scene) as often as it comes; the start of
// a line never ended is said at the end.
TEST(Supervisor, EachLineOfTheScenesIsSaidOnce) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const Supervised run = Supervise([&](display::Supervisor& s) {
        for (size_t i = 0; i < 3; ++i)
            s.Start(i, 100, nullptr, [i, &ready] {
                if (i == 2) {
                    // Once the others said theirs: its end ends the run.
                    char byte[2];
                    if (read(ready[0], byte, 1) != 1 || read(ready[0], byte, 1) != 1) return 1;
                }
                std::fprintf(stderr, "[ 1.000] -> wl_display@1.get_registry(new id wl_registry@2)\n"
                                     "cosmoria: the display went away\n");
                if (i == 2) {
                    std::fprintf(stderr, "half a line");
                    return 2;
                }
                [[maybe_unused]] ssize_t n = write(ready[1], "x", 1);
                for (;;) pause();
                return 0;
            });
    });
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(run.status, 2);
    const std::string log = "[ 1.000] -> wl_display@1.get_registry(new id wl_registry@2)\n";
    EXPECT_EQ(run.said, log + "cosmoria: the display went away\n" + log + log + "half a line\n");
}

// Screen i's scene has the calendar time SceneSeed(base, i): screen 0 keeps the plain seed.
TEST(Supervisor, EachSceneIsSeededForItsPlace) {
    for (size_t index : {size_t{0}, size_t{1}, size_t{4}}) {
        const uint32_t base = 1234567;
        const Supervised run = Supervise([&](display::Supervisor& s) {
            s.Start(index, base, nullptr, [index, base] { return GetCalendarTime() == SceneSeed(base, index) ? 7 : 8; });
        });
        EXPECT_EQ(run.status, 7) << "screen " << index << ": " << run.said;
    }
}

// Waits up to a generous limit for the child pid to end; its wait status, or -1 (then killed)
// when it never did.
int EndOf(pid_t pid) {
    for (int waited = 0; waited < 20000; waited += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// A process whose loop caught SIGTERM may be held elsewhere when the signal comes, as by a write
// to a display server that stopped reading, or by a reply it never sends: it ends all the same,
// with the status the signal gives, and its scenes, even one that ignores SIGTERM, go with it.
TEST(Supervisor, ATerminationEndsTheProcessWhereverItIsHeld) {
    struct Case {
        const char* what;
        int signal;
        bool supervising;  // a parent with a scene that ignores SIGTERM, or a bare loop
    } cases[] = {
        {"SIGTERM to a loop held in a read", SIGTERM, false},
        {"SIGINT to a loop held in a read", SIGINT, false},
        {"SIGTERM to a parent held in a read, its scene deaf to SIGTERM", SIGTERM, true},
        {"SIGINT to a parent held in a read, its scene deaf to SIGTERM", SIGINT, true},
    };
    // The scene, its parent gone, is reparented to the test, which reaps it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const Case& c : cases) {
        int ready[2], sceneUp[2], never[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(sceneUp), 0);
        ASSERT_EQ(pipe(never), 0);
        const pid_t held = fork();
        ASSERT_GE(held, 0);
        if (held == 0) {
            display::Loop loop;
            display::Supervisor supervisor(loop, "screen");
            const bool heard = c.supervising ? supervisor.Begin([](size_t, int) { return std::nullopt; })
                                             : loop.CatchTermination([] {});
            if (!heard) _exit(90);
            // The scene's pid once it is deaf to SIGTERM (0: none), passed on to the test.
            pid_t scene = 0;
            if (c.supervising) {
                supervisor.Start(0, 1, nullptr, [&sceneUp] {
                    signal(SIGTERM, SIG_IGN);
                    const pid_t self = getpid();
                    [[maybe_unused]] ssize_t n = write(sceneUp[1], &self, sizeof self);
                    for (;;) pause();
                    return 0;
                });
                if (read(sceneUp[0], &scene, sizeof scene) != static_cast<ssize_t>(sizeof scene)) _exit(92);
            }
            [[maybe_unused]] ssize_t n = write(ready[1], &scene, sizeof scene);
            // Never written: held here as by a server that never answers.
            char byte;
            n = read(never[0], &byte, 1);
            _exit(91);
        }
        pid_t scene = -1;
        ASSERT_EQ(read(ready[0], &scene, sizeof scene), static_cast<ssize_t>(sizeof scene));
        EXPECT_EQ(scene != 0, c.supervising) << c.what;
        kill(held, c.signal);
        const int status = EndOf(held);
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == display::EndingStatus)
            << c.what << ": " << (status == -1 ? "still held 20 s later" : "wait status " + std::to_string(status));
        if (scene > 0) {
            const int sceneStatus = EndOf(scene);
            EXPECT_TRUE(sceneStatus != -1 && WIFSIGNALED(sceneStatus) && WTERMSIG(sceneStatus) == SIGKILL)
                << c.what << ": the scene " << (sceneStatus == -1 ? "outlived it" : "ended otherwise");
        }
        for (int fd : {ready[0], ready[1], sceneUp[0], sceneUp[1], never[0], never[1]}) close(fd);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A scene told to stop alone ends with no word; one that ignores SIGTERM is killed at the end,
// after the grace.
TEST(Supervisor, StoppedScenesAreNoEventAndLingeringOnesAreKilled) {
    CapturedStderr captured;
    display::Loop loop;
    display::Supervisor supervisor(loop, "screen");
    int told = 0;
    ASSERT_TRUE(supervisor.Begin([&](size_t, int) -> std::optional<int> {
        ++told;
        return std::nullopt;
    }));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Each scene says it is up (its signals set) before the test goes on.
    auto scene = [&](bool stubborn) {
        return [&ready, stubborn] {
            if (stubborn) signal(SIGTERM, SIG_IGN);
            [[maybe_unused]] ssize_t n = write(ready[1], "x", 1);
            for (;;) pause();
            return 0;
        };
    };
    ASSERT_TRUE(supervisor.Start(0, 1, nullptr, scene(false)));
    ASSERT_TRUE(supervisor.Start(1, 1, nullptr, scene(true)));
    char byte[2];
    ASSERT_EQ(read(ready[0], byte, 1), 1);
    ASSERT_EQ(read(ready[0], byte, 1), 1);
    EXPECT_EQ(supervisor.FreeIndex(), 2u);
    supervisor.Stop(0);
    // Until the stopped one is reaped (a generous limit), which is told to no one.
    loop.Start(0, 10, [&] {
        if (supervisor.FreeIndex() == 0) loop.Quit(0);
    });
    loop.Start(30000, 0, [&] { loop.Quit(99); });
    EXPECT_EQ(loop.Run(), 0) << "the stopped scene was never reaped";
    EXPECT_EQ(told, 0);
    supervisor.StopAll();
    EXPECT_TRUE(supervisor.Empty()) << "the scene that ignores SIGTERM is gone";
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "no child left, not even unreaped";
    EXPECT_EQ(captured.Take(), "");
    close(ready[0]);
    close(ready[1]);
    signal(SIGCHLD, SIG_DFL);
    display::ReleaseTermination();
}

}  // namespace
