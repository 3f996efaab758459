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


def _report(fragment: bytes, more: bool) -> str:
    """The simulator's command for one 64-byte scan-data input report."""
    head = bytes([2, len(fragment)]) + b"]Q1" + fragment
    return "report " + (head.ljust(61, b"\0") + b"QQ" + bytes([more])).hex()


def test_receive_timeout_is_the_librarys_across_close_and_open(sim: Sim) -> None:
    with Scanner(sim.vid, sim.pid) as scanner:
        scanner.receive_timeout = 1000
    with Scanner(sim.vid, sim.pid) as scanner:
        assert scanner.receive_timeout == 1000
        # The library cuts at 1000 ms too: a fragment 300 ms late still joins.
        sim.tell(_report(b"first ", True))
        sim.tell("sleep 300")
        sim.tell(_report(b"second", False))
        assert scanner.receive(timeout=5) == Message(b"first second", True)


def test_write_takes_bytes_like_objects_and_str_as_utf8(sim: Sim) -> None:
    cases = [
        (b"ab", b"ab"),
        (bytearray(b"ab"), b"ab"),
        (memoryview(b"xab")[1:], b"ab"),
        ("é", b"\xc3\xa9"),
    ]
    with Scanner(sim.vid, sim.pid) as scanner:
        for data, sent in cases:
            scanner.write(data)
            assert sim.wait_for("command ") == "command " + sent.hex().upper(), data


def test_write_refuses_what_is_not_bytes_and_sends_nothing(sim: Sim) -> None:
    with Scanner(sim.vid, sim.pid) as scanner:
        for data in (5, [0x61, 0x62], None, 1.5):
            with pytest.raises(TypeError, match="write takes bytes or str"):
                scanner.write(data)  # type: ignore[arg-type]
        scanner.write(b"ok")
        assert sim.wait_for("command ") == "command 6F6B"  # the first command sent


def test_threads_opening_at_once_open_one_scanner(sim: Sim) -> None:
    threads = 8
    start = threading.Barrier(threads)
    opened: list[Scanner] = []
    refused: list[ScanwireError] = []

    def open_one() -> None:
        start.wait()
        try:
            opened.append(Scanner(sim.vid, sim.pid))
        except ScanwireError as error:
            refused.append(error)

    running = [threading.Thread(target=open_one) for _ in range(threads)]
    for thread in running:
        thread.start()
    for thread in running:
        thread.join(timeout=30)
    try:
        assert len(opened) == 1
        assert [str(error) for error in refused] == [str(refused[0])] * (threads - 1)
        assert "still open" in str(refused[0])
        assert opened[0].serial_number() == SERIAL
    finally:
        for scanner in opened:
            scanner.close()
