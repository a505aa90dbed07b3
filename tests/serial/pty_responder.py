#!/usr/bin/env python3
"""Pseudo-terminals with a responder behind them, standing in for serial instruments.

For every link path given, makes a pty and points the link at its slave.
The responder echoes every byte it receives, except '?', which it answers with
the slave's line settings as "<baud> stop=<1|2> raw=<0|1>\n". Runs until killed;
writes "ready" to stdout once all links exist.
"""
import os
import select
import signal
import sys
import termios
import tty

SPEEDS = {getattr(termios, "B%d" % rate): rate for rate in (
    110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600)
    if hasattr(termios, "B%d" % rate)}


def settings(slave):
    iflag, oflag, cflag, lflag, ispeed, ospeed, cc = termios.tcgetattr(slave)
    stop = 2 if cflag & termios.CSTOPB else 1
    raw = int(not (lflag & (termios.ICANON | termios.ECHO)) and not (oflag & termios.OPOST))
    return ("%s stop=%d raw=%d\n" % (SPEEDS.get(ospeed, ospeed), stop, raw)).encode()


def main(links):
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    pairs = {}
    for link in links:
        master, slave = os.openpty()
        tty.setraw(master)
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.ttyname(slave), link)
        # The slave stays open here so the master never reads EIO between the test's opens.
        pairs[master] = slave
    print("ready", flush=True)
    while True:
        readable, _, _ = select.select(list(pairs), [], [])
        for master in readable:
            data = os.read(master, 256)
            reply = b"".join(settings(pairs[master]) if b == ord("?") else bytes([b]) for b in data)
            os.write(master, reply)


if __name__ == "__main__":
    main(sys.argv[1:])
