"""A direct connection to a test's X server, for what the command-line tools cannot
do: send a window the events a window manager sends it, and read the counter a
window raises each time it has handled a resize and drawn the frame after it
(the _NET_WM_SYNC_REQUEST protocol of window managers)."""
import ctypes

_X11 = ctypes.CDLL("libX11.so.6")
_XEXT = ctypes.CDLL("libXext.so.6")

_CONFIGURE_NOTIFY = 22
_CLIENT_MESSAGE = 33
_STRUCTURE_NOTIFY_MASK = 1 << 17


class _ConfigureEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("above", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("configure", _ConfigureEvent), ("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _SyncValue(ctypes.Structure):
    _fields_ = [("hi", ctypes.c_int), ("lo", ctypes.c_uint)]


_X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_X11.XOpenDisplay.restype = ctypes.c_void_p
_X11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_X11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_X11.XInternAtom.restype = ctypes.c_ulong
_X11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
_X11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_XEXT.XSyncInitialize.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
_XEXT.XSyncQueryCounter.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_SyncValue)]


class XClient:
    """Use as a context manager: `with XClient(display.name) as x: ...`."""

    def __init__(self, display_name):
        self.display = _X11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display_name)
        major, minor = ctypes.c_int(), ctypes.c_int()
        if not _XEXT.XSyncInitialize(self.display, ctypes.byref(major), ctypes.byref(minor)):
            self.close()
            raise RuntimeError("the X server has no XSync")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        if self.display:
            _X11.XCloseDisplay(self.display)
            self.display = None

    def _send(self, window, mask, event):
        if not _X11.XSendEvent(self.display, window, 0, mask, ctypes.byref(event)):
            raise RuntimeError("the X server refused the event")
        _X11.XSync(self.display, 0)

    def configure_notify(self, window, x, y, width, height):
        """Tells the window its place and size, as a window manager does when it
        answers a request to move or resize it."""
        event = _Event()
        event.configure = _ConfigureEvent(type=_CONFIGURE_NOTIFY, send_event=1, event=window, window=window, x=x,
                                          y=y, width=width, height=height)
        self._send(window, _STRUCTURE_NOTIFY_MASK, event)

    def sync_request(self, window, value):
        """Asks the window to set its counter to `value` once it has handled the next
        configure notification and drawn the frame after it."""
        event = _Event()
        event.client = _ClientMessage(type=_CLIENT_MESSAGE, send_event=1, window=window, format=32,
                                      message_type=_X11.XInternAtom(self.display, b"WM_PROTOCOLS", 0))
        event.client.data[0] = _X11.XInternAtom(self.display, b"_NET_WM_SYNC_REQUEST", 0)
        event.client.data[2] = value & 0xFFFFFFFF
        event.client.data[3] = value >> 32
        self._send(window, 0, event)

    def counter(self, counter):
        value = _SyncValue()
        if not _XEXT.XSyncQueryCounter(self.display, counter, ctypes.byref(value)):
            raise RuntimeError("no such counter")
        return (value.hi << 32) | value.lo
