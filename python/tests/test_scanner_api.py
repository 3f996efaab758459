"""The scanner API from Python: the list, two scanners at once with their
own events, symbology, going and coming back, the status of a failure, and
asyncio."""

from __future__ import annotations

import asyncio
import os

import pytest

import scanwire
from conftest import Sim


@pytest.fixture
def two() -> "tuple[Sim, Sim]":
    base = (os.getpid() & 0x7FFF) | 0x8000
    kit = Sim(base)
    pos = Sim(base ^ 0x4000, "--protocol", "hid-pos", "--symbology", "]E0")
    yield kit, pos
    kit.stop()
    pos.stop()


def test_list_shows_both_virtual_scanners_with_their_protocol(two):
    kit, pos = two
    listed = {(info.vid, info.pid): info for info in scanwire.list()}
    assert listed[(kit.vid, kit.pid)].protocol == "scanwire"
    assert listed[(pos.vid, pos.pid)].protocol == "hid-pos"
    assert listed[(kit.vid, kit.pid)].is_virtual and listed[(kit.vid, kit.pid)].may_open


def test_two_scanners_each_their_own_events_with_symbology_gone_and_back(two):
    kit, pos = two
    with scanwire.open_ids(kit.vid, kit.pid) as handheld, scanwire.open_ids(pos.vid, pos.pid) as bioptic:
        for i in range(5):
            kit.tell(f"scan k{i}")
            pos.tell(f"scan p{i}")
        kit_scans = [handheld.receive(10) for _ in range(5)]
        pos_scans = [bioptic.receive(10) for _ in range(5)]
        assert [s.text for s in kit_scans] == [f"k{i}" for i in range(5)]
        assert [s.text for s in pos_scans] == [f"p{i}" for i in range(5)]
        assert {s.symbology for s in kit_scans} == {""}
        assert {s.symbology for s in pos_scans} == {"]E0"}
        assert all(s.first_report_ns <= scanwire.now_ns() for s in kit_scans)

        kit.tell("unplug")
        assert isinstance(handheld.receive(10), scanwire.Gone)
        kit.tell("plug")
        assert isinstance(handheld.receive(10), scanwire.Back)
        kit.tell("scan after")
        assert handheld.receive(10).text == "after"

        with pytest.raises(scanwire.ScannerApiError) as failure:
            bioptic.write(b"hi")
        assert failure.value.status == 6
        assert "no command channel" in str(failure.value)
        assert len(handheld.serial_number()) == 16


def test_a_failed_open_says_why():
    with pytest.raises(scanwire.ScannerApiError) as failure:
        scanwire.open_ids(0xF5CE, 0x0001)
    assert failure.value.status == 3
    assert "vid_f5ce&pid_0001" in failure.value.detail


def test_asyncio_awaits_scans_and_ends_at_the_close(two):
    kit, _ = two

    async def first_scan() -> str:
        with scanwire.open_ids(kit.vid, kit.pid) as scanner:
            kit.tell("scan from asyncio")
            async for event in scanner.aevents():
                return event.text
        return ""

    assert asyncio.run(asyncio.wait_for(first_scan(), 10)) == "from asyncio"


def test_a_keyboard_scanner_types_by_the_layout_it_is_set_to():
    typist = Sim((os.getpid() & 0x3FFF) | 0x4000, "--protocol", "keyboard")
    try:
        with scanwire.open_ids(typist.vid, typist.pid) as scanner:
            typist.tell("scan yz-1")
            assert scanner.receive(10).text == "yz-1"
            scanner.set_keyboard_layout("de")
            typist.tell("scan yz-1")
            assert scanner.receive(10).text == "zy\u00df1"

            with pytest.raises(scanwire.ScannerApiError) as failure:
                scanner.set_keyboard_layout("no-such-layout")
            assert failure.value.status == 14
            typist.tell("scan y")
            assert scanner.receive(10).text == "z"
    finally:
        typist.stop()
