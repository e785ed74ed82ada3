#!/usr/bin/env python3
"""A board of the check's own, as far as doors go: listens on a loopback port, takes its telnet
callers one at a time, negotiates with each as a board does (WILL ECHO, WILL SUPPRESS-GO-AHEAD,
DO NAWS) and takes the answers, the caller's window size among them, then writes a DOOR.SYS for
node 1 on COM1: and runs the door command as USER with the caller's socket as its standard
input and output, as it came: raw, the caller's later telnet commands still on it. "%f" in the
command is the drop file's path, as a board's placeholder is. Runs until it is stopped; the
door's standard error goes to the board's own.

    board.py PORT USER COMMAND ARGS...
"""
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

IAC, SB, SE, WILL, DO = 255, 250, 240, 251, 253
ECHO, SUPPRESS_GO_AHEAD, NAWS = 1, 3, 31
NEGOTIATION = bytes([IAC, WILL, ECHO, IAC, WILL, SUPPRESS_GO_AHEAD, IAC, DO, NAWS])
# How long the board waits for the caller's answers before it starts the door.
ANSWERS_S = 1.0
# The DOOR.SYS fields a door reads (52-line form): the port, the node, the time left, graphics,
# the alias.
FIELDS = {1: "COM1:", 4: "1", 18: "2700", 19: "45", 20: "GR", 36: "Quill"}


def take_answers(caller):
    """Reads the caller's answers to the negotiation until its window size has come, or for
    ANSWERS_S at the most; the board keeps them to itself, as boards do."""
    answers = b""
    deadline = time.monotonic() + ANSWERS_S
    naws_report = bytes([IAC, SB, NAWS])
    while time.monotonic() < deadline:
        if naws_report in answers and bytes([IAC, SE]) in answers[answers.find(naws_report):]:
            return
        ready, _, _ = select.select([caller], [], [], deadline - time.monotonic())
        if not ready:
            return
        data = caller.recv(4096)
        if not data:
            return
        answers += data


def serve(caller, user, command):
    node = tempfile.mkdtemp(prefix="orvapp-board-node1-")
    try:
        os.chmod(node, 0o755)
        drop = os.path.join(node, "DOOR.SYS")
        with open(drop, "w", newline="") as f:
            f.write("".join(FIELDS.get(n, "") + "\r\n" for n in range(1, 53)))
        os.chmod(drop, 0o644)
        caller.sendall(NEGOTIATION)
        take_answers(caller)
        door = ["runuser", "-u", user, "--"] + [a.replace("%f", drop) for a in command]
        status = subprocess.call(door, stdin=caller.fileno(), stdout=caller.fileno(), cwd=node)
        print("board: the door ended with status %d" % status, file=sys.stderr, flush=True)
    finally:
        caller.close()
        shutil.rmtree(node, ignore_errors=True)


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", int(argv[1])))
    listener.listen(4)
    while True:
        caller, _ = listener.accept()
        serve(caller, argv[2], argv[3:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
