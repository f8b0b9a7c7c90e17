#!/usr/bin/env python3
"""Opens COUNT connections to 127.0.0.1:PORT at once, sends a GET of the time page on each,
reads every answer, then closes them all; prints the server's resident memory (PID) at idle,
with all of them open and answered, and a second after they closed, in KiB.
usage: many_connections.py PORT PID [COUNT]"""
import resource
import selectors
import socket
import sys
import time

port, pid = int(sys.argv[1]), int(sys.argv[2])
count = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, count + 100), hard))


def rss_kib():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


idle = rss_kib()
request = b"GET /cgi-bin/userc.pl?20 HTTP/1.1\r\nHost: x\r\n\r\n"
sel = selectors.DefaultSelector()
conns = []
deadline = time.monotonic() + 120
for _ in range(count):
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    s.sendall(request)
    s.setblocking(False)
    sel.register(s, selectors.EVENT_READ, bytearray())
    conns.append(s)
answered = 0
while answered < count and time.monotonic() < deadline:
    for key, _ in sel.select(timeout=1):
        data = key.fileobj.recv(4096)
        key.data.extend(data)
        if b"\r\n\r\n" in key.data or not data:
            sel.unregister(key.fileobj)
            answered += 1
busy = rss_kib()
for s in conns:
    s.close()
time.sleep(1.5)
print(idle, busy, rss_kib(), answered)
