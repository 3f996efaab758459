"""The Scanner class: one open scanner, its messages through a queue."""

from __future__ import annotations

import atexit
import ctypes
import queue
import threading
from typing import Iterator, NamedTuple, Optional

from . import _library

# The numbers of the library's header (scanwire.h), which a test holds them to.
MIN_RECEIVE_TIMEOUT_MS = 50
MAX_RECEIVE_TIMEOUT_MS = 5000
DEFAULT_RECEIVE_TIMEOUT_MS = 100
SERIAL_NUMBER_LENGTH = 16
MAX_MESSAGE_LENGTH = 4095

_WHY_OPEN = (
    "no HID interface with these IDs is present, this user may not open it "
    "(a hidraw node needs the udev rule 70-scanwire.rules with its IDs), a host "
    "already has it open, or its reports are longer than 64 bytes; "
    "`scanwire list` shows which"
)
_LOG_HINT = "SCANWIRE_LOG=error in the environment makes the library print its reason on stderr"


class ScanwireError(Exception):
    """A call into libscanwire failed; `call` names it."""

    def __init__(self, call: str, why: str) -> None:
        super().__init__(f"{call} failed: {why} ({_LOG_HINT})")
        self.call = call


class Message(NamedTuple):
    """One message from the scanner: a scanned code, or an answer."""

    data: bytes  # 1..MAX_MESSAGE_LENGTH bytes
    complete: bool  # False: a fragment was lost or came too late

    @property
    def text(self) -> str:
        return self.data.decode("utf-8", errors="replace")


_CLOSED = None  # the queue's end mark

_library_handle: Optional[ctypes.CDLL] = None
_open_scanner: Optional["Scanner"] = None  # the library drives one device per process
# Held from the check for an open Scanner until the new one is recorded, and
# while one closes: two threads that open at once never both reach OpenDevice.
_opening = threading.Lock()
# The library keeps its receive time-out for the process, across close and
# open (the default when it loads); this mirrors it.
_receive_timeout = DEFAULT_RECEIVE_TIMEOUT_MS


def _lib() -> ctypes.CDLL:
    global _library_handle
    if _library_handle is None:
        _library_handle = _library.load()
    return _library_handle


