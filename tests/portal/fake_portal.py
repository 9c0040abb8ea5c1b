#!/usr/bin/python3
# fake_portal.py MODE [PNG]: a stand-in for the desktop portal's Screenshot interface on the
# session bus of $DBUS_SESSION_BUS_ADDRESS, for tests.
#   MODE "picture": answers every Screenshot with a copy of PNG (code 0, its file:// uri)
#   MODE "cancel":  answers with code 1, as a desktop that refuses
#   MODE "silent":  takes every Screenshot request and never answers it
#   MODE "die":     takes a Screenshot request and ends without answering it
#   MODE "shortcuts": "picture" with global shortcuts as well: binds the one shortcut asked for
#                   when its preferred trigger is Print, then activates it once, after an
#                   activation of another shortcut id and one of another session
#   MODE "shortcuts-refused": global shortcuts whose binding the user refuses (code 1); the
#                   shortcut is activated anyway, as a stale session of the desktop might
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
shortcuts_xml = """<node><interface name="org.freedesktop.portal.GlobalShortcuts">
  <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
    <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
  <property name="version" type="u" access="read"/></interface></node>"""
count = 0

def call(conn, sender, path, iface, method, params, invocation):
    global count
    parent, options = params.unpack()
    token = options.get("handle_token", "t")
    handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    if mode == "silent":
        return
    if mode == "die":
        conn.flush_sync(None)
        os._exit(0)
    if mode != "cancel":
        count += 1
        shot = os.path.join(out_dir, "shot-%d.png" % count)
        shutil.copyfile(picture, shot)
        code, results = 0, {"uri": GLib.Variant("s", "file://" + shot)}
    else:
        code, results = 1, {}
    conn.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                     GLib.Variant("(ua{sv})", (code, results)))

def respond(conn, sender, options, invocation):
    token = options.get("handle_token", "t")
    handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    return handle

def activate(conn, session, shortcut):
    conn.emit_signal(None, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.GlobalShortcuts", "Activated",
                     GLib.Variant("(osta{sv})", (session, shortcut, 1, {})))

def shortcuts_call(conn, sender, path, iface, method, params, invocation):
    if method == "CreateSession":
        (options,) = params.unpack()
        handle = respond(conn, sender, options, invocation)
        session = "/org/freedesktop/portal/desktop/session/%s/%s" % (
            sender[1:].replace(".", "_"), options.get("session_handle_token", "s"))
        conn.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                         GLib.Variant("(ua{sv})", (0, {"session_handle": GLib.Variant("s", session)})))
        return
    session, shortcuts, parent, options = params.unpack()
    handle = respond(conn, sender, options, invocation)
    wanted = len(shortcuts) == 1 and shortcuts[0][1].get("preferred_trigger") == "Print"
    code = 0 if wanted and mode == "shortcuts" else 1
    results = {"shortcuts": GLib.Variant("a(sa{sv})", [(shortcuts[0][0], {})] if code == 0 else [])}
    conn.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response", GLib.Variant("(ua{sv})", (code, results)))
    if not wanted:
        return
    def later():
        activate(conn, session, "another-shortcut")
        activate(conn, session + "_other", shortcuts[0][0])
        activate(conn, session, shortcuts[0][0])
        print("activated", flush=True)
        return False
    GLib.timeout_add(50, later)

def get_property(conn, sender, path, iface, name):
    return GLib.Variant("u", 1)

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
bus.register_object("/org/freedesktop/portal/desktop", info, call, get_property, None)
if mode.startswith("shortcuts"):
    bus.register_object("/org/freedesktop/portal/desktop", Gio.DBusNodeInfo.new_for_xml(shortcuts_xml).interfaces[0],
                        shortcuts_call, get_property, None)
loop = GLib.MainLoop()
def acquired(conn, name):
    print("ready", flush=True)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                               acquired, lambda *a: loop.quit())
loop.run()
