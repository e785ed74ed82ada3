#!/usr/bin/env python3
"""A caller of the set-up service: over telnet (answering the negotiation, reporting an 80x25
window) or through a command on a pseudo-terminal of 80x25 (ssh). Its terminal answers a cursor
position request as one of 80x25 does: after the cursor was sent to the bottom right, with the
window's size; after the width probe's block, one cell. Waits for the menu, types a whole PPE
coder application when asked to (with "save"; with "save-resized", a window report of 80x25 sent
again between the menu and the form and between two keys of the first answer, as a client sends
one when its window changes) and waits for the saved message, then chooses QUIT and waits for
the end. Exits 0 when all of it came within the deadlines, 1 with a line on standard error
saying what did not.

    caller.py telnet HOST PORT cp437|utf8 [save|save-resized]
    caller.py command cp437|utf8 [save] -- COMMAND ARGS...
"""
import fcntl
import os
import pty
import re
import select
import socket
import struct
import sys
import termios
import time

DEADLINE_S = 10.0
IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
NAWS = 31
ANSWERED = {1, 3}  # ECHO, SUPPRESS-GO-AHEAD: the program's to do
COLUMNS, ROWS = 80, 25
CURSOR_QUERY = b"\x1b[6n"
TO_BOTTOM_RIGHT = b"\x1b[255B\x1b[255C"  # the question of the window's size before its query
CURSOR_REPLY_SIZE = b"\x1b[%d;%dR" % (ROWS, COLUMNS)  # the cursor stopped at the bottom right
CURSOR_REPLY_ONE_CELL = b"\x1b[%d;2R" % ROWS  # the width probe's block took one cell
UP = b"\x1b[A"
# The PPE coder form's answers: the phone numbers as digits, two answers left empty.
FIELDS = [b"Quill", b"Sam Sample", b"19", b"Montreal", b"QC", b"5551234567", b"5557653200",
          b"none", b"Wrote two door games", b"", b"", b"none yet"]
# A glyph of the logo as each encoding sends it: the full block.
BLOCK = {"cp437": b"\xdb", "utf8": "\u2588".encode()}


class Line:
    """The caller's side: raw bytes in and out, the telnet layer taken off when it speaks it."""

    def __init__(self, read_fd, write_fd, telnet):
        self.read_fd, self.write_fd, self.telnet = read_fd, write_fd, telnet
        self.shown = b""  # what the program sent, telnet commands taken off
        self.pending = b""
        self.ended = False

    def send(self, data):
        if self.telnet:
            data = data.replace(b"\xff", b"\xff\xff")
        os.write(self.write_fd, data)

    def answer(self, command, option):
        if command == DO and option == NAWS:
            size = struct.pack(">HH", COLUMNS, ROWS).replace(b"\xff", b"\xff\xff")
            os.write(self.write_fd, bytes([IAC, WILL, NAWS, IAC, SB, NAWS]) + size +
                     bytes([IAC, SE]))
        elif command == WILL:
            os.write(self.write_fd, bytes([IAC, DO if option in ANSWERED else DONT, option]))
        elif command == DO:
            os.write(self.write_fd, bytes([IAC, WONT, option]))

    def take(self, data):
        if not self.telnet:
            self.shown += data
            return
        data = self.pending + data
        self.pending = b""
        i = 0
        while i < len(data):
            b = data[i]
            if b != IAC:
                self.shown += bytes([b])
                i += 1
                continue
            if i + 1 >= len(data):
                self.pending = data[i:]
                return
            c = data[i + 1]
            if c == IAC:
                self.shown += b"\xff"
                i += 2
            elif c in (WILL, WONT, DO, DONT):
                if i + 2 >= len(data):
                    self.pending = data[i:]
                    return
                self.answer(c, data[i + 2])
                i += 3
            elif c == SB:
                end = data.find(bytes([IAC, SE]), i)
                if end < 0:
                    self.pending = data[i:]
                    return
                i = end + 2
            else:
                i += 2

    def pump(self, timeout):
        ready, _, _ = select.select([self.read_fd], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.read_fd, 65536)
        except OSError:  # a pseudo-terminal whose other side has closed
            data = b""
        if not data:
            self.ended = True
            return
        before = len(self.shown)
        self.take(data)
        # Each query that came whole in this read, answered as the cursor stands.
        start = max(0, before - len(CURSOR_QUERY) + 1)
        at = self.shown.find(CURSOR_QUERY, start)
        while at >= 0:
            sized = self.shown[:at].endswith(TO_BOTTOM_RIGHT)
            self.send(CURSOR_REPLY_SIZE if sized else CURSOR_REPLY_ONE_CELL)
            at = self.shown.find(CURSOR_QUERY, at + 1)

    def text(self):
        """What was sent, control sequences left out, for finding words in it."""
        return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", self.shown)

    def wait_for(self, what, since=0):
        deadline = time.monotonic() + DEADLINE_S
        while time.monotonic() < deadline:
            if what(self.text()[since:]):
                return True
            if self.ended:
                return False
            self.pump(deadline - time.monotonic())
        return False

    def wait_for_end(self):
        deadline = time.monotonic() + DEADLINE_S
        while not self.ended and time.monotonic() < deadline:
            self.pump(deadline - time.monotonic())
        return self.ended


def fail(why, line):
    tail = line.text()[-300:].decode("cp437", "replace") if line else ""
    print("caller: " + why + "; the last text seen: " + repr(tail), file=sys.stderr)
    return 1


def window_report():
    """The telnet NAWS report of the caller's window."""
    size = struct.pack(">HH", COLUMNS, ROWS).replace(b"\xff", b"\xff\xff")
    return bytes([IAC, SB, NAWS]) + size + bytes([IAC, SE])


def converse(line, encoding, save, resized=False):
    enter = b"\r\0" if line.telnet else b"\r"
    if not line.wait_for(lambda t: b"PPE CODER" in t and b"QUIT" in t):
        return fail("no menu", line)
    if BLOCK[encoding] not in line.shown:
        return fail("the logo's blocks did not come in " + encoding, line)
    if save:
        if resized:
            os.write(line.write_fd, window_report())  # its bytes 0 and 80 would be Down
        line.send(enter)  # PPE CODER
        if not line.wait_for(lambda t: b"Handle" in t):
            return fail("no form", line)
        keys = b"".join(field + enter for field in FIELDS)
        if resized:
            line.send(keys[:2])
            os.write(line.write_fd, window_report())
            keys = keys[2:]
        line.send(keys)
        if not line.wait_for(lambda t: b"has been saved as" in t):
            return fail("no saved message", line)
        since = len(line.text())
        line.send(b"x")  # the continue prompt
        if not line.wait_for(lambda t: b"QUIT" in t, since):
            return fail("no menu after the save", line)
    line.send(UP + enter)  # QUIT
    if not line.wait_for_end():
        return fail("the program did not end after QUIT", line)
    return 0


def main(argv):
    if len(argv) >= 5 and argv[1] == "telnet":
        connection = socket.create_connection((argv[2], int(argv[3])), timeout=DEADLINE_S)
        line = Line(connection.fileno(), connection.fileno(), True)
        save = argv[5:] in (["save"], ["save-resized"])
        return converse(line, argv[4], save, argv[5:] == ["save-resized"])
    if len(argv) >= 4 and argv[1] == "command" and "--" in argv:
        at = argv.index("--")
        pid, master = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
            os.execvp(argv[at + 1], argv[at + 1:])
        status = converse(Line(master, master, False), argv[2], argv[3:at] == ["save"])
        os.waitpid(pid, 0)
        return status
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
