"""The scanner API (libscanwire-scanners): several scanners at once, a list
of what is attached, and each scanner's scans, going and coming back as
events.

    for info in scanwire.list():
        print(info.vid, info.pid, info.product, info.serial, info.may_open)
    with scanwire.open_ids(0xF5CA, 0x5C01) as handheld:
        for event in handheld.events(timeout=10):
            if isinstance(event, scanwire.Scan):
                print(event.text, event.symbology)
            else:
                print(type(event).__name__)  # Gone, Back
"""

from __future__ import annotations

import asyncio
import ctypes
import ctypes.util
import os
import queue
import threading
from typing import AsyncIterator, Iterator, NamedTuple, Optional, Union

SONAME = "libscanwire-scanners.so.0"

# The header's status codes and event kinds (scanwire_scanners.h).
OK = 0
EVENT_SCAN, EVENT_GONE, EVENT_BACK = 0, 1, 2
PROTOCOLS = {0: "unknown", 1: "scanwire", 2: "hid-pos", 3: "keyboard"}


class _DeviceInfo(ctypes.Structure):
    _fields_ = [
        ("path", ctypes.c_char_p),
        ("vid", ctypes.c_uint16),
        ("pid", ctypes.c_uint16),
        ("protocol", ctypes.c_int),
        ("manufacturer", ctypes.c_char_p),
        ("product", ctypes.c_char_p),
        ("serial", ctypes.c_char_p),
        ("may_open", ctypes.c_int),
        ("is_virtual", ctypes.c_int),
    ]


class _Event(ctypes.Structure):
    _fields_ = [
        ("kind", ctypes.c_int),
        ("scanner", ctypes.c_uint32),
        ("data", ctypes.c_void_p),
        ("length", ctypes.c_int),
        ("complete", ctypes.c_int),
        ("symbology", ctypes.c_char * 4),
        ("first_report_ns", ctypes.c_uint64),
    ]


_Handler = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(_Event))


class ScannerApiError(Exception):
    """A call of the scanner API failed: `status` its code, `detail` the reason."""

    def __init__(self, call: str, status: int, text: str, detail: str) -> None:
        super().__init__(f"{call}: {text}" + (f" ({detail})" if detail and detail != text else ""))
        self.call, self.status, self.detail = call, status, detail


class DeviceInfo(NamedTuple):
    """One attached scanner, as scanwire.list() gives it."""

    path: str
    vid: int
    pid: int
    protocol: str  # "scanwire", "hid-pos", "keyboard" or "unknown"
    manufacturer: str
    product: str
    serial: str  # the USB (or HID) serial string, "" where the system gives none
    may_open: bool
    is_virtual: bool


class Scan(NamedTuple):
    """One scanned code."""

    data: bytes
    complete: bool
    symbology: str  # the AIM identifier such as "]E0", "" when none came
    first_report_ns: int  # on now_ns()'s clock

    @property
    def text(self) -> str:
        return self.data.decode("utf-8", errors="replace")


class Gone(NamedTuple):
    """The scanner went (unplugged); it may come back."""


class Back(NamedTuple):
    """The scanner came back; scans flow on."""


Event = Union[Scan, Gone, Back]

_lib: Optional[ctypes.CDLL] = None
_lib_lock = threading.Lock()


def _library() -> ctypes.CDLL:
    global _lib
    with _lib_lock:
        if _lib is None:
            name = os.environ.get("SCANWIRE_SCANNERS_LIBRARY") or ctypes.util.find_library("scanwire-scanners") or SONAME
            library = ctypes.CDLL(name)
            u32, c_int, status = ctypes.c_uint32, ctypes.c_int, ctypes.c_int
            for function, restype, argtypes in (
                ("sws_status_text", ctypes.c_char_p, [c_int]),
                ("sws_last_failure", ctypes.c_char_p, []),
                ("sws_now_ns", ctypes.c_uint64, []),
                ("sws_list", status, [ctypes.POINTER(ctypes.c_void_p)]),
                ("sws_list_count", ctypes.c_size_t, [ctypes.c_void_p]),
                ("sws_list_at", ctypes.POINTER(_DeviceInfo), [ctypes.c_void_p, ctypes.c_size_t]),
                ("sws_list_free", None, [ctypes.c_void_p]),
                ("sws_open_ids", status, [c_int, c_int, _Handler, ctypes.c_void_p, ctypes.POINTER(u32)]),
                ("sws_open_path", status, [ctypes.c_char_p, _Handler, ctypes.c_void_p, ctypes.POINTER(u32)]),
                ("sws_close", status, [u32]),
                ("sws_write", status, [u32, ctypes.c_char_p, ctypes.c_size_t]),
                ("sws_serial_number", status, [u32, ctypes.c_char_p]),
                ("sws_connected", status, [u32]),
                ("sws_set_receive_timeout", status, [u32, c_int]),
                ("sws_set_keyboard_layout", status, [u32, ctypes.c_char_p]),
            ):
                getattr(library, function).restype = restype
                getattr(library, function).argtypes = argtypes
            _lib = library
        return _lib


