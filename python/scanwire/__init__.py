"""Scanwire from Python: a USB HID barcode scanner through libscanwire.

    with Scanner(0xF5CA, 0x5C01) as scanner:
        print(scanner.serial_number().hex())
        for message in scanner.messages(timeout=10):
            print(message.text)
"""

from ._library import LibraryNotFoundError
from .scanner import Message, Scanner, ScanwireError
from .scanners import (
    Back,
    DeviceInfo,
    Gone,
    OpenScanner,
    Scan,
    ScannerApiError,
    list,
    now_ns,
    open_ids,
    open_path,
)

__all__ = [
    "Back",
    "DeviceInfo",
    "Gone",
    "LibraryNotFoundError",
    "Message",
    "OpenScanner",
    "Scan",
    "ScannerApiError",
    "Scanner",
    "ScanwireError",
    "list",
    "now_ns",
    "open_ids",
    "open_path",
]
__version__ = "0.1.0"
