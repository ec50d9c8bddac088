"""What the Python tests of the DAQ processes share: failures, checks, free
ports on the loopback address and an XML-RPC proxy of a process."""

import socket
import xmlrpc.client


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def check_eq(got, want, what):
    if got != want:
        raise Failure(f"{what}: got {got!r}, want {want!r}")


def free_ports(n):
    """n distinct ports that were free a moment ago."""
    socks = []
    try:
        for _ in range(n):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            socks.append(s)
        return [s.getsockname()[1] for s in socks]
    finally:
        for s in socks:
            s.close()


def proxy(port):
    """The run-control client of the process serving port on 127.0.0.1."""
    return xmlrpc.client.ServerProxy(f"http://127.0.0.1:{port}/RPC2")
