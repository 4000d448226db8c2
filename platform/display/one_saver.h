// One saver a session: a second full-screen saver, or a second background, on a display that
// already shows one ends at once (an idle daemon's second trigger, a second login script), with
// status 0, no surface and no line. A background and a full-screen saver are of different kinds
// (an idle daemon's saver shows over a running background). A window given to draw in (a
// preview, a daemon's window per monitor) is never asked, nor are the scenes of the monitors'
// and outputs' parents, which are forked from the saver that holds the slot.
//   The slot is an flock on "cosmoria-KIND-PLACE.lock" in $XDG_RUNTIME_DIR, held for the saver's
//   life on a descriptor closed on exec: a saver that crashed holds nothing. The folder must be a
//   real folder of this user's that no one else may enter (mode 0700, as the session makes it),
//   and the file a plain one of this user's that no one else may read or write: else nothing is
//   locked and the saver runs, never stopped by what another user could have planted.
#pragma once

#include <string>

class SaverSlot {
public:
    // kind: "fullscreen", "background" or "idle" (the idle watch); place: the session's Place()
    // (display_system.h).
    SaverSlot(const std::string& kind, const std::string& place);
    ~SaverSlot();
    SaverSlot(const SaverSlot&) = delete;
    SaverSlot& operator=(const SaverSlot&) = delete;

    // Another live saver of this kind holds the place: this one ends.
    bool HeldElsewhere() const { return elsewhere_; }
    // This saver holds it (false as well where no lock could safely be made).
    bool Held() const { return fd_ >= 0; }
    // The lock's path, or empty where none was safe.
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    bool elsewhere_ = false;
    std::string path_;
};
