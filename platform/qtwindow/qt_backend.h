// The Qt output's backend: the saver window's timers as QTimers on Qt's loop, real modal
// message boxes, the teardown queued on the loop; and SIGTERM and SIGINT as a call on that loop.
// Only the toolkit program runs it (the Qt window, the settings dialog).
#pragma once

#include "../display/display.h"

#include <QObject>

#include <functional>
#include <map>
#include <utility>

class QTimer;
class QSocketNotifier;

namespace display {

// Timers as QTimers, message boxes as real modal boxes, closing as a queued teardown.
class QtBackend final : public HostBackend {
public:
    QtBackend();
    ~QtBackend() override;
    void TimerSet(HWND window, UINT_PTR id, UINT periodMs) override;
    void TimerKilled(HWND window, UINT_PTR id) override;
    int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) override;
    void CloseRequested(HWND window) override;

    // Shows the window after each delivered tick, and ticks only while the output says its
    // window can be seen; null: nothing shown.
    void SetOutput(Output* output);
    // While not seen, no timer runs (no tick and no wakeup); seen again, each starts anew.
    void SetSeen(bool seen);
    bool Seen() const { return seen_; }
    // Timer expiries seen, whether or not the host let the message through.
    long TimerFirings() const { return firings_; }
    // The teardown has run (WM_DESTROY sent, loop told to end).
    bool TornDown() const { return tornDown_; }

private:
    void Fire(HWND window, UINT_PTR id);
    void TearDown(HWND window);

    std::map<std::pair<HWND, UINT_PTR>, QTimer*> timers_;
    Output* output_ = nullptr;
    bool seen_ = true;
    long firings_ = 0;
    bool tornDown_ = false;
};

// SIGTERM and SIGINT become a call on the event loop (self-pipe and socket notifier): a
// signal handler may do nothing but write a byte.
class TerminationWatch final : public QObject {
public:
    // onSignal runs on the loop's thread once per signal.
    explicit TerminationWatch(std::function<void()> onSignal);
    ~TerminationWatch() override;
    bool ok() const { return notifier_ != nullptr; }

private:
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace display
