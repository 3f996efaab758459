"""The module against scanwire-sim: scans, serial, commands, errors, close."""

from __future__ import annotations

import itertools
import threading

import pytest

from conftest import SERIAL, Sim
from scanwire import Message, Scanner, ScanwireError


def test_scans_arrive_through_the_iterator(sim: Sim) -> None:
    with Scanner(sim.vid, sim.pid) as scanner:
        sim.tell("scan hello")
        sim.tell("scan " + "long code " * 20)  # several reports, joined
        received = list(itertools.islice(scanner.messages(timeout=5), 2))
    assert received == [Message(b"hello", True), Message(b"long code " * 20, True)]
    assert received[0].text == "hello"


def test_serial_number_and_connected(sim: Sim) -> None:
    with Scanner(sim.vid, sim.pid) as scanner:
        assert scanner.serial_number() == SERIAL
        assert scanner.connected()


def test_write_is_joined_by_the_simulator(sim: Sim) -> None:
    command = bytes(range(150))  # three command reports
    with Scanner(sim.vid, sim.pid) as scanner:
        scanner.write(command)
        assert sim.wait_for("command ") == "command " + command.hex().upper()


def test_errors_name_the_call_and_why(sim: Sim) -> None:
    with pytest.raises(ScanwireError, match=r"OpenDevice\(0xf5ce, .*no HID interface with these IDs"):
        Scanner(sim.vid, (sim.pid + 1) & 0xFFFF)
    with Scanner(sim.vid, sim.pid) as scanner:
        with pytest.raises(ValueError):
            scanner.receive_timeout = 10
        scanner.receive_timeout = 300
        assert scanner.receive_timeout == 300
        with pytest.raises(ScanwireError, match="still open"):
            Scanner(sim.vid, sim.pid)
        sim.tell("answer none")
        sim.tell("scan sync")  # once it arrives, the simulator has taken the line before
        assert scanner.receive(timeout=5) == Message(b"sync", True)
        with pytest.raises(ScanwireError, match="GetDeviceSn failed"):
            scanner.serial_number()
        assert not scanner.connected()
    with pytest.raises(ScanwireError, match="WriteUsb failed: the scanner is closed"):
        scanner.write(b"late")


def test_close_while_iterating_ends_the_iteration(sim: Sim) -> None:
    scanner = Scanner(sim.vid, sim.pid)
    received: list[Message] = []
    iterating = threading.Thread(target=lambda: received.extend(scanner))  # no timeout: only close ends it
    iterating.start()
    sim.tell("scan before close")
    sim.wait_for("opened")
    scanner.close()
    iterating.join(timeout=10)
    assert not iterating.is_alive()
    assert not scanner.is_open
    assert received in ([], [Message(b"before close", True)])
