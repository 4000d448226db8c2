// The offscreen host, and the seam's registry (backend.h).
//   CurrentBackend: the display host installed last, else this offscreen host.
//   InstallBackend: makes a display host the current one; null goes back to the offscreen host.
//   Offscreen TimerSet / TimerKilled: nothing to arm; whoever drives the window (render, a test)
//     sends WM_TIMER itself.
//   Offscreen ShowMessageBox: recorded (OffscreenMessageBoxes) and answered IDOK at once.
//   Offscreen CloseRequested: nothing to take down; the driver destroys the window.
// Left out: a clock of its own (GetCalendarTime is pinned through PinCalendarTime instead).
#include "backend.h"
#include "offscreen.h"

namespace {

std::vector<MessageBoxRecord>& Boxes() {
    static std::vector<MessageBoxRecord> boxes;
    return boxes;
}

class OffscreenBackend final : public HostBackend {
public:
    void TimerSet(HWND, UINT_PTR, UINT) override {}
    void TimerKilled(HWND, UINT_PTR) override {}
    int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) override {
        Boxes().push_back({owner, text ? text : "", caption ? caption : "", type});
        return IDOK;
    }
    void CloseRequested(HWND) override {}
};

OffscreenBackend offscreen;
HostBackend* installed = nullptr;

}  // namespace

HostBackend& CurrentBackend() { return installed ? *installed : offscreen; }
void InstallBackend(HostBackend* backend) { installed = backend; }

const std::vector<MessageBoxRecord>& OffscreenMessageBoxes() { return Boxes(); }
void ForgetOffscreenMessageBoxes() { Boxes().clear(); }
