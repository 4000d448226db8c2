// The outputs' parent: a scene per output, each in a process of its own, because the simulation
// keeps one universe per process and a Wayland surface belongs to the connection that made it.
//   The parent keeps a connection that only listens to the registry: an output announced gets a
//     scene at once (the lowest free index, for its seed), an output withdrawn has its scene
//     ended at once. The scenes connect anew (scene.cpp).
//   Seeds: scene i pins its calendar time to SceneSeed of the parent's time and i, so output 0
//     keeps the seed a single scene would have, as on X11's monitors.
//   Full screen: a scene that ends by itself (input, the compositor's close) ends all the
//     others, and the run with its status. The background: only SIGTERM or SIGINT end it.
//   A scene whose output went away ends alone (a scene takes a new size or scale itself). A
//     scene that lost the connection, or the parent's own connection breaking: one line, every scene ended, status 2. A scene killed by
//     a signal, or one that failed, ends the others as on X11 (display/supervisor.h): "the
//     scene of output N was ended by SIGKILL" and status 3; a failure's own status.
//   The scenes' standard error passes through the parent, each different line once.
//   SIGTERM and SIGINT: every scene ended, status 0. The scenes die with the parent.
//   The parent runs on the one loop (display/loop.h) and its scenes under the one supervisor
//     (display/supervisor.h); it keeps only which outputs there are.
//   Before anything is shown, the compositor's protocols are checked: the background without
//     layer-shell is one line and status 2. Full screen closes GNOME's Activities overview
//     first (overview.h), which would otherwise show the scenes as thumbnails.
// Left out: --span (a surface covers one output).
#include "wayland.h"

#include "overview.h"
#include "scene.h"
#include "../core/backend.h"
#include "../display/display.h"
#include "../display/loop.h"
#include "../display/supervisor.h"
#include "../core/scene_seed.h"

#include <wayland-client.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wayland {

namespace {

class Parent {
public:
    Parent(OutputCover cover, int scale) : cover_(cover), scale_(scale) {}

    int Run() {
        if (!supervisor_.Begin([this](size_t index, int status) { return Ended(index, status); })) return 2;

        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr) {
            const char* name = std::getenv("WAYLAND_DISPLAY");
            return Say(std::string("no display: cannot connect to the Wayland display ") +
                       (name != nullptr && *name != '\0' ? name : "wayland-0"));
        }
        wl_registry* registry = wl_display_get_registry(display_);
        wl_registry_add_listener(registry, &RegistryListener, this);
        if (wl_display_roundtrip(display_) < 0) return Say("the Wayland display went away while the saver was starting");
        if (cover_ == OutputCover::Background && !layerShell_)
            return Say("the desktop background needs a compositor with the layer-shell protocol "
                       "(zwlr_layer_shell_v1), and this one has none");
#ifndef COSMORIA_HAVE_LAYER_SHELL
        if (cover_ == OutputCover::Background)
            return Say("the desktop background needs the layer-shell protocol, and this build has none");
#endif
        if (cover_ == OutputCover::FullScreen && !wmBase_)
            return Say("full screen needs a compositor with xdg-shell (xdg_wm_base), and this one has none");

        if (cover_ == OutputCover::FullScreen) CloseOverview();
        base_ = GetCalendarTime();
        started_ = true;
        for (uint32_t name : announced_) Start(name);
        const int fd = wl_display_get_fd(display_);
        loop_.WatchAround(fd, [this] { return BeforeWait(); }, [this](short revents) { AfterWait(revents); });
        const int code = loop_.Run();
        loop_.Unwatch(fd);
        supervisor_.PassOnTheRest();
        supervisor_.StopAll();
        wl_registry_destroy(registry);
        wl_display_disconnect(display_);
        return code;
    }

private:
    int Say(const std::string& line) {
        std::fprintf(stderr, "cosmoria: %s\n", line.c_str());
        return 2;
    }

    // The registry's events taken and the requests sent before the loop waits; read after.
    short BeforeWait() {
        prepared_ = false;
        while (wl_display_prepare_read(display_) != 0)
            if (wl_display_dispatch_pending(display_) < 0) return loop_.Quit(Lost()), 0;
        prepared_ = true;
        wl_display_flush(display_);
        return POLLIN;
    }
    void AfterWait(short revents) {
        if (!prepared_) return;
        prepared_ = false;
        if ((revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            if (wl_display_read_events(display_) < 0) return loop_.Quit(Lost());
        } else {
            wl_display_cancel_read(display_);
        }
        if (wl_display_dispatch_pending(display_) < 0) loop_.Quit(Lost());
    }

    int Lost() { return Say("the Wayland display went away"); }

    // A scene that ended unasked: the run's status when that ends the run.
    std::optional<int> Ended(size_t index, int status) {
        if (const auto it = scenes_.find(index); it != scenes_.end()) scenes_.erase(it);
        const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (exit == SceneOutputGone) return std::nullopt;
        if (exit == SceneDisplayLost) return Lost();
        // Input, or the compositor's close, ends the full-screen saver with 0; the background
        // has no input: a scene that ends by itself with 0 ends alone.
        if (exit == 0) {
            if (cover_ == OutputCover::Background) return std::nullopt;
            return 0;
        }
        return supervisor_.Tell(index, status);
    }

    // At the lowest free place (its seed).
    void Start(uint32_t output) {
        const size_t index = supervisor_.FreeIndex();
        // The parent's socket is closed, never spoken on: the scene makes its own connection.
        const bool started = supervisor_.Start(
            index, base_, [this] { close(wl_display_get_fd(display_)); },
            [this, output] { return RunScene(output, cover_, scale_); });
        if (started) scenes_[index] = output;
    }

    static void Global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t) {
        auto* self = static_cast<Parent*>(data);
        if (std::strcmp(interface, wl_output_interface.name) == 0) {
            self->announced_.push_back(name);
            if (self->started_) self->Start(name);
        } else if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) {
            self->layerShell_ = true;
        } else if (std::strcmp(interface, "xdg_wm_base") == 0) {
            self->wmBase_ = true;
        }
    }
    static void GlobalRemoved(void* data, wl_registry*, uint32_t name) {
        auto* self = static_cast<Parent*>(data);
        std::erase(self->announced_, name);
        for (auto it = self->scenes_.begin(); it != self->scenes_.end();) {
            if (it->second != name) {
                ++it;
                continue;
            }
            self->supervisor_.Stop(it->first);
            it = self->scenes_.erase(it);
        }
    }
    static constexpr wl_registry_listener RegistryListener = {Global, GlobalRemoved};

    const OutputCover cover_;
    const int scale_;
    display::Loop loop_;
    display::Supervisor supervisor_{loop_, "output"};
    wl_display* display_ = nullptr;
    bool prepared_ = false;  // a read of the connection prepared before the wait
    bool layerShell_ = false;
    bool wmBase_ = false;
    bool started_ = false;
    DWORD base_ = 0;
    std::vector<uint32_t> announced_;     // the outputs' registry names
    std::map<size_t, uint32_t> scenes_;  // each running scene's place and output
};

}  // namespace

int RunOutputs(OutputCover cover, int scale) {
    Parent parent(cover, scale);
    return parent.Run();
}

}  // namespace wayland
