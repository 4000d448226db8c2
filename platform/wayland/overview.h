// GNOME's Activities overview, closed before the full-screen saver shows: while it is open (as
// after login) gnome-shell shows a new toplevel as a thumbnail in it and sends keys to its
// search. The overview answers on the session bus (org.gnome.Shell's OverviewActive).
#pragma once

namespace wayland {

// Sets OverviewActive to false where the session bus has org.gnome.Shell: one call, waited on
// for half a second at most, so the first frame is not held back. No bus, no such name, a
// refusal, no libsystemd to load, or a build without sd-bus: nothing is done and nothing said.
// No bus and no name is ever started; libsystemd is loaded on the first call.
void CloseOverview();

}  // namespace wayland