def _check(call: str, status: int) -> None:
    if status != OK:
        library = _library()
        raise ScannerApiError(
            call, status, library.sws_status_text(status).decode(), library.sws_last_failure().decode("utf-8", "replace")
        )


def now_ns() -> int:
    """The clock events are stamped with."""
    return int(_library().sws_now_ns())


def list() -> "list[DeviceInfo]":  # noqa: A001 - the module's own name for it
    """Every attached scanner of a kind the library reads, virtual ones marked."""
    library = _library()
    handle = ctypes.c_void_p()
    _check("list", library.sws_list(ctypes.byref(handle)))
    try:
        found = []
        for index in range(library.sws_list_count(handle)):
            info = library.sws_list_at(handle, index).contents
            text = lambda raw: (raw or b"").decode("utf-8", "replace")  # noqa: E731
            found.append(
                DeviceInfo(text(info.path), info.vid, info.pid, PROTOCOLS.get(info.protocol, "unknown"),
                           text(info.manufacturer), text(info.product), text(info.serial),
                           bool(info.may_open), bool(info.is_virtual))
            )
        return found
    finally:
        library.sws_list_free(handle)


_CLOSED = object()


class OpenScanner:
    """One scanner open through the scanner API; any number may be open.
    Its events arrive on its own thread and wait in a queue for events()."""

    def __init__(self, opener, call: str) -> None:
        self._events: "queue.Queue[object]" = queue.Queue()
        # Kept alive as long as the scanner: the library calls it.
        self._handler = _Handler(self._on_event)
        handle = ctypes.c_uint32()
        _check(call, opener(self._handler, ctypes.byref(handle)))
        self.handle = handle.value

    def _on_event(self, _context, event_pointer) -> None:
        event = event_pointer.contents
        if event.kind == EVENT_SCAN:
            self._events.put(Scan(ctypes.string_at(event.data, event.length), bool(event.complete),
                                  event.symbology.decode("ascii", "replace"), int(event.first_report_ns)))
        elif event.kind == EVENT_GONE:
            self._events.put(Gone())
        elif event.kind == EVENT_BACK:
            self._events.put(Back())

    def close(self) -> None:
        """No event after it returns; calls waiting in the scanner fail."""
        if self.handle:
            _library().sws_close(self.handle)
            self.handle = 0
            self._events.put(_CLOSED)

    def __enter__(self) -> "OpenScanner":
        return self

    def __exit__(self, *_exc) -> None:
        self.close()

    def receive(self, timeout: Optional[float] = None) -> Optional[Event]:
        """The next event, or None when `timeout` seconds pass or it is closed."""
        try:
            event = self._events.get(timeout=timeout)
        except queue.Empty:
            return None
        if event is _CLOSED:
            self._events.put(_CLOSED)
            return None
        return event  # type: ignore[return-value]

    def events(self, timeout: Optional[float] = None) -> Iterator[Event]:
        """Scans, Gone and Back in order, until `timeout` seconds pass with none, or the close."""
        while True:
            event = self.receive(timeout)
            if event is None:
                return
            yield event

    async def aevents(self, poll: float = 0.05) -> AsyncIterator[Event]:
        """The events for asyncio, until the close; no thread is left blocked,
        since the queue is polled every `poll` seconds."""
        while True:
            try:
                event = self._events.get_nowait()
            except queue.Empty:
                if not self.handle:
                    return
                await asyncio.sleep(poll)
                continue
            if event is _CLOSED:
                self._events.put(_CLOSED)
                return
            yield event  # type: ignore[misc]

    def write(self, data: bytes) -> None:
        _check("write", _library().sws_write(self.handle, data, len(data)))

    def serial_number(self) -> bytes:
        room = ctypes.create_string_buffer(16)
        _check("serial_number", _library().sws_serial_number(self.handle, room))
        return room.raw

    def connected(self) -> bool:
        """True when it answers; False when gone or silent."""
        return _library().sws_connected(self.handle) == OK

    def set_receive_timeout(self, ms: int) -> None:
        _check("set_receive_timeout", _library().sws_set_receive_timeout(self.handle, ms))

    def set_keyboard_layout(self, layout: str) -> None:
        """The keyboard layout a keyboard-mode scanner types by ("us", "de",
        "fr", "gb", ...), from its next report on; "us" until set."""
        _check("set_keyboard_layout", _library().sws_set_keyboard_layout(self.handle, layout.encode()))


def open_ids(vid: int, pid: int) -> OpenScanner:
    """The first attached scanner with these IDs."""
    return OpenScanner(lambda handler, out: _library().sws_open_ids(vid, pid, handler, None, out), "open_ids")


def open_path(path: str) -> OpenScanner:
    """The scanner at a path from list()."""
    return OpenScanner(lambda handler, out: _library().sws_open_path(path.encode(), handler, None, out), "open_path")
