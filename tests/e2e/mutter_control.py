#!/usr/bin/python3
# What the mutter end-to-end cases ask of mutter over its session bus:
#   mutter_control.py monitors              each monitor's connector, mode size and scale, a line each
#   mutter_control.py scales CONN=S...       the monitors side by side, left to right in that order, each
#                                           at its scale (ApplyMonitorsConfig, for this session only)
#   mutter_control.py shot CONN FILE         one frame of the monitor as a PNG (ScreenCast over PipeWire,
#                                           read by gst-launch-1.0)
#   mutter_control.py pointer                a pointer of its own (RemoteDesktop) while it runs: each
#                                           line "DX DY" read on standard input moves it by that much
#                                           and is answered "moved"; "ready" once the pointer is there
# One line on standard error and status 1 when mutter refuses or does not answer.
import subprocess
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


def interface(name, path, iface):
    return dbus.Interface(bus.get_object(name, path), iface)


def display_config():
    return interface('org.gnome.Mutter.DisplayConfig', '/org/gnome/Mutter/DisplayConfig',
                     'org.gnome.Mutter.DisplayConfig')


def current_state():
    serial, monitors, logical, props = display_config().GetCurrentState()
    found = {}
    for (connector, _vendor, _product, _serial), modes, _props in monitors:
        for mode in modes:
            if mode[6].get('is-current', False):
                found[str(connector)] = (str(mode[0]), int(mode[1]), int(mode[2]), [float(s) for s in mode[5]])
    scales = {}
    for _x, _y, scale, _transform, _primary, connectors, _props in logical:
        for connector in connectors:
            scales[str(connector[0])] = float(scale)
    # Layout mode 1: positions in logical pixels; 2 (mutter's default): in physical ones.
    return serial, found, scales, int(props.get('layout-mode', 1))


def monitors():
    _serial, found, scales, _layout = current_state()
    for connector, (_mode, width, height, _supported) in sorted(found.items()):
        print(f'{connector} {width}x{height} {scales.get(connector, 0):g}')


def set_scales(pairs):
    serial, found, _scales, layout = current_state()
    logical, x = [], 0
    for i, pair in enumerate(pairs):
        connector, _, scale = pair.partition('=')
        if connector not in found:
            sys.exit(f'mutter_control: no monitor {connector}')
        mode, width, height, supported = found[connector]
        scale = float(scale)
        if not any(abs(scale - s) < 1e-6 for s in supported):
            sys.exit(f'mutter_control: {connector} takes no scale {scale:g} (only {supported})')
        logical.append(dbus.Struct((dbus.Int32(x), dbus.Int32(0), dbus.Double(scale), dbus.UInt32(0),
                                    dbus.Boolean(i == 0),
                                    dbus.Array([dbus.Struct((connector, mode, dbus.Dictionary({}, signature='sv')))],
                                               signature='(ssa{sv})'))))
        x += round(width / scale) if layout == 1 else width
    display_config().ApplyMonitorsConfig(dbus.UInt32(serial), dbus.UInt32(1),
                                         dbus.Array(logical, signature='(iiduba(ssa{sv}))'),
                                         dbus.Dictionary({}, signature='sv'))


def shot(connector, path):
    cast = interface('org.gnome.Mutter.ScreenCast', '/org/gnome/Mutter/ScreenCast', 'org.gnome.Mutter.ScreenCast')
    session_path = cast.CreateSession(dbus.Dictionary({}, signature='sv'))
    session = interface('org.gnome.Mutter.ScreenCast', session_path, 'org.gnome.Mutter.ScreenCast.Session')
    # cursor-mode 0: no pointer in the picture.
    stream_path = session.RecordMonitor(connector, dbus.Dictionary({'cursor-mode': dbus.UInt32(0)}, signature='sv'))
    stream = interface('org.gnome.Mutter.ScreenCast', stream_path, 'org.gnome.Mutter.ScreenCast.Stream')
    loop = GLib.MainLoop()
    node = []

    def added(node_id):
        node.append(int(node_id))
        loop.quit()

    stream.connect_to_signal('PipeWireStreamAdded', added)
    session.Start()
    GLib.timeout_add_seconds(10, loop.quit)
    loop.run()
    try:
        if not node:
            sys.exit('mutter_control: the screen cast gave no PipeWire stream in 10 s')
        done = subprocess.run(['gst-launch-1.0', '-q', 'pipewiresrc', f'path={node[0]}', 'num-buffers=1', '!',
                               'videoconvert', '!', 'pngenc', '!', 'filesink', f'location={path}'],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=20)
        if done.returncode != 0:
            sys.exit(f'mutter_control: gst-launch-1.0 failed: {done.stderr.strip()[-200:]}')
    finally:
        session.Stop()


def pointer():
    desktop = interface('org.gnome.Mutter.RemoteDesktop', '/org/gnome/Mutter/RemoteDesktop',
                        'org.gnome.Mutter.RemoteDesktop')
    session = interface('org.gnome.Mutter.RemoteDesktop', desktop.CreateSession(),
                        'org.gnome.Mutter.RemoteDesktop.Session')
    # The session's devices stay as long as it does: a client binds the seat's pointer when it
    # appears, so motions sent at once, with a session made for them, reach no client.
    session.Start()
    print('ready', flush=True)
    try:
        for line in sys.stdin:
            dx, dy = (float(v) for v in line.split())
            session.NotifyPointerMotionRelative(dbus.Double(dx), dbus.Double(dy))
            print('moved', flush=True)
    finally:
        session.Stop()


def main(argv):
    what = argv[1] if len(argv) > 1 else ''
    try:
        if what == 'monitors' and len(argv) == 2:
            monitors()
        elif what == 'scales' and len(argv) > 2:
            set_scales(argv[2:])
        elif what == 'shot' and len(argv) == 4:
            shot(argv[2], argv[3])
        elif what == 'pointer' and len(argv) == 2:
            pointer()
        else:
            sys.exit('usage: mutter_control.py monitors | scales CONN=S... | shot CONN FILE | pointer')
    except dbus.exceptions.DBusException as e:
        sys.exit(f'mutter_control: {e.get_dbus_name()}: {e.get_dbus_message()}')


main(sys.argv)
