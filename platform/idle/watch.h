// The idle watch's rule: when the session has been idle its time, with nothing inhibiting the saver
// and no lock screen up, the saver starts; the watch waits for it to end, then for the next idle
// time. What tells the idle time, the inhibitions and the lock is elsewhere (the sources); this is
// the one place that decides, on the watch's loop and its clock.
#pragma once

#include "../display/loop.h"

#include <cstdint>
#include <functional>

namespace idle {

// What the watch starts and stops: the full-screen saver, a process of its own.
class Saver {
public:
    // Starts it; false when it could not be started (the reason already said).
    virtual bool Start() = 0;
    // Asks it to end (SIGTERM); Ended follows.
    virtual void Stop() = 0;

protected:
    ~Saver() = default;
};

class Watch {
public:
    // idleMs: the idle time after which the saver starts.
    Watch(display::Loop& loop, int64_t idleMs, Saver& saver) : loop_(loop), idleMs_(idleMs), saver_(saver) {}
    ~Watch();

    // From the idle source: the session has been idle idleMs (Idle), or had input after that (Active).
    void Idle();
    void Active();
    // From the inhibitions: one or more held, or none any more. The idle time counts again from an
    // inhibition's end, as if it had been input: a film that ends does not bring the saver at once.
    void Inhibited(bool held);
    // From the lock: a lock screen up, or gone. Nothing starts while one is up.
    void Locked(bool locked);
    // The saver process ended, whatever ended it.
    void Ended();
    // The watch ends: the saver with it, if it shows.
    void Stop();

    bool Showing() const { return showing_; }

private:
    void Consider();

    display::Loop& loop_;
    const int64_t idleMs_;
    Saver& saver_;
    bool idle_ = false;
    bool inhibited_ = false;
    bool locked_ = false;
    bool showing_ = false;
    bool stopped_ = false;
    // Until then an idle session does not start the saver: the idle time counted from the end of
    // an inhibition, or of a saver that ended without input.
    int64_t quietUntil_ = 0;
    display::Loop::TimerId quietTimer_ = 0;
};

}  // namespace idle
