"""An XEmbed tray host that never docks an icon: it claims the screen's tray selection and ignores
every request, as a panel caught while it shuts down. It prints "ready" once it owns the
selection, and holds it until it is ended.
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

screen = Gdk.Screen.get_default()
selection = Gdk.Atom.intern(f"_NET_SYSTEM_TRAY_S{screen.get_number()}", False)
owner = Gtk.Invisible()
owner.realize()
if not Gdk.selection_owner_set(owner.get_window(), selection, Gdk.CURRENT_TIME, True):
    sys.exit("cannot claim the tray selection")
print("ready", flush=True)
Gtk.main()
