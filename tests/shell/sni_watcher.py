"""A StatusNotifierWatcher of the tests' own on the session bus.

It prints a line "register SERVICE" for every registration. Its mode, the first argument, says
what it does with the item:
- never: answers and lists nothing, as a host that failed to load the item, or one that lists it
  only when told to;
- silent: never answers and lists nothing, as a host that hangs;
- list: lists it as GNOME's AppIndicator extension does (the caller's unique name and the item's
  path) and announces it;
- flaky: as list, then drops it again a moment later, as that extension does with an item it
  fails to load while the shell starts.
Lines on its standard input: "drop" unregisters every item; "list" lists every item registered
and not listed yet, announced as each comes; "list quietly" does the same, telling only of the
property's change. It prints "ready" once it owns the watcher's name.
"""
import os
import sys

from gi.repository import Gio, GLib

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""

mode = sys.argv[1]
items = []
held = []  # registered, not listed
unanswered = []  # registrations a silent watcher holds
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def say(line):
    print(line, flush=True)


def announce(signal, item):
    bus.emit_signal(None, PATH, NAME, signal, GLib.Variant("(s)", (item,)))


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        (service,) = params.unpack()
        item = sender + (service if service.startswith("/") else "/StatusNotifierItem")
        if mode in ("never", "silent"):
            if item not in held:
                held.append(item)
        elif item not in items:
            items.append(item)
            announce("StatusNotifierItemRegistered", item)
            if mode == "flaky":
                GLib.timeout_add(300, drop)
        if mode == "silent":
            unanswered.append(invocation)
        else:
            invocation.return_value(None)
        # On the bus before the line: what the caller hears next comes after them.
        bus.flush_sync(None)
        say("register " + service)
    else:
        invocation.return_value(None)


def on_get(connection, sender, path, interface, prop):
    if prop == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if prop == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def drop():
    while items:
        announce("StatusNotifierItemUnregistered", items.pop())
    bus.flush_sync(None)
    say("dropped")
    return False


def list_held(quietly):
    while held:
        item = held.pop(0)
        if item in items:
            continue
        items.append(item)
        if not quietly:
            announce("StatusNotifierItemRegistered", item)
    if quietly:
        changed = {"RegisteredStatusNotifierItems": GLib.Variant("as", items)}
        bus.emit_signal(None, PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                        GLib.Variant("(sa{sv}as)", (NAME, changed, [])))
    bus.flush_sync(None)
    say("listed")


def on_input(channel, condition):
    line = channel.readline()
    if not line:
        return False
    command = line.strip()
    if command == "drop":
        drop()
    elif command in ("list", "list quietly"):
        list_held(command == "list quietly")
    return True


info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
bus.register_object(PATH, info, on_call, on_get, None)
Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                               lambda *_: say("ready"), lambda *_: os._exit(1))
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
GLib.MainLoop().run()
