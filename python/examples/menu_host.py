#!/usr/bin/env python3
"""menu_host.py PORT: a small LCD host program, the kind whose tests the glimr fixture is for.

It shows a menu on a 20 x 4 module of the family's later models and drives it with the module's keypad
(Up, Down, Enter, Escape): "Network" shows an address, "Contrast" sets the contrast with Up and Down, and
"About" shows the firmware version the module reports. PORT is a serial device (a Glimr virtual port) or
HOST:PORT for a TCP listener. It runs until the line goes away or SIGTERM.
"""
import signal
import sys

import serial

CLEAR, HOME, GOTO, CONTRAST, VERSION = b"\xfeX", b"\xfeH", b"\xfeG", b"\xfeP", b"\xfe6"
KEY_UP, KEY_DOWN, KEY_ENTER, KEY_ESCAPE = b"C", b"D", b"E", b"F"
ITEMS = ["Network", "Contrast", "About"]


def open_line(port):
    if ":" in port and not port.startswith("/"):
        return serial.serial_for_url("socket://" + port, timeout=0.2)
    return serial.Serial(port, 19200, timeout=0.2)


class MenuHost:
    def __init__(self, line):
        self.line = line
        self.selected = 0
        self.screen = "menu"
        self.contrast = 128
        self.firmware = "?"

    def write_rows(self, rows):
        out = CLEAR
        for number, text in enumerate(rows, start=1):
            out += GOTO + bytes([1, number]) + text.encode("ascii")
        self.line.write(out)

    def ask_firmware(self):
        self.line.reset_input_buffer()
        self.line.write(VERSION)
        reply = self.line.read(1)
        if reply:
            self.firmware = "%d.%d" % (reply[0] >> 4, reply[0] & 15)

    def draw(self):
        if self.screen == "menu":
            self.write_rows(["Main menu"] + [("> " if i == self.selected else "  ") + item
                                             for i, item in enumerate(ITEMS)])
        elif self.screen == "Network":
            self.write_rows(["Network", "IP 192.168.0.10", "", "Esc: back"])
        elif self.screen == "Contrast":
            self.write_rows(["Contrast", "Level %d" % self.contrast, "Up/Down: change", "Esc: back"])
        else:
            self.write_rows(["About", "Menu host 1.0", "Firmware " + self.firmware, "Esc: back"])

    def key(self, key):
        if self.screen == "menu":
            if key == KEY_UP:
                self.selected = (self.selected - 1) % len(ITEMS)
            elif key == KEY_DOWN:
                self.selected = (self.selected + 1) % len(ITEMS)
            elif key == KEY_ENTER:
                self.screen = ITEMS[self.selected]
                if self.screen == "About":
                    self.ask_firmware()
            else:
                return
        elif key == KEY_ESCAPE:
            self.screen = "menu"
        elif self.screen == "Contrast" and key in (KEY_UP, KEY_DOWN):
            self.contrast = max(0, min(255, self.contrast + (16 if key == KEY_UP else -16)))
            self.line.write(CONTRAST + bytes([self.contrast]))
        else:
            return
        self.draw()

    def run(self):
        self.line.write(b"\xfeA")  # keys as pressed (the extended set's default, said once for sure)
        self.line.write(CONTRAST + bytes([self.contrast]))
        self.draw()
        while True:
            key = self.line.read(1)
            if key:
                self.key(key)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        with open_line(sys.argv[1]) as line:
            MenuHost(line).run()
    except serial.SerialException as error:
        sys.exit("menu_host: %s" % error)


if __name__ == "__main__":
    main()
