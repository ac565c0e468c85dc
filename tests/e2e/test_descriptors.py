"""The shell's descriptors stay in the shell: each is close-on-exec, so the web processes and D-Bus
proxies WebKit starts while the notification stream is open never hold the shell's authenticated
connection to the service."""

import os
import re

from conftest import descendants
from test_deep_links import signed_in_shell
from test_recovery import kill_web_process

O_CLOEXEC = 0o2000000
# The stand-in's ports (tests/e2e/conftest.py): the stream is served on 443.
STANDIN_PORTS = (443, 8443)
SOCKET_LINK = re.compile(r"^socket:\[(\d+)\]$")
# The programs WebKit starts for a page: the web process and, in its sandbox, the D-Bus proxies.
PAGE_PROGRAMS = (b"WebKitWebProcess", b"xdg-dbus-proxy")


def descriptors(pid):
    """{descriptor: link target} of a process; empty once it has ended."""
    out = {}
    try:
        names = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return out
    for name in names:
        try:
            out[int(name)] = os.readlink(f"/proc/{pid}/fd/{name}")
        except OSError:
            pass  # closed meanwhile
    return out


def flags(pid, fd):
    with open(f"/proc/{pid}/fdinfo/{fd}") as f:
        for line in f:
            if line.startswith("flags:"):
                return int(line.split()[1], 8)
    raise AssertionError(f"no flags for descriptor {fd} of {pid}")


def tcp_connections(pid):
    """{socket inode: (local port, remote port)} of the TCP sockets in the network namespace `pid`
    runs in (a sandboxed web process may have one of its own)."""
    out = {}
    for table in ("tcp", "tcp6"):
        try:
            with open(f"/proc/{pid}/net/{table}") as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            cells = row.split()
            local, remote, inode = cells[1], cells[2], int(cells[9])
            out[inode] = (int(local.rsplit(":", 1)[1], 16), int(remote.rsplit(":", 1)[1], 16))
    return out


def socket_inode(link):
    match = SOCKET_LINK.match(link)
    return int(match.group(1)) if match else None


def test_the_stream_connection_is_close_on_exec_and_never_reaches_the_page_processes(launch, standin):
    shell, _, streams = signed_in_shell(launch, standin)
    pid = shell.process.pid
    _, _, request = streams.wait_for_connection()
    stream_port = request["peer"][1]
    connections = tcp_connections(pid)
    held = descriptors(pid)
    stream = [fd for fd, link in held.items()
              if connections.get(socket_inode(link)) in {(stream_port, port) for port in STANDIN_PORTS}]
    assert len(stream) == 1, (stream_port, held, connections)
    assert flags(pid, stream[0]) & O_CLOEXEC, oct(flags(pid, stream[0]))
    # Every other socket of the shell is too (the session bus, the display, libcurl's own).
    leaky = {fd: (link, oct(flags(pid, fd))) for fd, link in held.items()
             if fd > 2 and link.startswith("socket:") and not flags(pid, fd) & O_CLOEXEC}
    assert not leaky, leaky

    # A web process started while the stream is open: WebKit starts another when one ends.
    loads = len([r for r in standin.reports if r["kind"] == "load"])
    kill_web_process(shell)
    standin.wait_for("reports", lambda rs: len([r for r in rs if r["kind"] == "load"]) > loads, timeout=40)
    assert len(streams.connections) == 1, "the stream was opened again: the test would see another"
    stream_inode = socket_inode(held[stream[0]])
    page_processes = [(p, program) for p, program in descendants(pid) if program in PAGE_PROGRAMS]
    assert any(program == b"WebKitWebProcess" for _, program in page_processes), descendants(pid)
    for child, program in page_processes:
        theirs = tcp_connections(child) | connections
        for fd, link in descriptors(child).items():
            inode = socket_inode(link)
            assert inode != stream_inode, f"{program.decode()} {child} holds the stream's connection as {fd}"
            assert inode not in theirs or theirs[inode][1] not in STANDIN_PORTS, (
                f"{program.decode()} {child} holds a connection to the stand-in as {fd}")
