// What every screen output shares: the Output interface that an output (x11/, qtwindow/)
// implements, the backend that runs the saver window's timers and boxes on Qt's loop
// (display_backend.cpp), and the signal watch. The modes (modes/saver_modes.cpp) pick an output.
#pragma once

#include "../objects.h"
#include "../backend.h"
#include "monitor_layout.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

class QTimer;
class QSocketNotifier;

namespace display {

// What shows one saver window's surface on a screen. Prepared before the saver window exists
// (its client size comes from here), shown once creation has succeeded: a box that creation
// shows then stays above nothing of ours.
class Output {
public:
    virtual ~Output() = default;
    // The client area in device pixels: one star is one physical pixel.
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    // Creates and maps the native window for the created saver window. False, with a
    // one-line reason, when that is impossible (the preview parent is already gone).
    virtual bool Show(HWND window, std::string& error) = 0;
    // After a tick: sends what changed (or all of it) and starts a new list of changes.
    virtual void Present(HWND window) = 0;
    // The saver window is gone: stop drawing and take the native window down.
    virtual void Close() = 0;

    // The saver window was made again, at the client size now given, after Resized: its
    // surface is what is drawn from now on, on a window cleared to black.
    virtual void Adopt(HWND) {}

    // Who hears that the window can no longer, or again, be seen (the backend: its ticks stop
    // meanwhile), and that the window it lives in took another size (the mode: a new saver
    // window at the new ClientWidth and ClientHeight). An output may never call either.
    void OnSeen(std::function<void(bool)> seen) { seen_ = std::move(seen); }
    void OnResized(std::function<void()> resized) { resized_ = std::move(resized); }

protected:
    void Seen(bool seen) {
        if (seen_) seen_(seen);
    }
    void Resized() {
        if (resized_) resized_();
    }

private:
    std::function<void(bool)> seen_;
    std::function<void()> resized_;
};

// Timers as QTimers, message boxes as real modal boxes, closing as a queued teardown.
class DisplayBackend final : public HostBackend {
public:
    DisplayBackend();
    ~DisplayBackend() override;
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

// Until a TerminationWatch is in place, nothing is shown and nothing needs undoing: SIGTERM
// and SIGINT end the process at once with status 0. Called first thing in a mode that shows
// a window, so that a signal while the display is checked or Qt starts is no death by it.
void EndOnTermination();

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
