"""The example host's suite: menu_host.py driven through the glimr_display fixture, as your own tests would."""
import os
import subprocess
import sys

import pytest

HOST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "menu_host.py")

# The host speaks the extended command set (keypad, firmware version): the display must know it too.
pytestmark = pytest.mark.glimr(size="20x4", extended=True)


@pytest.fixture
def host(glimr_display):
    """menu_host.py on the display's port, its menu shown; stopped after the test."""
    process = subprocess.Popen([sys.executable, HOST, glimr_display.port])
    try:
        glimr_display.wait_text("^Main menu", timeout=10)
        yield process
    finally:
        process.terminate()
        process.wait(timeout=10)


def test_the_menu_starts_on_its_first_item(glimr_display, host):
    assert glimr_display.rows() == ["Main menu".ljust(20), "> Network".ljust(20), "  Contrast".ljust(20),
                                    "  About".ljust(20)]


def test_the_about_screen_looks_as_its_snapshot(glimr_display, host):
    # glimr_snapshots/test_menu_host/about.txt and .png, made with pytest --glimr-update
    glimr_display.press("Up")
    glimr_display.wait_text("^> About")
    glimr_display.press("Enter")
    glimr_display.wait_text("^Firmware")
    glimr_display.assert_screen("about")


@pytest.mark.parametrize("keys, selected", [(["Down"], "Contrast"), (["Down", "Down"], "About"),
                                            (["Up"], "About"), (["Down", "Up"], "Network")])
def test_up_and_down_move_the_selection(glimr_display, host, keys, selected):
    for key in keys:
        assert glimr_display.press(key) == "sent"
        glimr_display.wait_idle(50)
    assert glimr_display.wait_text("^> " + selected)


def test_enter_opens_the_item_and_escape_comes_back(glimr_display, host):
    glimr_display.press("Enter")
    glimr_display.wait_text("IP 192\\.168\\.0\\.10")
    glimr_display.press("Escape")
    glimr_display.wait_text("^> Network")


def test_about_shows_the_firmware_version_the_module_reports(glimr_display, host):
    glimr_display.press("Up")
    glimr_display.wait_text("^> About")
    glimr_display.press("Enter")
    assert "Firmware 1.0" in glimr_display.wait_text("^Firmware")


def test_contrast_keys_set_the_module_contrast(glimr_display, host):
    glimr_display.press("Down")
    glimr_display.wait_text("^> Contrast")
    glimr_display.press("Enter")
    glimr_display.wait_text("Level 128")
    glimr_display.press("Up")
    glimr_display.wait_text("Level 144")
    assert glimr_display.status()["contrast"] == "144"


def test_a_restarted_host_draws_its_menu_again(glimr_display, host):
    glimr_display.press("Down")
    glimr_display.wait_text("^> Contrast")
    host.terminate()
    host.wait(timeout=10)
    glimr_display.feed(b"\xfeX")  # the old screen gone, so the new host's menu is the one seen
    again = subprocess.Popen([sys.executable, HOST, glimr_display.port])
    try:
        assert glimr_display.wait_text("^> Network", timeout=10)
        assert glimr_display.status()["hosts"] == 2
    finally:
        again.terminate()
        again.wait(timeout=10)
