"""What the Python tests of the DAQ processes share: failures, checks, free
ports on the loopback address and an XML-RPC proxy of a process."""

import argparse
import os
import signal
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


def rank_pid(programs, port):
    """The pid of the rank, one of `programs` (names), that serves `port`
    (a child of mpiexec's proxy, found by its command line)."""
    names = {p.encode() for p in programs}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if len(argv) > 2 and os.path.basename(argv[0]) in names and \
                str(port).encode() in argv[1:]:
            return int(entry)
    raise Failure(f"no rank process of {', '.join(sorted(programs))} serves port {port}")


def kill_group(proc):
    """Kills a started job with its whole process group and waits for it."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
