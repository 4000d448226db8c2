// The one loop and the host's backend on it (loop.h). The timer policy of every output is here
// alone, and loop_test.cpp pins it on a clock it moves:
//   Loop::Run: posted calls first, then the befores of the descriptors read around the wait,
//     the wait (poll) until the next timer is due on the loop's clock or a descriptor can be
//     read, the afters, each ready descriptor's call, then the timers due.
//   Falling behind: a timer's next expiry counts from when it was due, or from now when that
//     has passed: one that fell behind fires once, not once per missed period.
//   A timer stopped by a call earlier in the same pass does not fire.
//   LoopBackend: a new timer fires at once, a restarted one a period later; one held while the
//     window cannot be seen starts again a period after it is seen again.
#include "loop.h"

#include "../host/saver_host.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>

namespace display {

namespace {

class Monotonic final : public Clock {
public:
    int64_t NowMs() const override {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
    }
    int WaitMs(int64_t deadlineMs) const override {
        if (deadlineMs < 0) return -1;
        return static_cast<int>(std::clamp<int64_t>(deadlineMs - NowMs(), 0, 1 << 30));
    }
};

}  // namespace

const Clock& MonotonicClock() {
    static const Monotonic clock;
    return clock;
}

void Loop::Watch(int fd, std::function<void()> onReady) { watched_[fd] = std::move(onReady); }

void Loop::WatchAround(int fd, std::function<short()> before, std::function<void(short)> after) {
    around_[fd] = Around{std::move(before), std::move(after)};
}

void Loop::Unwatch(int fd) {
    watched_.erase(fd);
    around_.erase(fd);
}

// Ids count up from 1 and are not reused, so LoopBackend can keep 0 for "no timer", and a stale id
// cannot hit a newer timer. A negative delay counts as due now.
Loop::TimerId Loop::Start(int64_t firstMs, int64_t periodMs, std::function<void()> fire) {
    const TimerId id = nextId_++;
    timers_[id] = Timer{NowMs() + std::max<int64_t>(firstMs, 0), std::max<int64_t>(periodMs, 0), std::move(fire)};
    return id;
}

void Loop::Stop(TimerId id) { timers_.erase(id); }

bool Loop::Restart(TimerId id, int64_t firstMs) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    it->second.due = NowMs() + std::max<int64_t>(firstMs, 0);
    return true;
}

bool Loop::CatchTermination(std::function<void()> onSignal) {
    const int fd = display::CatchTermination();
    if (fd < 0) return false;
    BoundTheEnding();
    onTermination_ = std::move(onSignal);
    WatchSignals(fd);
    return true;
}

bool Loop::CatchChildren(std::function<void()> onChildren) {
    const int fd = display::CatchChildren();
    if (fd < 0) return false;
    onChildren_ = std::move(onChildren);
    WatchSignals(fd);
    return true;
}

// Both kinds come through the one pipe.
void Loop::WatchSignals(int fd) {
    Watch(fd, [this, fd] {
        DrainTermination(fd);
        const CaughtSignals caught = TakeSignals();
        if (caught.termination && onTermination_) onTermination_();
        if (quit_) return;
        if (caught.children && onChildren_) onChildren_();
    });
}

// The first code wins: later calls change nothing until Run has returned and cleared the flag.
void Loop::Quit(int code) {
    if (quit_) return;
    quit_ = true;
    quitCode_ = code;
}

int Loop::Timeout() const {
    if (!posted_.empty()) return 0;
    int64_t until = -1;
    for (const auto& [id, t] : timers_) until = until < 0 ? t.due : std::min(until, t.due);
    return clock_.WaitMs(until);
}

void Loop::FireDue() {
    const int64_t now = NowMs();
    // Ids, not iterators: a timer's call may start or stop timers.
    due_.clear();
    // Timers due in the same pass fire in order of id, not of due time.
    for (const auto& [id, t] : timers_)
        if (t.due <= now) due_.push_back(id);
    for (TimerId id : due_) {
        if (quit_) return;
        auto it = timers_.find(id);
        // An earlier call in this pass may have stopped this timer.
        if (it == timers_.end() || !it->second.fire) continue;
        // Moved out while it runs, since it may stop its own timer, and back after: a copy
        // would obtain memory at every expiry (the saver window's call holds more than a
        // std::function keeps in place).
        std::function<void()> fire = std::move(it->second.fire);
        it->second.fire = nullptr;
        const bool once = it->second.period == 0;
        if (once) {
            timers_.erase(it);
        } else {
            // With period 40 and due 1000, a pass at 1010 sets 1040; a pass at 1100 finds 1040
            // already past and sets 1140.
            it->second.due += it->second.period;
            if (it->second.due <= now) it->second.due = now + it->second.period;
        }
        fire();
        if (once) continue;
        // Looked up again because the call may have erased the entry, which leaves the old
        // iterator invalid.
        auto again = timers_.find(id);
        if (again != timers_.end()) again->second.fire = std::move(fire);
    }
}

