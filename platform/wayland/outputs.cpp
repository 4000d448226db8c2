// The outputs' parent: a scene per output, each in a process of its own, because the simulation
// keeps one universe per process and a Wayland surface belongs to the connection that made it.
//   The parent keeps a connection that only listens to the registry: an output announced gets a
//     scene at once (the lowest free index, for its seed), an output withdrawn has its scene
//     ended at once. The scenes connect anew (scene.cpp).
//   Seeds: scene i pins its calendar time to SceneSeed of the parent's time and i, so output 0
//     keeps the seed a single scene would have, as on X11's monitors.
//   Full screen: a scene that ends by itself (input, the compositor's close) ends all the
//     others, and the run with its status. The background: only SIGTERM or SIGINT end it.
//   A scene whose output went away ends alone; one whose output changed its size or scale is
//     started again at once, with its index and so its seed. A scene that lost the connection, or the
//     parent's own connection breaking: one line, every scene ended, status 2.
//   SIGTERM and SIGINT: every scene ended, status 0. The scenes die with the parent.
//   The parent runs on the one loop (display/loop.h): the registry's connection read around its
//     wait, the signals and the children's ends as calls on it.
//   Before anything is shown, the compositor's protocols are checked: the background without
//     layer-shell is one line and status 2.
// Left out: --span (a surface covers one output).
#include "wayland.h"

#include "scene.h"
#include "../backend.h"
#include "../display/display.h"
#include "../display/loop.h"
#include "../scene_seed.h"

#include <wayland-client.h>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace wayland {

