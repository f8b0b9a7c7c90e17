#!/usr/bin/python3
"""Scripted peers on a private D-Bus for the time-service tests. Neither touches a clock.

usage: scripted_bus_peer.py ADDRESS service MODE LOG
       scripted_bus_peer.py ADDRESS flood COUNT
       scripted_bus_peer.py SOCKET raw MODE

service: takes the time service's name and answers SetTime as MODE says, writing each call's
  arguments and flags to LOG ("SetTime <usec> <relative> <interactive> flag=<0|1>"):
    accept      an empty reply (as when the service set the clock)
    refuse      the error AccessDenied, "Permission denied by the scripted service"
    late        the empty reply, 2 s late
    never       no answer at all
    disconnect  leaves the bus without answering
    bigerror    an error whose message is 70,000 bytes long
flood: as whoever runs it, sends COUNT signals of 70,000 bytes to every connection that joins
  the bus after it, as any local user may on a stock system bus; says so on standard error
  ("sent N signals to NAME").
raw: no dbus-daemon at all: listens on SOCKET itself and plays the bus and the service there,
  byte by byte, for what a real daemon would never send:
    silent      takes the connection and never says a word
    reject      refuses every authentication
    oddfield    answers Hello, then refuses SetTime with an error that carries a header field
                of a code and type the protocol does not define (to be skipped, it says)
    nonsense    answers the authentication, then sends bytes that are not a message

Each prints "ready" once it is in place and runs until it is killed.
"""
import os
import socket
import struct
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.timedate1"
PATH = "/org/freedesktop/timedate1"
XML = """<node><interface name="org.freedesktop.timedate1">
<method name="SetTime"><arg type="x" direction="in"/><arg type="b" direction="in"/>
<arg type="b" direction="in"/></method></interface></node>"""
BIG = "x" * 70000


def connect(address):
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def ready():
    print("ready", flush=True)


def service(conn, mode, log):
    pending = []  # calls kept unanswered ("never")

    def on_call(conn, sender, path, iface, method, params, invocation):
        usec, relative, interactive = params.unpack()
        flag = int(bool(invocation.get_message().get_flags()
                        & Gio.DBusMessageFlags.ALLOW_INTERACTIVE_AUTHORIZATION))
        with open(log, "a") as f:
            f.write(f"SetTime {usec} {int(relative)} {int(interactive)} flag={flag}\n")
        if mode == "accept":
            invocation.return_value(None)
        elif mode == "refuse":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied",
                                         "Permission denied by the scripted service")
        elif mode == "late":
            GLib.timeout_add(2000, lambda: invocation.return_value(None) and False)
        elif mode == "never":
            pending.append(invocation)
        elif mode == "disconnect":
            os._exit(0)
        elif mode == "bigerror":
            invocation.return_dbus_error("org.freedesktop.timedate1.Refused", BIG)

    info = Gio.DBusNodeInfo.new_for_xml(XML)
    conn.register_object(PATH, info.interfaces[0], on_call, None, None)
    Gio.bus_own_name_on_connection(conn, NAME, Gio.BusNameOwnerFlags.NONE,
                                   lambda *a: ready(), lambda *a: sys.exit("lost the name"))


def flood(conn, count):
    me = conn.get_unique_name()
    body = GLib.Variant("(s)", (BIG,))

    def on_owner(conn, sender, path, iface, signal, params):
        name, old, new = params.unpack()
        if name.startswith(":") and not old and new == name and name != me:
            sent = 0
            for _ in range(count):
                try:
                    conn.emit_signal(name, "/", "org.example.Flood", "Big", body)
                    sent += 1
                except GLib.Error:
                    break
            print(f"sent {sent} signals to {name}", file=sys.stderr, flush=True)

    conn.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                          "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, on_owner)
    # The subscription's match rule is in place once a call after it has been answered.
    conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "GetId", None, None, Gio.DBusCallFlags.NONE, 5000, None)
    ready()


def pad(b, n):
    return b + b"\0" * (-len(b) % n)


def message(kind, serial, fields, body_sig=b"", body=b""):
    """A little-endian message; `fields` are (code, signature, marshalled value) with the value
    marshalled as if it started on an 8-byte boundary."""
    head = b""
    for code, sig, value in fields:
        head = pad(head, 8) + bytes([code, len(sig)]) + sig + b"\0"
        align = {b"u": 4, b"s": 4, b"o": 4, b"x": 8}.get(sig, 1)
        head = pad(head, align) + value
    if body_sig:
        head = pad(head, 8) + bytes([8, 1]) + b"g\0" + bytes([len(body_sig)]) + body_sig + b"\0"
    fixed = struct.pack("<cBBBIII", b"l", kind, 1, 1, len(body), serial, len(head))
    return pad(fixed + head, 8) + body


def string(text):
    raw = text.encode()
    return struct.pack("<I", len(raw)) + raw + b"\0"


def raw(path, mode):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(8)
    ready()
    held = []  # "silent" keeps every connection open
    while True:
        conn, _ = server.accept()
        try:
            raw_peer(conn, mode)
        except OSError:
            pass
        if mode == "silent":
            held.append(conn)
        else:
            conn.close()


def raw_peer(conn, mode):
    if mode == "silent":
        return  # kept open by the caller's loop, never read
    data = b""
    while b"BEGIN\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return
        data += chunk
        while b"\r\n" in data and not data.startswith(b"BEGIN"):
            line, _, rest = data.lstrip(b"\0").partition(b"\r\n")
            if mode == "reject" and line.startswith(b"AUTH"):
                conn.sendall(b"REJECTED EXTERNAL\r\n")
            elif line == b"AUTH EXTERNAL":
                conn.sendall(b"DATA\r\n")
            elif line.startswith(b"AUTH EXTERNAL ") or line.startswith(b"DATA"):
                conn.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n")
            elif line == b"NEGOTIATE_UNIX_FD":
                conn.sendall(b"AGREE_UNIX_FD\r\n")
            elif line != b"BEGIN":
                conn.sendall(b"ERROR\r\n")
            data = rest
    data = data[data.index(b"BEGIN\r\n") + 7:]
    if mode == "nonsense":
        conn.sendall(b"x" * 64)
    while True:
        while len(data) >= 16:
            body_len, serial, fields_len = struct.unpack_from("<III", data, 4)
            total = 16 + fields_len + (-(16 + fields_len) % 8) + body_len
            if len(data) < total:
                break
            msg, data = data[:total], data[total:]
            if b"Hello" in msg:
                conn.sendall(message(2, 1, [(5, b"u", struct.pack("<I", serial)),
                                            (7, b"s", string("org.freedesktop.DBus"))],
                                     b"s", string(":1.7")))
            elif b"SetTime" in msg:
                text = string("Refused by the scripted bus")
                conn.sendall(message(3, 2, [
                    (5, b"u", struct.pack("<I", serial)),
                    (4, b"s", string("org.example.Refused")),
                    (7, b"s", string(":1.1")),
                    (200, b"x", struct.pack("<q", -7)),
                ], b"s", text))
        chunk = conn.recv(65536)
        if not chunk:
            return
        data += chunk


def main():
    address, role = sys.argv[1], sys.argv[2]
    if role == "raw":
        raw(address, sys.argv[3])
        return
    conn = connect(address)
    if role == "service":
        service(conn, sys.argv[3], sys.argv[4])
    elif role == "flood":
        flood(conn, int(sys.argv[3]))
    else:
        sys.exit(__doc__)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
