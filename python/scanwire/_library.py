"""Loading libscanwire and declaring the seven exports' signatures."""

from __future__ import annotations

import ctypes
import ctypes.util
import os

# int (*)(const char* data, int length, unsigned char status); data as a
# plain address so that ctypes does not convert it before we copy it.
ReceiveCallback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_ubyte)

SONAME = "libscanwire.so.0"


class LibraryNotFoundError(OSError):
    """libscanwire could not be loaded."""


def _candidates() -> list[str]:
    explicit = os.environ.get("SCANWIRE_LIBRARY")
    if explicit:
        return [explicit]
    found = ctypes.util.find_library("scanwire")
    return [name for name in (found, SONAME) if name]


def load() -> ctypes.CDLL:
    """The library, from SCANWIRE_LIBRARY (a path) or as installed."""
    errors = []
    for name in _candidates():
        try:
            library = ctypes.CDLL(name)  # CDLL: calls release the GIL
            break
        except OSError as error:
            errors.append(str(error))
    else:
        raise LibraryNotFoundError(
            "libscanwire could not be loaded ("
            + "; ".join(errors)
            + "): install libscanwire0, or set SCANWIRE_LIBRARY to the path of "
            "libscanwire.so.0 in a build tree (build/default/scanwire/libscanwire.so.0)"
        )
    _declare(library)
    return library


def _declare(library: ctypes.CDLL) -> None:
    c_bool, c_int = ctypes.c_bool, ctypes.c_int
    signatures = {
        "OpenDevice": (c_bool, [c_int, c_int]),
        "CloseDevice": (c_bool, []),
        "SetCallback": (c_int, [ReceiveCallback]),
        "SetReceiveTimeOut": (c_bool, [c_int]),
        "WriteUsb": (c_bool, [ctypes.c_char_p, ctypes.c_ulong]),
        "GetDeviceSn": (c_bool, [ctypes.c_char_p, ctypes.POINTER(c_int)]),
        "ConnectStaus": (c_bool, []),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes
