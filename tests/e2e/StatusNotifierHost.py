#!/usr/bin/python3
# A StatusNotifier watcher with a host registered, as swaybar or a desktop's AppIndicator
# extension provides: it owns org.kde.StatusNotifierWatcher on the session bus and prints the
# bus name of every item that registers, one per line, for the journey to activate.
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""
items = []


def method(connection, sender, path, interface, name, args, invocation):
    if name == "RegisterStatusNotifierItem":
        # An item names its service, or only its path on the sender's connection.
        service = args.unpack()[0]
        item = service if not service.startswith("/") else sender
        items.append(item)
        print(item, flush=True)
        connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
    invocation.return_value(None)


def prop(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def acquired(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object("/StatusNotifierWatcher", node.interfaces[0], method, prop, None)


def owned(connection, name):
    print("ready", flush=True)


def lost(connection, name):
    sys.exit("StatusNotifierHost: cannot own " + name)


Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, acquired, owned,
                 lost)
GLib.MainLoop().run()
