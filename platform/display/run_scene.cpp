// One scene on the one loop, for any display system (run_scene.h).
#include "run_scene.h"

#include "../core/backend.h"
#include "../host/toolkit_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace display {

namespace {

// Long enough to let an interactive resize finish before the encounter starts again.
constexpr int ResizeSettleMs = 150;

bool StopBox() { return TerminationAsked(); }

}  // namespace

int RunScene(const SceneSetup& setup) {
    SetSaverMode(setup.mode);
    Loop loop;
    LoopBackend backend(loop,
                        [](const char* text, const char* caption) { return ShowMessageBoxByToolkit(text, caption, StopBox); });
    InstallBackend(&backend);
    struct Uninstall {
        ~Uninstall() { InstallBackend(nullptr); }
    } uninstall;

    HWND window = nullptr;
    const bool heard = loop.CatchTermination([&] {
        if (IsWindowObject(window) && window->created)
            HostBeginClose(window);
        else
            loop.Quit(0);
    });
    if (!heard) {
        std::fprintf(stderr, "cosmoria: cannot watch for signals: %s\n", std::strerror(errno));
        return 2;
    }

    std::string error;
    std::unique_ptr<Output> output = setup.prepare(loop, error);
    if (output == nullptr) {
        if (setup.lost()) return 2;
        std::fprintf(stderr, "cosmoria: %s\n", error.c_str());
        return 2;
    }

    CreateFailure why = CreateFailure::None;
    window = HostCreateSaverWindow(output->ClientWidth(), output->ClientHeight(), &why);
    if (window == nullptr) {
        if (TerminationAsked()) return 0;
        if (setup.lost()) return 2;
        TellCreationFailure(why, output->ClientWidth(), output->ClientHeight());
        return 1;
    }
    if (TerminationAsked() || !output->Show(window, error)) {
        // Asked to end, or the preview's parent went away, while the window was being made;
        // unless the parent went with the whole display.
        const bool gone = !TerminationAsked() && setup.lost();
        HostDestroySaverWindow(window);
        output->Close();
        return gone ? 2 : 0;
    }
    backend.SetOutput(output.get());
    setup.attach(loop);
    // A new window at the new size: a new encounter, as the monitors get on a new layout.
    Loop::TimerId resize = 0;
    output->OnResized([&] {
        loop.Stop(resize);
        resize = loop.Start(ResizeSettleMs, 0, [&] {
            resize = 0;
            if (!IsWindowObject(window) || window->closing) return;
            HostDestroySaverWindow(window);
            window = HostCreateSaverWindow(output->ClientWidth(), output->ClientHeight());
            if (window == nullptr) {
                std::fprintf(stderr, "cosmoria: the saver window could not be made again at %dx%d\n",
                             output->ClientWidth(), output->ClientHeight());
                loop.Quit(1);
                return;
            }
            output->Adopt(window);
        });
    });
    if (setup.started) setup.started();
    const int code = loop.Run();
    output->OnResized(nullptr);
    if (IsWindowObject(window)) HostDestroySaverWindow(window);
    output->Close();
    backend.SetOutput(nullptr);
    return code;
}

}  // namespace display
