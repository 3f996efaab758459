"""The module's own copies of the header's numbers, held to scanwire.h."""

from __future__ import annotations

import re
from pathlib import Path

from scanwire import scanner

HEADER = Path(__file__).resolve().parents[2] / "scanwire" / "include" / "scanwire" / "scanwire.h"


def header_numbers() -> dict[str, int]:
    text = HEADER.read_text(encoding="utf-8")
    return {name: int(value) for name, value in re.findall(r"^#define SCANWIRE_(\w+) (\d+)$", text, re.MULTILINE)}


def test_every_number_matches_the_header() -> None:
    numbers = header_numbers()
    module = {
        name: getattr(scanner, name)
        for name in ("MIN_RECEIVE_TIMEOUT_MS", "MAX_RECEIVE_TIMEOUT_MS", "DEFAULT_RECEIVE_TIMEOUT_MS",
                     "SERIAL_NUMBER_LENGTH", "MAX_MESSAGE_LENGTH")
    }
    assert module == {name: numbers.get(name) for name in module}
