#!/usr/bin/python3
# fake_portal.py MODE [PNG]: a stand-in for the desktop portal's Screenshot interface on the
# session bus of $DBUS_SESSION_BUS_ADDRESS, for tests.
#   MODE "picture": answers every Screenshot with a copy of PNG (code 0, its file:// uri)
#   MODE "cancel":  answers with code 1, as a desktop that refuses
# Prints "ready" once it owns org.freedesktop.portal.Desktop; the copies go to $FAKE_PORTAL_DIR.
import os, shutil, sys
from gi.repository import Gio, GLib

mode = sys.argv[1]
picture = sys.argv[2] if len(sys.argv) > 2 else None
out_dir = os.environ.get("FAKE_PORTAL_DIR", "/tmp")
xml = """<node><interface name="org.freedesktop.portal.Screenshot">
  <method name="Screenshot"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/></method>
  <property name="version" type="u" access="read"/></interface></node>"""
count = 0

def call(conn, sender, path, iface, method, params, invocation):
    global count
    parent, options = params.unpack()
    token = options.get("handle_token", "t")
    handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    if mode == "picture":
        count += 1
        shot = os.path.join(out_dir, "shot-%d.png" % count)
        shutil.copyfile(picture, shot)
        code, results = 0, {"uri": GLib.Variant("s", "file://" + shot)}
    else:
        code, results = 1, {}
    conn.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                     GLib.Variant("(ua{sv})", (code, results)))

def get_property(conn, sender, path, iface, name):
    return GLib.Variant("u", 1)

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
bus.register_object("/org/freedesktop/portal/desktop", info, call, get_property, None)
loop = GLib.MainLoop()
def acquired(conn, name):
    print("ready", flush=True)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                               acquired, lambda *a: loop.quit())
loop.run()
