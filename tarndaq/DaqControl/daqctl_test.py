#!/usr/bin/env python3
"""Tests of daqctl as a program, commanding real `commandable` processes.

The processes are ranks of one mpiexec job; daqctl reads a system description
naming them (task "commandable"), and each case checks the processes' states
with Python's own XML-RPC client after every daqctl command. Ports are picked
free at test time; the job is killed, with its process group, when a case ends.

usage: daqctl_test.py --bin-dir DIR --mpiexec PATH CASE
CASE: cycle | refused | unreachable | bad_description | bad_answer
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import xmlrpc.client

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/pylib"))
from checks import Failure, check, check_eq, free_ports, kill_group, proxy, run_case  # noqa: E402

TIMEOUT = 30.0
socket.setdefaulttimeout(TIMEOUT)


def description(processes):
    """A system description; processes: (name, port[, document text])."""
    lines = ["daq: {", "  processes: ["]
    for i, p in enumerate(processes):
        name, port = p[0], p[1]
        doc = p[2] if len(p) > 2 else f'{{ name: "{name}" buffers: {4 + i} }}'
        lines.append(f'    {{ name: "{name}" task: commandable host: "127.0.0.1" port: {port} '
                     f"document: {doc} }}{',' if i + 1 < len(processes) else ''}")
    lines += ["  ]", "}", ""]
    return "\n".join(lines)


class Job:
    """commandable processes, one rank each, in one mpiexec job."""

    def __init__(self, args, ports):
        self.ports = ports
        cmd = [args.mpiexec]
        for i, port in enumerate(ports):
            if i:
                cmd.append(":")
            cmd += ["-n", "1", os.path.join(args.bin_dir, "commandable"), "-p", str(port)]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        for port in ports:
            self.wait_serving(port)

    def wait_serving(self, port):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            check(self.proc.poll() is None, f"job ended before port {port} served")
            try:
                return proxy(port).daq.status()
            except OSError:
                time.sleep(0.05)
        raise Failure(f"nothing serves port {port} after {TIMEOUT} s")

    def states(self):
        return [proxy(p).daq.status() for p in self.ports]

    def wait(self):
        self.proc.wait(timeout=TIMEOUT)
        return self.proc.returncode

    def kill(self):
        kill_group(self.proc)


class Workspace:
    """A folder for description files, on FHICL_FILE_PATH for daqctl."""

    def __init__(self, args):
        self.args = args
        self.dir = tempfile.mkdtemp(prefix="daqctl-")

    def write(self, name, text):
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(text)
        return name

    def daqctl(self, *words, timeout=TIMEOUT):
        env = dict(os.environ, FHICL_FILE_PATH=self.dir)
        cmd = [os.path.join(self.args.bin_dir, "daqctl")] + list(words)
        r = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=timeout)
        return r.returncode, r.stdout, r.stderr

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


# ---------------------------------------------------------------- cases

def case_cycle(args):
    """Every command in order, the states after each, status and metrics output."""
    ports = free_ports(3)
    ws = Workspace(args)
    job = Job(args, ports)
    try:
        # The documents come through an #include found on FHICL_FILE_PATH.
        ws.write("docs.fcl", "BEGIN_PROLOG\neb_doc: { buffers: 16 sizes: [1, 2] "
                             "label: \"x \\\"y\\\"\" }\nEND_PROLOG\n")
        conf = ws.write("system.fcl", '#include "docs.fcl"\n' + description(
            [("c0", ports[0], "@local::eb_doc"), ("c1", ports[1]), ("c2", ports[2])]))
        steps = [
            (["init"], "Ready"),
            (["start", "17"], "Running"),
            (["pause"], "Paused"),
            (["resume"], "Running"),
            (["stop"], "Ready"),
        ]
        for words, state in steps:
            rc, out, err = ws.daqctl("-c", conf, *words)
            check_eq(rc, 0, f"daqctl {words}: exit code ({err})")
            for name, port in zip(("c0", "c1", "c2"), ports):
                check(f"{words[0]} {name} (commandable, 127.0.0.1:{port}): Success\n" in out,
                      f"daqctl {words}: {out!r}")
            check_eq(job.states(), [state] * 3, f"states after {words}")

        rc, out, err = ws.daqctl("-c", conf, "status")
        check_eq(rc, 0, f"status exit code ({err})")
        want = "".join(f"c{i} commandable 127.0.0.1:{p} Ready\n" for i, p in enumerate(ports))
        check_eq(out, want, "status output")

        rc, out, err = ws.daqctl("-c", conf, "metrics", "-i", "0.1")
        check_eq(rc, 0, f"metrics exit code ({err})")
        lines = out.splitlines()
        check_eq(lines[0].split(), ["process", "task", "state", "run", "events", "events/s", "MB/s",
                                    "in", "MB/s", "out", "buffer", "incomplete", "duplicates",
                                    "other"], "metrics header")
        check_eq(lines[1].split(), ["c0", "commandable", "Ready", "17"] + ["-"] * 7,
                 "metrics row")

        # A whole run, then shutdown: the job ends.
        rc, out, err = ws.daqctl("-c", conf, "run", "-r", "18", "-t", "1.2", "-i", "0.4",
                                 "--shutdown")
        check_eq(rc, 0, f"run exit code ({err})")
        for words in ("init c2", "start c0", "stop c1", "shutdown c2"):
            check(words in out, f"run output lacks {words!r}: {out}")
        check(out.count("run 18, ") >= 2, f"run tables: {out}")
        check("run 18 summary\n" in out, f"run summary: {out}")
        check_eq(job.wait(), 0, "job exit code after daqctl run --shutdown")
    finally:
        job.kill()
        ws.remove()


def case_refused(args):
    """A command refused by one process: daqctl names it, its answer, and goes no further."""
    ports = free_ports(2)
    ws = Workspace(args)
    job = Job(args, ports)
    try:
        conf = ws.write("system.fcl", description([("c0", ports[0]), ("c1", ports[1])]))
        # Only c0 is initialised: start then goes to c0, and c1 refuses it.
        check_eq(proxy(ports[0]).daq.init("a: 1"), "Success", "init c0")
        rc, out, err = ws.daqctl("-c", conf, "start", "5")
        check_eq(rc, 1, "start with c1 in Booted: exit code")
        check(f'start: process c1 (commandable, 127.0.0.1:{ports[1]}) refused: The "start" '
              'command is not legal in the "Booted" state.' in err, f"refusal message: {err!r}")
        check_eq(job.states(), ["Running", "Booted"], "states after the refusal")

        # pause stops at c0's refusal: c1 is not asked.
        check_eq(proxy(ports[1]).daq.init("a: 1"), "Success", "init c1")
        check_eq(proxy(ports[1]).daq.start(5), "Success", "start c1")
        check_eq(proxy(ports[0]).daq.pause(), "Success", "pause c0")
        rc, out, err = ws.daqctl("-c", conf, "pause")
        check_eq(rc, 1, "pause with c0 paused: exit code")
        check(f"process c0 (commandable, 127.0.0.1:{ports[0]}) refused" in err, err)
        check_eq(job.states(), ["Paused", "Running"], "c1 was not paused")
        for p in ports:
            proxy(p).daq.stop()
        rc, out, err = ws.daqctl("-c", conf, "shutdown")
        check_eq(rc, 0, f"shutdown: {err}")
        check_eq(job.wait(), 0, "job exit code")
    finally:
        job.kill()
        ws.remove()


def case_unreachable(args):
    """A process nobody serves: daqctl names it and its host:port."""
    live, dead = free_ports(2)
    ws = Workspace(args)
    job = Job(args, [live])
    try:
        conf = ws.write("system.fcl", description([("c0", live), ("gone", dead)]))
        rc, out, err = ws.daqctl("-c", conf, "init")
        check_eq(rc, 1, "init with a process missing: exit code")
        check(f"init: process gone (commandable, 127.0.0.1:{dead}): cannot connect to "
              f"127.0.0.1:{dead}: Connection refused" in err, f"message: {err!r}")
        check_eq(job.states(), ["Ready"], "the live process was initialised first")
        rc, out, err = ws.daqctl("-c", conf, "status")
        check_eq(rc, 1, "status with a process missing: exit code")
        check_eq(out.splitlines()[0], f"c0 commandable 127.0.0.1:{live} Ready", "status line")
        check(out.splitlines()[1].startswith(f"gone commandable 127.0.0.1:{dead} unreachable: "),
              f"status of the missing process: {out!r}")
        rc, out, err = ws.daqctl("-c", conf, "metrics", "-i", "0.05")
        check_eq(rc, 1, "metrics with a process missing: exit code")
        row = out.splitlines()[2].split()
        check(row[:3] == ["gone", "commandable", "unreachable"] and "Connection refused" in out,
              f"metrics: {out!r}")
    finally:
        job.kill()
        ws.remove()


def case_bad_description(args):
    """Bad descriptions and command lines: exit 1 with a message naming the key."""
    ws = Workspace(args)
    try:
        cases = [
            ("no processes", "daq: { processes: [] }", "daq.processes"),
            ("unknown task", 'daq: { processes: [{ name: a task: reader host: "127.0.0.1" '
                             "port: 1 document: {} }] }", "daq.processes[0].task"),
            ("bad port", 'daq: { processes: [{ name: a task: commandable host: "127.0.0.1" '
                         "port: 99999 document: {} }] }", "daq.processes[0].port"),
            ("syntax", "daq: { processes: [ }", "system.fcl"),
            ("missing include", '#include "nowhere.fcl"\n', "nowhere.fcl"),
        ]
        for what, text, key in cases:
            conf = ws.write("system.fcl", text)
            rc, out, err = ws.daqctl("-c", conf, "status")
            check_eq(rc, 1, f"{what}: exit code")
            check(err.startswith("daqctl: SystemDescription: ") and key in err,
                  f"{what}: {err!r}")
            check_eq(out, "", f"{what}: output")
        rc, out, err = ws.daqctl("-c", "absent.fcl", "init")
        check(rc == 1 and "absent.fcl" in err, f"absent file: {rc} {err!r}")
        rc, out, err = ws.daqctl("-c", "x.fcl", "begin")
        check(rc == 1 and 'unknown command "begin"' in err, f"unknown command: {rc} {err!r}")
        rc, out, err = ws.daqctl("--help")
        check(rc == 0 and "run -r RUN -t SECONDS" in out, f"help: {rc} {out!r}")
    finally:
        ws.remove()


def case_bad_answer(args):
    """A server that floods or never answers: daqctl ends with an error naming it."""
    ws = Workspace(args)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    port = listener.getsockname()[1]
    stop = threading.Event()

    def serve():
        listener.settimeout(0.2)
        while not stop.is_set():
            try:
                conn, _ = listener.accept()
            except socket.timeout:
                continue
            with conn:
                conn.recv(65536)
                try:
                    conn.sendall(b"HTTP/1.1 200 OK\r\n\r\n")
                    for _ in range(2048):  # 16 MiB, more than daqctl reads
                        conn.sendall(b"<" * 8192)
                except OSError:
                    pass

    server = threading.Thread(target=serve)
    server.start()
    try:
        conf = ws.write("system.fcl", description([("flood", port)]))
        rc, out, err = ws.daqctl("-c", conf, "init")
        check_eq(rc, 1, "flooding server: exit code")
        check(f"init: process flood (commandable, 127.0.0.1:{port}): the answer is larger than"
              in err, f"flood message: {err!r}")
    finally:
        stop.set()
        server.join()
        listener.close()
        ws.remove()


CASES = {
    "cycle": case_cycle,
    "refused": case_refused,
    "unreachable": case_unreachable,
    "bad_description": case_bad_description,
    "bad_answer": case_bad_answer,
}


if __name__ == "__main__":
    sys.exit(run_case("daqctl", CASES))
