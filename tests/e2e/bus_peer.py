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
#   bus_peer.py session-manager     owns org.gnome.SessionManager with an idle inhibition held
#                                   (IsInhibited(8) true) until a line "release" (InhibitorRemoved,
#                                   "released" printed)
#   bus_peer.py logind              on the system bus: owns org.freedesktop.login1, the session
#                                   locked (LockedHint true) until a line "unlock" (PropertiesChanged,
#                                   "unlocked" printed)
#   bus_peer.py take-name           takes org.freedesktop.ScreenSaver over (as a desktop's own
#                                   service started after the watch may), and holds it while it runs
# Each that owns a name prints "ready" once it does.
# One line on standard error and status 1 when the bus refuses.
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus() if sys.argv[1:2] == ['logind'] else dbus.SessionBus()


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
    print('ready', flush=True)

    def handle(line):
        if line == 'unlock':
            shield.active = False
            shield.ActiveChanged(False)
            print('unlocked', flush=True)
    on_lines(handle)
    del name


class SessionManager(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, '/org/gnome/SessionManager')
        self.held = True

    @dbus.service.method('org.gnome.SessionManager', in_signature='u', out_signature='b')
    def IsInhibited(self, flags):
        return self.held and bool(flags & 8)

    @dbus.service.signal('org.gnome.SessionManager', signature='o')
    def InhibitorRemoved(self, inhibitor):
        pass


def session_manager():
    name = dbus.service.BusName('org.gnome.SessionManager', bus)
    manager = SessionManager()
    print('ready', flush=True)

    def handle(line):
        if line == 'release':
            manager.held = False
            manager.InhibitorRemoved('/org/gnome/SessionManager/Inhibitor1')
            print('released', flush=True)
    on_lines(handle)
    del name


class Session(dbus.service.Object):
    # Answers on the caller's own path ("auto") and on the session's.
    def __init__(self, path):
        super().__init__(bus, path)
        self.locked = True

    @dbus.service.method('org.freedesktop.DBus.Properties', in_signature='ss', out_signature='v')
    def Get(self, interface, prop):
        if interface == 'org.freedesktop.login1.Session' and prop == 'LockedHint':
            return dbus.Boolean(self.locked)
        raise dbus.exceptions.DBusException('no such property', name='org.freedesktop.DBus.Error.UnknownProperty')

    @dbus.service.signal('org.freedesktop.DBus.Properties', signature='sa{sv}as')
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


def logind():
    name = dbus.service.BusName('org.freedesktop.login1', bus)
    sessions = [Session('/org/freedesktop/login1/session/auto'), Session('/org/freedesktop/login1/session/_31')]
    print('ready', flush=True)

    def handle(line):
        if line == 'unlock':
            for session in sessions:
                session.locked = False
            sessions[1].PropertiesChanged('org.freedesktop.login1.Session', {'LockedHint': dbus.Boolean(False)}, [])
            print('unlocked', flush=True)
    on_lines(handle)
    del name


def take_name():
    got = bus.request_name('org.freedesktop.ScreenSaver', dbus.bus.NAME_FLAG_REPLACE_EXISTING)
    if got != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit(f'bus_peer: org.freedesktop.ScreenSaver not taken over: {got}')
    print('ready', flush=True)
    on_lines(lambda line: None)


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
        elif what == 'session-manager' and len(argv) == 2:
            session_manager()
        elif what == 'logind' and len(argv) == 2:
            logind()
        elif what == 'take-name' and len(argv) == 2:
            take_name()
        else:
            sys.exit('usage: bus_peer.py inhibit | uninhibit COOKIE | simulate | active | lock-screen | session-manager | logind | take-name')
    except dbus.exceptions.DBusException as e:
        sys.exit(f'bus_peer: {e.get_dbus_name()}: {e.get_dbus_message()}')


main(sys.argv)
