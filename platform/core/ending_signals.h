// The signals that end a process while it writes a file of the user's (SIGTERM, SIGINT, SIGHUP),
// and a guard that holds them back while a name is made, swapped or removed, so that none of
// them leaves a half-done name behind.
#pragma once

#include <csignal>

constexpr int EndingSignals[3] = {SIGTERM, SIGINT, SIGHUP};

class HoldEndingSignals {
public:
    HoldEndingSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : EndingSignals) sigaddset(&held, s);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~HoldEndingSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    HoldEndingSignals(const HoldEndingSignals&) = delete;
    HoldEndingSignals& operator=(const HoldEndingSignals&) = delete;

private:
    sigset_t previous_;
};