bool SocketPresent() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::string socket = name != nullptr && *name != '\0' ? name : "wayland-0";
    if (socket[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0') return false;
        socket = std::string(runtime) + "/" + socket;
    }
    struct stat info{};
    return stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

namespace {

struct Child {
    uint32_t output = 0;  // the output's registry name
    size_t index = 0;
    pid_t pid = -1;
    bool stopping = false;  // ended by us: its end is no event
};

class Parent {
public:
    Parent(Cover cover, int scale) : cover_(cover), scale_(scale) {}

    int Run() {
        const bool heard = loop_.CatchTermination([this] { loop_.Quit(0); }) && loop_.CatchChildren([this] {
            int code = -1;
            if (Reap(code)) loop_.Quit(code);
        });
        if (!heard) return Say(std::string("cannot watch for signals: ") + std::strerror(errno));

        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr) {
            const char* name = std::getenv("WAYLAND_DISPLAY");
            return Say(std::string("no display: cannot connect to the Wayland display ") +
                       (name != nullptr && *name != '\0' ? name : "wayland-0"));
        }
        wl_registry* registry = wl_display_get_registry(display_);
        wl_registry_add_listener(registry, &RegistryListener, this);
        if (wl_display_roundtrip(display_) < 0) return Say("the Wayland display went away while the saver was starting");
        if (cover_ == Cover::Background && !layerShell_)
            return Say("the desktop background needs a compositor with the layer-shell protocol "
                       "(zwlr_layer_shell_v1), and this one has none");
#ifndef COSMORIA_HAVE_LAYER_SHELL
        if (cover_ == Cover::Background)
            return Say("the desktop background needs the layer-shell protocol, and this build has none");
#endif
        if (cover_ == Cover::FullScreen && !wmBase_)
            return Say("full screen needs a compositor with xdg-shell (xdg_wm_base), and this one has none");

        base_ = GetCalendarTime();
        started_ = true;
        for (uint32_t name : announced_) Start(name);
        const int fd = wl_display_get_fd(display_);
        loop_.WatchAround(fd, [this] { return BeforeWait(); }, [this](short revents) { AfterWait(revents); });
        const int code = loop_.Run();
        loop_.Unwatch(fd);
        StopAll();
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

    // The scenes that ended. True, with the run's status, when that ends the run.
    bool Reap(int& code) {
        int status = 0;
        pid_t pid;
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
            auto it = std::find_if(children_.begin(), children_.end(), [pid](const Child& c) { return c.pid == pid; });
            if (it == children_.end()) continue;
            const Child child = *it;
            children_.erase(it);
            if (child.stopping) continue;
            const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (exit == SceneOutputGone) continue;
            if (exit == SceneChanged) {
                if (std::find(announced_.begin(), announced_.end(), child.output) != announced_.end())
                    Start(child.output, child.index);
                continue;
            }
            if (exit == SceneDisplayLost) {
                code = Lost();
                return true;
            }
            if (exit < 0) {
                code = Say("the scene of output " + std::to_string(child.index + 1) + " ended by signal " +
                           std::to_string(WTERMSIG(status)));
                return true;
            }
            // The background has no input: a scene that ends by itself with 0 ends alone.
            if (cover_ == Cover::Background && exit == 0) continue;
            code = exit;
            return true;
        }
        return false;
    }

    // index: the scene's place (its seed); by default the lowest free one.
    void Start(uint32_t output, size_t index = SIZE_MAX) {
        if (index == SIZE_MAX) {
            index = 0;
            while (std::any_of(children_.begin(), children_.end(), [index](const Child& c) { return c.index == index; }))
                ++index;
        }
        std::fflush(nullptr);
        const pid_t parent = getpid();
        // Held over the fork: the child hears them only once it has its own signal pipe.
        sigset_t held, before;
        sigemptyset(&held);
        for (int signal : {SIGTERM, SIGINT, SIGCHLD}) sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &before);
        const pid_t pid = fork();
        if (pid == 0) RunChild(output, index, parent, before);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (pid < 0) {
            Say("cannot start the scene of output " + std::to_string(index + 1) + ": " + std::strerror(errno));
            return;
        }
        children_.push_back({output, index, pid, false});
    }

    [[noreturn]] void RunChild(uint32_t output, size_t index, pid_t parent, const sigset_t& unblocked) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);
        // The parent's socket is closed, never spoken on: the scene makes its own connection.
        close(wl_display_get_fd(display_));
        display::ForgetSignals();
        sigprocmask(SIG_SETMASK, &unblocked, nullptr);
        PinCalendarTime(SceneSeed(base_, index));
        const int code = RunScene(output, cover_, scale_);
        std::fflush(nullptr);
        _exit(code);
    }

    void Stop(Child& child) {
        if (child.stopping) return;
        child.stopping = true;
        kill(child.pid, SIGTERM);
    }

    // Every scene told to end, then waited for; one that lingers past two seconds is killed.
    void StopAll() {
        for (Child& child : children_) Stop(child);
        const int64_t start = loop_.NowMs();
        bool killed = false;
        while (!children_.empty()) {
            int status = 0;
            const pid_t pid = waitpid(-1, &status, WNOHANG);
            if (pid > 0) {
                std::erase_if(children_, [pid](const Child& c) { return c.pid == pid; });
                continue;
            }
            if (pid < 0 && errno == ECHILD) break;
            if (!killed && loop_.NowMs() - start > 2000) {
                for (const Child& child : children_) kill(child.pid, SIGKILL);
                killed = true;
            }
            usleep(5000);
        }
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
        for (Child& child : self->children_)
            if (child.output == name) self->Stop(child);
    }
    static constexpr wl_registry_listener RegistryListener = {Global, GlobalRemoved};

    const Cover cover_;
    const int scale_;
    display::Loop loop_;
    wl_display* display_ = nullptr;
    bool prepared_ = false;  // a read of the connection prepared before the wait
    bool layerShell_ = false;
    bool wmBase_ = false;
    bool started_ = false;
    DWORD base_ = 0;
    std::vector<uint32_t> announced_;
    std::vector<Child> children_;
};

}  // namespace

int RunOutputs(Cover cover, int scale) {
    Parent parent(cover, scale);
    return parent.Run();
}

}  // namespace wayland
