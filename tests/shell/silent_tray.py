"""An XEmbed tray host that never docks an icon, as a hung or refusing panel: it claims the screen's
tray selection and announces itself as every tray host does, so that icons ask it to dock them,
then ignores every request. It prints "ready" once it owns the selection and "dock <window>" for
each request to dock, and holds the selection until it is ended.
"""
import ctypes
import sys

CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY_MASK = 1 << 17
CURRENT_TIME = 0
REQUEST_DOCK = 0


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessageEvent), ("pad", ctypes.c_long * 24)]


x11 = ctypes.CDLL("libX11.so.6")
for name, result, args in [
        ("XOpenDisplay", ctypes.c_void_p, [ctypes.c_char_p]),
        ("XDefaultScreen", ctypes.c_int, [ctypes.c_void_p]),
        ("XRootWindow", ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_int]),
        ("XInternAtom", ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]),
        ("XCreateSimpleWindow", ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2
         + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2),
        ("XSetSelectionOwner", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]),
        ("XGetSelectionOwner", ctypes.c_ulong, [ctypes.c_void_p, ctypes.c_ulong]),
        ("XSendEvent", ctypes.c_int, [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                      ctypes.POINTER(Event)]),
        ("XFlush", ctypes.c_int, [ctypes.c_void_p]),
        ("XNextEvent", ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(Event)])]:
    function = getattr(x11, name)
    function.restype, function.argtypes = result, args

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
screen = x11.XDefaultScreen(display)
root = x11.XRootWindow(display, screen)
selection = x11.XInternAtom(display, f"_NET_SYSTEM_TRAY_S{screen}".encode(), False)
opcode = x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_OPCODE", False)
owner = x11.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
x11.XSetSelectionOwner(display, selection, owner, CURRENT_TIME)
if x11.XGetSelectionOwner(display, selection) != owner:
    sys.exit("cannot claim the tray selection")

event = Event()
event.client.type = CLIENT_MESSAGE
event.client.window = root
event.client.message_type = x11.XInternAtom(display, b"MANAGER", False)
event.client.format = 32
event.client.data[0], event.client.data[1], event.client.data[2] = CURRENT_TIME, selection, owner
x11.XSendEvent(display, root, False, STRUCTURE_NOTIFY_MASK, ctypes.byref(event))
x11.XFlush(display)
print("ready", flush=True)

while True:
    x11.XNextEvent(display, ctypes.byref(event))
    request = event.client
    if event.type == CLIENT_MESSAGE and request.message_type == opcode and request.data[1] == REQUEST_DOCK:
        print(f"dock {request.data[2]}", flush=True)
