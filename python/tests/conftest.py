"""A scanwire-sim of the test's own: SCANWIRE_SIM names the program."""

from __future__ import annotations

import os
import queue
import subprocess
import threading
from typing import Iterator

import pytest

SERIAL = bytes.fromhex("50592D53494D2D303030303030303031")  # PY-SIM-000000001
# IDs of these tests' own, so that parallel tests' scanners never match.
VID = 0xF5CE


class Sim:
    def __init__(self, pid: int, *options: str) -> None:
        self.vid, self.pid = VID, pid
        self.process = subprocess.Popen(
            [os.environ["SCANWIRE_SIM"], "--vid", f"{VID:04X}", "--pid", f"{pid:04X}", "--serial", SERIAL.hex(),
             *options],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1,
        )
        self.lines: "queue.Queue[str]" = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_for("ready")

    def _read(self) -> None:
        assert self.process.stdout is not None
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def tell(self, command: str) -> None:
        assert self.process.stdin is not None
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def wait_for(self, prefix: str, timeout: float = 10) -> str:
        while True:
            line = self.lines.get(timeout=timeout)  # queue.Empty fails the test
            if line.startswith(prefix):
                return line

    def stop(self) -> None:
        self.tell("quit")
        self.process.wait(timeout=10)


@pytest.fixture
def sim() -> Iterator[Sim]:
    started = Sim(os.getpid() & 0xFFFF)
    yield started
    started.stop()
