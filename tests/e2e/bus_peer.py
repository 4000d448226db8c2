#!/usr/bin/python3
# A peer of the idle watch's session bus, as players and desktops are, for its end-to-end cases:
#   bus_peer.py inhibit             Inhibit over org.freedesktop.ScreenSaver; prints the cookie and
#                                   "held", then holds it while it runs: a line "release" on standard
#                                   input calls UnInhibit and prints "released"; end of input leaves
#                                   the bus without it
#   bus_peer.py uninhibit COOKIE    UnInhibit of that cookie from this peer, then leaves
#   bus_peer.py simulate            SimulateUserActivity, then leaves
#   bus_peer.py active              prints GetActive's answer
#   bus_peer.py lock-screen         owns org.gnome.ScreenSaver, its screen shield up (GetActive true)
#                                   until a line "unlock" (ActiveChanged false, "unlocked" printed)
# One line on standard error and status 1 when the bus refuses.
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


def screensaver():
    return dbus.Interface(bus.get_object('org.freedesktop.ScreenSaver', '/org/freedesktop/ScreenSaver'),
                          'org.freedesktop.ScreenSaver')


def on_lines(handle):
    loop = GLib.MainLoop()

    def readable(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        handle(line.strip())
        return True
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, readable)
    loop.run()


def inhibit():
    cookie = screensaver().Inhibit('bus_peer', 'a film')
    print(int(cookie), flush=True)
    print('held', flush=True)

    def handle(line):
        if line == 'release':
            screensaver().UnInhibit(cookie)
            print('released', flush=True)
    on_lines(handle)


class Shield(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, '/org/gnome/ScreenSaver')
        self.active = True

    @dbus.service.method('org.gnome.ScreenSaver', out_signature='b')
    def GetActive(self):
        return self.active

    @dbus.service.signal('org.gnome.ScreenSaver', signature='b')
    def ActiveChanged(self, active):
        pass


def lock_screen():
    name = dbus.service.BusName('org.gnome.ScreenSaver', bus)
    shield = Shield()
    print('locked', flush=True)

    def handle(line):
        if line == 'unlock':
            shield.active = False
            shield.ActiveChanged(False)
            print('unlocked', flush=True)
    on_lines(handle)
    del name


def main(argv):
    what = argv[1] if len(argv) > 1 else ''
    try:
        if what == 'inhibit' and len(argv) == 2:
            inhibit()
        elif what == 'uninhibit' and len(argv) == 3:
            screensaver().UnInhibit(dbus.UInt32(int(argv[2])))
        elif what == 'simulate' and len(argv) == 2:
            screensaver().SimulateUserActivity()
        elif what == 'active' and len(argv) == 2:
            print(bool(screensaver().GetActive()))
        elif what == 'lock-screen' and len(argv) == 2:
            lock_screen()
        else:
            sys.exit('usage: bus_peer.py inhibit | uninhibit COOKIE | simulate | active | lock-screen')
    except dbus.exceptions.DBusException as e:
        sys.exit(f'bus_peer: {e.get_dbus_name()}: {e.get_dbus_message()}')


main(sys.argv)