int Loop::Run() {
    for (;;)
        if (std::optional<int> code = RunOnce()) return *code;
}

std::optional<int> Loop::RunOnce() {
    if (!quit_ && !Pass()) return 1;
    if (!quit_) return std::nullopt;
    quit_ = false;
    return quitCode_;
}

bool Loop::Pass() {
    while (!posted_.empty() && !quit_) {
        std::vector<std::function<void()>> calls;
        calls.swap(posted_);
        for (auto& call : calls) {
            call();
            if (quit_) break;
        }
    }
    if (quit_) return true;
    if (beforeWait_) beforeWait_();
    if (quit_ || !posted_.empty()) return true;
    fds_.clear();
    prepared_.clear();
    // A before that was called has its after called, whatever happens in between.
    for (const auto& [fd, around] : around_) {
        if (quit_) break;
        const short events = around.before ? around.before() : 0;
        prepared_.push_back(fd);
        fds_.push_back({events != 0 ? fd : -1, events, 0});
    }
    const size_t aroundCount = fds_.size();
    for (const auto& [fd, call] : watched_) fds_.push_back({fd, POLLIN, 0});
    const int ready = poll(fds_.data(), fds_.size(), quit_ || !posted_.empty() ? 0 : Timeout());
    const bool failed = ready < 0 && errno != EINTR;
    for (size_t i = 0; i < aroundCount; ++i) {
        auto it = around_.find(prepared_[i]);
        if (it != around_.end() && it->second.after) it->second.after(ready > 0 ? fds_[i].revents : 0);
    }
    if (failed) return false;
    for (size_t i = aroundCount; i < fds_.size(); ++i) {
        const pollfd& p = fds_[i];
        if (quit_) break;
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        auto it = watched_.find(p.fd);
        if (it != watched_.end()) {
            std::function<void()> call = it->second;
            call();
        }
    }
    if (!quit_) FireDue();
    return true;
}

LoopBackend::LoopBackend(Loop& loop, ShowBox showBox) : loop_(loop), showBox_(std::move(showBox)) {}

LoopBackend::~LoopBackend() {
    // The loop's timers hold this object's pointer, so they must not outlive it; the loop itself
    // must still exist here.
    for (auto& entry : timers_)
        if (entry.second.running != 0) loop_.Stop(entry.second.running);
}

// The period is at least 1 because the loop takes 0 as a timer that fires once.
void LoopBackend::Arm(HWND window, UINT_PTR id, Timer& timer, int64_t firstMs) {
    if (timer.running != 0) loop_.Stop(timer.running);
    timer.running = loop_.Start(firstMs, std::max<int64_t>(timer.period, 1), [this, window, id] { Fire(window, id); });
}

void LoopBackend::TimerSet(HWND window, UINT_PTR id, UINT periodMs) {
    auto [it, first] = timers_.try_emplace({window, id});
    Timer& timer = it->second;
    // Recorded even while unseen, when nothing is armed: SetSeen later starts the timer from this
    // value.
    timer.period = std::min<UINT>(periodMs, 0x7FFFFFFF);
    if (seen_)
        Arm(window, id, timer, first ? 0 : timer.period);
}

void LoopBackend::TimerKilled(HWND window, UINT_PTR id) {
    auto it = timers_.find({window, id});
    if (it == timers_.end()) return;
    if (it->second.running != 0) loop_.Stop(it->second.running);
    timers_.erase(it);
}

void LoopBackend::SetOutput(Output* output) {
    // The old output's callback captures this backend, so it is cleared before the output is let
    // go.
    if (output_ != nullptr) output_->OnSeen(nullptr);
    output_ = output;
    if (output_ != nullptr) output_->OnSeen([this](bool seen) { SetSeen(seen); });
}

void LoopBackend::SetSeen(bool seen) {
    // A repeated report must not re-arm the timers, which would push each next expiry back.
    if (seen == seen_) return;
    seen_ = seen;
    for (auto& [key, timer] : timers_) {
        if (!seen) {
            if (timer.running != 0) loop_.Stop(timer.running);
            timer.running = 0;
        } else {
            Arm(key.first, key.second, timer, timer.period);
        }
    }
}

void LoopBackend::Fire(HWND window, UINT_PTR id) {
    ++firings_;
    DeliverTimer(window, id, output_);
}

int LoopBackend::ShowMessageBox(HWND, const char* text, const char* caption, UINT) {
    if (showBox_) showBox_(text ? text : "", caption ? caption : "");
    return IDOK;
}

void LoopBackend::CloseRequested(HWND window) {
    // The window may be gone by the time this runs, which TearDown checks first.
    loop_.Post([this, window] { TearDown(window); });
}

void LoopBackend::TearDown(HWND window) {
    if (!IsWindowObject(window)) return;
    HostDestroySaverWindow(window);
    if (output_ != nullptr) output_->Close();
    tornDown_ = true;
    loop_.Quit(0);
}

}  // namespace display
