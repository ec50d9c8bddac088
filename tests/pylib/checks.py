"""What the Python tests of the DAQ processes share: failures, checks, free
ports on the loopback address and an XML-RPC proxy of a process."""

import argparse
import socket
import sys
import traceback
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


def run_case(label, cases, add_arguments=None):
    """The main of a test script: reads --bin-dir, --mpiexec (and what
    add_arguments adds) and the case, runs it, prints PASS or FAIL and
    returns the exit status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--mpiexec", default="mpiexec")
    if add_arguments:
        add_arguments(parser)
    parser.add_argument("case", choices=sorted(cases))
    args = parser.parse_args()
    try:
        cases[args.case](args)
    except Exception:  # noqa: BLE001 - any error is a failed case
        traceback.print_exc()
        print(f"FAIL: {label} {args.case}")
        return 1
    print(f"PASS: {label} {args.case}")
    return 0
