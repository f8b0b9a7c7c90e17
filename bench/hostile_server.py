# Loopback HTTP server for bench/hostile.sh; stops by itself. The answer to each request is
# chosen by the word in MODEFILE, read on every request: healthy (the time page), ids (200 KB of
# <b id=aN><p>x), fmt (1 MB of repeated formatting tags), header (a response head that never
# ends), zeros (a good line padded with 4 MB of zeros), garbage (2 MB of one garbage line),
# gzipbomb, twolengths.
#   python3 hostile_server.py PORT MODEFILE [SECONDS]
import gzip, socket, sys, threading, time, datetime, zlib
port, modefile = int(sys.argv[1]), sys.argv[2]
end = time.time() + float(sys.argv[3]) if len(sys.argv) > 3 else time.time() + 3600
def page(body, ctype=b"text/html", extra=b""):
    return (b"HTTP/1.1 200 OK\r\nContent-Type: " + ctype + b"\r\n" + extra +
            b"Content-Length: " + str(len(body)).encode() + b"\r\nConnection: close\r\n\r\n" + body)
def now_line():
    return datetime.datetime.utcnow().strftime("%d/%m/%y, %H:%M:%S").encode()
def ids(n=200000):
    out, i = [], 0
    size = 0
    while size < n:
        t = b"<b id=a%d><p>x" % i; out.append(t); size += len(t); i += 1
    return b"".join(out)
def serve(c):
    try:
        c.settimeout(30)
        req = b""
        while b"\r\n\r\n" not in req:
            d = c.recv(4096)
            if not d: return
            req += d
        mode = open(modefile).read().strip()
        if mode == "healthy":
            c.sendall(page(b"<html><body>" + now_line() + b"<br></body></html>"))
        elif mode == "ids":
            c.sendall(page(ids()))
        elif mode == "fmt":
            t = b"<b><i><u><s><em><strong><font><nobr>"
            c.sendall(page((t * (1000000 // len(t) + 1))[:1000000]))
        elif mode == "header":
            c.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n")
            line = b"X-Filler: " + b"a" * 1000 + b"\r\n"
            block = line * 64
            stop = time.time() + 60
            while time.time() < stop and time.time() < end:
                c.sendall(block)
        elif mode == "zeros":
            l = now_line()
            c.sendall(page(b"<html><body>" + l[:10] + b"0" * (4 << 20) + l[10:] + b"<br></body></html>"))
        elif mode == "garbage":
            import random
            r = random.Random(7)
            g = bytes(r.choice(b"abcdefghij,:/ ") for _ in range(2 << 20))
            c.sendall(page(g, b"text/plain"))
        elif mode == "gzipbomb":
            z = zlib.compressobj(9, zlib.DEFLATED, 31)
            body = z.compress(b"\0" * (1 << 30)) + z.flush()
            c.sendall(page(body, b"text/html", b"Content-Encoding: gzip\r\n"))
        elif mode == "twolengths":
            body = b"<html><body>" + now_line() + b"<br></body></html>"
            c.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\nContent-Length: "
                      + str(len(body)).encode() + b"\r\nConnection: close\r\n\r\n" + body)
        c.shutdown(socket.SHUT_WR)
        time.sleep(0.5)
    except Exception:
        pass
    finally:
        c.close()
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", port)); s.listen(64); s.settimeout(1)
while time.time() < end:
    try:
        c, _ = s.accept()
    except socket.timeout:
        continue
    threading.Thread(target=serve, args=(c,), daemon=True).start()