class Scanner:
    """The scanner with these vendor and product IDs, open until close().

    One Scanner may be open per process. Messages arrive on the library's
    thread and wait in a queue for messages() or receive().
    """

    def __init__(self, vid: int, pid: int) -> None:
        global _open_scanner
        for name, value in (("vid", vid), ("pid", pid)):
            if not 0 <= value <= 0xFFFF:
                raise ValueError(f"{name} must be 0..0xFFFF, not {value:#x}")
        self.vid, self.pid = vid, pid
        self._calls = threading.Lock()  # the exports take no locks of their own
        self._queue: "queue.SimpleQueue[Optional[tuple[bytes, int]]]" = queue.SimpleQueue()
        self._open = False
        # Kept on the instance for as long as the library may call it.
        self._callback = _library.ReceiveCallback(self._on_message)
        with _opening:
            if _open_scanner is not None:
                raise ScanwireError(
                    "OpenDevice", f"{_open_scanner!r} is still open; the library drives one scanner per process"
                )
            lib = _lib()
            if not lib.OpenDevice(vid, pid):
                raise ScanwireError(f"OpenDevice({vid:#06x}, {pid:#06x})", _WHY_OPEN)
            lib.SetCallback(self._callback)
            self._open = True
            _open_scanner = self

    def _on_message(self, data: Optional[int], length: int, status: int) -> int:
        # On the library's dispatcher thread: copy and queue, nothing more.
        self._queue.put((ctypes.string_at(data, length), status))
        return 0

    def __repr__(self) -> str:
        return f"Scanner({self.vid:#06x}, {self.pid:#06x})"

    def __enter__(self) -> "Scanner":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        """Closes the scanner; an iteration waiting for messages ends. Any thread may call it."""
        global _open_scanner
        with _opening, self._calls:
            if not self._open:
                return
            _lib().CloseDevice()  # no callback runs after it returns
            self._open = False
            if _open_scanner is self:
                _open_scanner = None
        self._queue.put(_CLOSED)

    @property
    def is_open(self) -> bool:
        return self._open

    def receive(self, timeout: Optional[float] = None) -> Optional[Message]:
        """The next message; None when `timeout` seconds pass or the scanner is closed."""
        try:
            item = self._queue.get(timeout=timeout)
        except queue.Empty:
            return None
        if item is _CLOSED:
            self._queue.put(_CLOSED)  # every later receive ends too
            return None
        data, status = item
        return Message(data, status == 0)

    def messages(self, timeout: Optional[float] = None) -> Iterator[Message]:
        """Each message as it comes; ends when the scanner is closed or no
        message came for `timeout` seconds."""
        while (message := self.receive(timeout)) is not None:
            yield message

    def __iter__(self) -> Iterator[Message]:
        return self.messages()

    def _check_open(self, call: str) -> None:
        if not self._open:
            raise ScanwireError(call, "the scanner is closed")

    def serial_number(self) -> bytes:
        """The scanner's serial number, SERIAL_NUMBER_LENGTH bytes."""
        buffer = ctypes.create_string_buffer(SERIAL_NUMBER_LENGTH)
        length = ctypes.c_int(0)
        with self._calls:
            self._check_open("GetDeviceSn")
            answered = _lib().GetDeviceSn(buffer, ctypes.byref(length))
        if not answered or length.value != SERIAL_NUMBER_LENGTH:
            raise ScanwireError(
                "GetDeviceSn",
                "the scanner gave no valid answer within about 600 ms "
                "(unplugged, busy with another request, or it does not answer serial-number requests)",
            )
        return buffer.raw[:SERIAL_NUMBER_LENGTH]

    def connected(self) -> bool:
        """True when the scanner answers a serial-number request within 500 ms
        (a point-of-sale scanner, which has none: while it is attached)."""
        with self._calls:
            return self._open and bool(_lib().ConnectStaus())

    def write(self, data: bytes | bytearray | memoryview | str) -> None:
        """Sends `data` to the scanner as one command: any bytes-like object,
        or a str as UTF-8."""
        if isinstance(data, str):
            payload = data.encode("utf-8")
        else:
            try:
                # bytes(5) would make five zero bytes: a memoryview takes
                # only what holds bytes.
                payload = memoryview(data).tobytes()
            except TypeError:
                raise TypeError(f"write takes bytes or str, not {type(data).__name__}") from None
        with self._calls:
            self._check_open("WriteUsb")
            sent = _lib().WriteUsb(payload, len(payload))
        if not sent:
            raise ScanwireError(
                f"WriteUsb({len(payload)} bytes)",
                "a report was not taken within 100 ms (unplugged, or the scanner stalls), "
                "or the device's output reports have no room for data, or it is a point-of-sale scanner, "
                "which takes no commands; the reports before it stay sent",
            )

    @property
    def receive_timeout(self) -> int:
        """How long, in ms, a multi-report message may wait for its next fragment
        (50..5000). The library keeps it for the process, across close and open."""
        return _receive_timeout

    @receive_timeout.setter
    def receive_timeout(self, ms: int) -> None:
        global _receive_timeout
        if not MIN_RECEIVE_TIMEOUT_MS <= ms <= MAX_RECEIVE_TIMEOUT_MS:
            raise ValueError(
                f"receive_timeout must be {MIN_RECEIVE_TIMEOUT_MS}..{MAX_RECEIVE_TIMEOUT_MS} ms, not {ms}"
            )
        with self._calls:
            self._check_open("SetReceiveTimeOut")
            if _lib().SetReceiveTimeOut(ms):
                _receive_timeout = ms


@atexit.register
def _close_at_exit() -> None:
    # The library's thread must not call into an interpreter that is ending.
    if _open_scanner is not None:
        _open_scanner.close()
