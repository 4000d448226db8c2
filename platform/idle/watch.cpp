// The idle watch's rule (watch.h).
#include "watch.h"

namespace idle {

Watch::~Watch() {
    if (quietTimer_ != 0) loop_.Stop(quietTimer_);
}

void Watch::Idle() {
    idle_ = true;
    Consider();
}

void Watch::Active() { idle_ = false; }

void Watch::Inhibited(bool held) {
    if (inhibited_ && !held) quietUntil_ = loop_.NowMs() + idleMs_;
    inhibited_ = held;
    Consider();
}

void Watch::Locked(bool locked) {
    locked_ = locked;
    Consider();
}

void Watch::Ended() {
    showing_ = false;
    // Ended by input, the source has said Active; ended otherwise (killed, failed), the session is
    // still idle: the next saver waits a whole idle time, never a start at once again and again.
    if (idle_) quietUntil_ = loop_.NowMs() + idleMs_;
    Consider();
}

void Watch::Stop() {
    stopped_ = true;
    if (showing_) saver_.Stop();
}

void Watch::Consider() {
    if (stopped_ || showing_ || !idle_ || inhibited_ || locked_) return;
    const int64_t now = loop_.NowMs();
    if (now < quietUntil_) {
        // Checked again then; the source says Active meanwhile if input comes.
        if (quietTimer_ != 0) loop_.Stop(quietTimer_);
        quietTimer_ = loop_.Start(quietUntil_ - now, 0, [this] {
            quietTimer_ = 0;
            Consider();
        });
        return;
    }
    showing_ = saver_.Start();
    if (!showing_) {
        // Tried again after another idle time, not at once.
        quietUntil_ = now + idleMs_;
        Consider();
    }
}

}  // namespace idle
