// Window objects, timers and message boxes on Linux.
//   SetTimer: one entry per (window, id); setting an id again restarts it with the new period.
//     Periods below 10 ms run at 10 ms (the shortest period the host offers). The host delivers
//     WM_TIMER; messages never pile up: a timer that fell behind fires once. Returns the id
//     (or 1 for id 0), 0 when the window is gone or a test switch refuses it.
//   KillTimer: removes the entry; FALSE when there was none.
//   MessageBoxA: a modal box with an OK button, shown by the host; offscreen it is recorded
//     and answered IDOK at once (offscreen.cpp).
// Left out: timer procedures, thread timers, window classes, CreateWindow (the host creates
//   the one saver window itself).
#include "backend.h"
#include "objects.h"
#include "testing.h"

#include <algorithm>
#include <set>

namespace {

std::set<HWND>& LiveWindows() {
    static std::set<HWND> live;
    return live;
}

}  // namespace

HWND CreateWindowObject(WNDPROC proc, int width, int height) {
    auto* window = new HWND__;
    window->proc = proc;
    // The client area is the surface's: the program lays its scene out on what is drawn.
    window->width = std::clamp(width, 0, Surface::MaxSide);
    window->height = std::clamp(height, 0, Surface::MaxSide);
    if (!window->surface.Resize(window->width, window->height)) {
        delete window;
        return nullptr;
    }
    window->dc.window = window;
    window->dc.realised.reserve(256);
    LiveWindows().insert(window);
    return window;
}

void DestroyWindowObject(HWND window) {
    if (LiveWindows().erase(window) == 0) return;
    for (const TimerEntry& t : window->timers) CurrentBackend().TimerKilled(window, t.id);
    delete window;
}

bool IsWindowObject(HWND window) { return window != nullptr && LiveWindows().count(window) != 0; }

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs, TIMERPROC) {
    if (!IsWindowObject(window) || platform_testing::Fail().setTimer.Fails()) return 0;
    if (id == 0) id = 1;
    UINT period = std::max<UINT>(periodMs, 10);
    auto it = std::find_if(window->timers.begin(), window->timers.end(),
                           [id](const TimerEntry& t) { return t.id == id; });
    if (it == window->timers.end())
        window->timers.push_back({id, period});
    else
        it->periodMs = period;
    ++platform_testing::Count().timersSet;
    CurrentBackend().TimerSet(window, id, period);
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    if (!IsWindowObject(window)) return FALSE;
    auto it = std::find_if(window->timers.begin(), window->timers.end(),
                           [id](const TimerEntry& t) { return t.id == id; });
    if (it == window->timers.end()) return FALSE;
    window->timers.erase(it);
    ++platform_testing::Count().timersKilled;
    CurrentBackend().TimerKilled(window, id);
    return TRUE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return CurrentBackend().ShowMessageBox(owner, text, caption, type);
}
