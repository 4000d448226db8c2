// One scene per screen, each in a process of its own (the simulation keeps one universe per
// process), supervised by a parent on the one loop: the X11 monitors' parent and the Wayland
// outputs' parent alike, each keeping only which screens there are (supervisor.cpp).
#pragma once

#include "loop.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace display {

// The parent's status when a scene ended without being asked to, as the manual gives it.
constexpr int SceneEndedStatus = 3;

class Supervisor {
public:
    // screen: how a line names a screen ("monitor", "output"): "the scene of monitor 2 ...".
    Supervisor(Loop& loop, std::string screen);
    ~Supervisor();

    // A scene that ended unasked: its place and its wait status. What it said before is passed
    // on first. The run's status when that ends the run (the loop is told to end with it, and
    // no other end is told after), nothing when the others go on.
    using Ended = std::function<std::optional<int>(size_t index, int status)>;
    // SIGTERM and SIGINT end the loop with 0, and scenes that end are reaped and handed to
    // ended; the scenes' standard error comes through a pipe of ours. False, with the one line
    // said, when the signals or the pipe cannot be had.
    bool Begin(Ended ended);

    // Forks the scene of screen index. In the child: the parent-death signal (so that scenes
    // never outlive a parent that is killed), the signals as at the start, standard error into
    // our pipe, inChild (closing what only the parent speaks on), the calendar time pinned to
    // SceneSeed(base, index); run's result is its exit status. False, with the one line said,
    // when there can be no child.
    bool Start(size_t index, uint32_t base, const std::function<void()>& inChild, const std::function<int()>& run);
    // Tells the scene of screen index to end (SIGTERM); its end is told to no one.
    void Stop(size_t index);
    // Every scene told to end and waited for, and killed if it lingers past ChildGraceMs. What
    // they say once told is the teardown's echo (a child still starting finds its screen gone)
    // and is dropped: what they said before is passed on first (PassOn) by the caller.
    void StopAll();
    // Every scene waited for to end by itself (its screen went with the display), killed if it
    // lingers past graceMs; true when one of them ended with failedStatus.
    bool AwaitAll(int64_t graceMs, int failedStatus);

    // A scene that ended by itself: the one line that tells of it and the status to end with.
    // Killed by a signal: "the scene of SCREEN N was ended by SIGNAME", 3; status 0: "... ended
    // with status 0", 3; a failure: its own status, and "... ended with status S" only when no
    // scene said why.
    int Tell(size_t index, int status);

    // Whole lines the scenes wrote: the program's own ("cosmoria: ...") each the first time it
    // comes, any other as it comes; at the end also the start of one never ended.
    void PassOn();
    void PassOnTheRest();
    bool SaidAnything() const { return !lines_.empty(); }
    // Where no scene runs: the lowest free place.
    size_t FreeIndex() const;
    bool Empty() const { return children_.empty(); }

    static constexpr int64_t ChildGraceMs = 2000;

private:
    struct Child {
        size_t index = 0;
        pid_t pid = -1;
        bool asked = false;  // told to end: its end is no event
    };
    void Reap();
    void Drop();
    void Close();
    void Say(const std::string& line);
    bool Fresh(const std::string& line);
    // Waits until every scene ended or the loop's clock reaches until; kills those left.
    void WaitAll(int64_t until, int failedStatus, bool& failed);

    Loop& loop_;
    std::string screen_;
    Ended ended_;
    bool ending_ = false;          // an end was told that ended the run
    std::vector<Child> children_;  // in the order they were started
    int said_[2] = {-1, -1};       // the scenes' standard error
    std::string partial_;          // the start of a line not yet ended
    std::set<std::string> lines_;  // the program's own lines passed on
};

}  // namespace display
