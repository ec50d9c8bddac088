#!/usr/bin/env python3
"""Tests of the DAQ processes `assembler` and `commandable` as programs.

They are started under mpiexec as ranks of real MPI jobs and commanded with
Python's own XML-RPC client (and the xmlrpc-c command-line client where it is
installed). Ports are picked free at test time; every started job is killed,
with its whole process group, when a case ends, passes or not.

usage: daq_processes_test.py --bin-dir DIR --mpiexec PATH CASE
CASE: options | run_cycle | bad_input | hostile | http_guard | port_taken
"""

import argparse
import http.client
import os
import re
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/pylib"))
import checks  # noqa: E402
from checks import Failure, check, check_eq, free_ports, kill_group, proxy, run_case  # noqa: E402

TIMEOUT = 30.0  # seconds for any one process or call to answer
socket.setdefaulttimeout(TIMEOUT)

NOT_SUPPLIED = ("{p} port number not suplied\n"
                "For usage and an options list, please do '{p} --help'")
OPTION_ERROR = "Option: exception from command line processing in {p}: "


class Job:
    """One mpiexec job; each rank's standard error goes to its own file."""

    def __init__(self, args, ranks):
        self.args = args
        self.ranks = [r for r in ranks]
        self.dir = tempfile.mkdtemp(prefix="daqproc-")
        env = dict(os.environ, TARNDAQ_LOG_LEVEL="debug")
        cmd = [args.mpiexec, "-errfile-pattern", os.path.join(self.dir, "err.%r")]
        for i, (prog, prog_args) in enumerate(ranks):
            if i:
                cmd.append(":")
            cmd += ["-n", "1", os.path.join(args.bin_dir, prog)] + prog_args
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=env, start_new_session=True)

    def stderr(self, rank):
        try:
            with open(os.path.join(self.dir, f"err.{rank}")) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_serving(self, port):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            check(self.proc.poll() is None, f"job ended before port {port} served: "
                  f"{self.proc.returncode}")
            try:
                return proxy(port).daq.status()
            except (ConnectionRefusedError, ConnectionResetError, http.client.HTTPException,
                    OSError):
                time.sleep(0.05)
        raise Failure(f"nothing serves port {port} after {TIMEOUT} s")

    def wait(self):
        out, err = self.proc.communicate(timeout=TIMEOUT)
        return self.proc.returncode, out.decode(), err.decode()

    def kill(self):
        kill_group(self.proc)
        shutil.rmtree(self.dir, ignore_errors=True)


def run_single(args, prog, prog_args, env_extra=None):
    """Runs one rank under mpiexec; returns (exit code, stdout, stderr)."""
    env = dict(os.environ, TARNDAQ_LOG_LEVEL="debug", **(env_extra or {}))
    path = os.path.join(args.bin_dir, prog)
    cmd = [args.mpiexec, "-n", "1", path] + prog_args
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                            start_new_session=True)
    try:
        out, err = proc.communicate(timeout=TIMEOUT)
    finally:
        kill_group(proc)
    return proc.returncode, out.decode(), err.decode()


# ---------------------------------------------------------------- options

def case_options(args):
    for prog in ("assembler", "commandable"):
        path = os.path.join(args.bin_dir, prog)
        for help_args in (["--help"], ["-h"], ["-p", "5000", "--help"]):
            rc, out, err = run_single(args, prog, help_args)
            check_eq(rc, 0, f"{prog} {help_args} exit code")
            check(out.startswith(f"{path} -p port_number <other-options>:\n"),
                  f"{prog} help caption: {out!r}")
            check(re.search(r"-p \[ --port \] arg +Port number\n", out), f"port line: {out!r}")
            check(re.search(r"-h \[ --help \] +produce help message\n", out), f"help line: {out!r}")
            check("listening" not in err, f"{prog} --help started a server: {err}")

        rc, out, err = run_single(args, prog, [])
        check_eq(rc, 1, f"{prog} without a port: exit code")
        check(f"error   {prog} Option: " + NOT_SUPPLIED.format(p=path) in err,
              f"{prog} without a port: {err}")

        for bad in (["-p", "70000"], ["-p", "65536"], ["-p", "abc"], ["--port=-1"], ["-p-1"],
                    ["-p"], ["--bogus"], ["-p", "5000", "extra"], ["-p", "1", "-p", "2"]):
            rc, out, err = run_single(args, prog, bad)
            check_eq(rc, 1, f"{prog} {bad}: exit code")
            check(OPTION_ERROR.format(p=path) in err, f"{prog} {bad}: {err}")
            check("listening" not in err, f"{prog} {bad} started a server")

        # The start-up lines of one rank, before the application is named.
        rc, out, err = run_single(args, prog, ["-h"])
        level = 3 if prog == "assembler" else 1
        cat = "Assembler::main" if prog == "assembler" else "Commandable::main"
        check(re.search(rf"debug +{prog} {cat}: MPI initialized with requested thread support "
                        rf"level of {level}, actual support level = \d+\.\n", err), err)
        check(re.search(rf"debug +{prog} {cat}: size = 1, rank = 0\n", err), err)
        split = "Successfully created local communicator for type 2, identifier = 0x"
        check((split in err) == (prog == "assembler"), f"{prog} split line: {err}")
        check("Failed to create the local MPI communicator group" not in err, err)


# ---------------------------------------------------------------- run cycle

def xmlrpc_cli_status(port):
    """daq.status through the xmlrpc-c command-line client, if installed."""
    tool = shutil.which("xmlrpc")
    if tool is None:
        return None
    out = subprocess.run([tool, f"http://127.0.0.1:{port}/RPC2", "daq.status"],
                         capture_output=True, text=True, timeout=TIMEOUT).stdout
    m = re.search(r"String: '([^']*)'", out)
    return m.group(1) if m else out


def check_metrics(s, state, run, what):
    """daq.metrics holds the state and the run number (beside the application's own)."""
    metrics = s.daq.metrics()
    check(isinstance(metrics, dict), f"{what}: metrics {metrics!r}")
    check_eq((metrics.get("state"), metrics.get("run")), (state, run), f"{what}: metrics")
    check(all(isinstance(v, (int, float, str)) for v in metrics.values()),
          f"{what}: metric types {metrics!r}")


def run_through_cycle(port, run):
    s = proxy(port)
    check_eq(s.daq.status(), "Booted", f"{port} first state")
    check_eq(s.daq.legal_commands(), "init shutdown", f"{port} legal in Booted")
    for method, state in (("start", "Booted"), ("pause", "Booted"), ("stop", "Booted")):
        answer = (s.daq.start(run) if method == "start" else getattr(s.daq, method)())
        check_eq(answer, f'The "{method}" command is not legal in the "{state}" state.',
                 f"{port} {method} in {state}")
    check_eq(s.daq.status(), "Booted", f"{port} after refusals")

    doc = 'daq: { name: "eb" buffers: 16 }\nsizes: [1, 2, 3]\n'
    steps = [
        (lambda: s.daq.init(doc), "Ready"),
        (lambda: s.daq.soft_init(doc), "Ready"),
        (lambda: s.daq.reinit(doc), "Ready"),
        (lambda: s.daq.start(run), "Running"),
        (lambda: s.daq.pause(), "Paused"),
        (lambda: s.daq.resume(), "Running"),
        (lambda: s.daq.stop(), "Ready"),
        (lambda: s.daq.start(run + 1), "Running"),
        (lambda: s.daq.pause(), "Paused"),
        (lambda: s.daq.stop(), "Ready"),
    ]
    # The run number that daq.metrics reports after each step.
    runs = [0, 0, 0, run, run, run, run, run + 1, run + 1, run + 1]
    check_metrics(s, "Booted", 0, f"{port} before init")
    for (fire, state), run_after in zip(steps, runs):
        check_eq(fire(), "Success", f"{port} command towards {state}")
        check_eq(s.daq.status(), state, f"{port} state")
        check_metrics(s, state, run_after, f"{port} after the command towards {state}")
    check_eq(s.daq.legal_commands(), "init soft_init reinit start shutdown", f"{port} legal")
    check_eq(s.daq.resume(), 'The "resume" command is not legal in the "Ready" state.',
             f"{port} resume in Ready")
    return s


def case_run_cycle(args):
    # The commandable takes world rank 0, so the assemblers' world ranks (1, 2)
    # differ from their ranks in the assemblers' communicator (0, 1).
    pc, pa, pb = free_ports(3)
    job = Job(args, [("commandable", ["-p", str(pc)]), ("assembler", ["-p", str(pa)]),
                     ("assembler", ["--port", str(pb)])])
    try:
        for p in (pc, pa, pb):
            job.wait_serving(p)
        cli = xmlrpc_cli_status(pc)
        check(cli in (None, "Booted"), f"xmlrpc client status: {cli!r}")

        servers = {p: run_through_cycle(p, 100 + i) for i, p in enumerate((pc, pa, pb))}
        check_eq(servers[pc].daq.report(), "Commandable: state Ready, run 101", "report")
        for port, rank in ((pa, 1), (pb, 2)):
            check(re.fullmatch(rf"AssemblerApp rank {rank}, local communicator 0x[0-9a-f]+: "
                               rf"state Ready, run {100 + rank + 1}",
                               servers[port].daq.report()),
                  f"assembler report: {servers[port].daq.report()}")

        # Shutdown is refused while running and ends the process from Ready.
        s = servers[pa]
        check_eq(s.daq.start(7), "Success", "start before shutdown")
        check_eq(s.daq.shutdown(), 'The "shutdown" command is not legal in the "Running" state.',
                 "shutdown while running")
        check_eq(s.daq.stop(), "Success", "stop")
        for p in (pc, pa, pb):
            check_eq(servers[p].daq.shutdown(), "Success", f"{p} shutdown")
        rc, _, _ = job.wait()
        check_eq(rc, 0, "job exit code")

        logs = [job.stderr(r) for r in range(3)]
        check_logs(logs, (pc, pa, pb))
    finally:
        job.kill()


def check_logs(logs, ports):
    commandable, asm_a, asm_b = logs
    pc, pa, pb = ports
    check(re.search(r"debug +commandable Commandable::main: MPI initialized with requested "
                    r"thread support level of 1, actual support level = \d+\.\n", commandable),
          commandable)
    check(re.search(r"commandable Commandable::main: size = 3, rank = 0\n", commandable),
          commandable)
    check("local communicator" not in commandable and "Failed to create" not in commandable,
          f"split messages in commandable: {commandable}")
    check(f"Commandable-{pc} xmlrpc_commander: listening on 127.0.0.1:{pc}" in commandable,
          commandable)
    for log, port, rank, local in ((asm_a, pa, 1, 0), (asm_b, pb, 2, 1)):
        check(re.search(r"debug +assembler Assembler::main: MPI initialized with requested "
                        r"thread support level of 3, actual support level = \d+\.\n", log), log)
        check(re.search(rf"assembler Assembler::main: size = 3, rank = {rank}\n", log), log)
        check(re.search(r"debug +assembler Assembler: Successfully created local communicator "
                        rf"for type 2, identifier = 0x[0-9a-f]+, rank = {local}\.\n", log), log)
        # Named before the application is made, and the application gets the world rank.
        check(f"Assembler-{port} AssemblerApp: assembler of world rank {rank}," in log, log)
        check(f"Assembler-{port} xmlrpc_commander: listening on 127.0.0.1:{port}" in log, log)
        check(f"Assembler-{port} xmlrpc_commander: daq.shutdown: Success" in log, log)
        check(f"Assembler-{port} xmlrpc_commander: command server stopped" in log, log)


# ---------------------------------------------------------------- bad input

def raw_post(port, body, content_type="text/xml"):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=TIMEOUT)
    try:
        conn.request("POST", "/RPC2", body=body, headers={"Content-Type": content_type})
        resp = conn.getresponse()
        return resp.status, resp.read().decode(errors="replace")
    finally:
        conn.close()


def expect_fault(call, what):
    try:
        answer = call()
    except xmlrpc.client.Fault:
        return
    raise Failure(f"{what}: no fault, answer {answer!r}")


def case_bad_input(args):
    (port,) = free_ports(1)
    job = Job(args, [("commandable", ["-p", str(port)])])
    try:
        job.wait_serving(port)
        s = proxy(port)
        faults = [
            ("unknown method", lambda: s.daq.bogus()),
            ("start with a string", lambda: s.daq.start("12")),
            ("start without a run", lambda: s.daq.start()),
            ("start with two runs", lambda: s.daq.start(1, 2)),
            ("start with a negative run", lambda: s.daq.start(-1)),
            ("init with an int", lambda: s.daq.init(5)),
            ("init without a document", lambda: s.daq.init()),
            ("status with an argument", lambda: s.daq.status(1)),
            ("metrics with an argument", lambda: s.daq.metrics(1)),
        ]
        for what, call in faults:
            expect_fault(call, what)
            check_eq(s.daq.status(), "Booted", f"state after {what}")

        for what, body in (("truncated XML", "<?xml version='1.0'?><methodCall><methodName>"),
                           ("not XML", "hello"),
                           ("empty body", "")):
            status, text = raw_post(port, body)
            check(status != 200 or "<fault>" in text, f"{what}: HTTP {status} {text!r}")
            check_eq(s.daq.status(), "Booted", f"state after {what}")

        # A request beyond the server's size limit is refused as a whole.
        try:
            answer = proxy(port).daq.init('a: "' + "x" * 600000 + '"')
            raise Failure(f"oversized init answered {answer[:60]!r}")
        except (xmlrpc.client.Fault, xmlrpc.client.ProtocolError):
            pass
        check_eq(s.daq.status(), "Booted", "state after an oversized request")

        for doc, words in (("a: [1, 2", "daq.init: the configuration was not accepted: "),
                           ('#include "/etc/passwd"\n', "#include is not allowed"),
                           ("a: 1 a: @local::nowhere", "daq.init: the configuration was not")):
            answer = s.daq.init(doc)
            check(words in answer, f"init {doc!r}: {answer!r}")
            check("root:" not in answer, f"init {doc!r} leaked a file: {answer!r}")
            check_eq(s.daq.status(), "Booted", f"state after init {doc!r}")

        # Commands arriving at once from several clients are served one by one.
        errors = []

        def hammer():
            try:
                p = proxy(port)
                for _ in range(50):
                    check(p.daq.status() in ("Booted", "Ready", "Running"), "odd state")
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(e)

        threads = [threading.Thread(target=hammer) for _ in range(4)]
        for t in threads:
            t.start()
        for _ in range(10):
            answers = (s.daq.init("a: 1"), s.daq.start(1), s.daq.stop())
            check_eq(answers, ("Success",) * 3, "cycle beside other clients")
        for t in threads:
            t.join(TIMEOUT)
        check(not errors, f"concurrent clients: {errors}")

        check_eq(s.daq.shutdown(), "Success", "shutdown")
        rc, _, _ = job.wait()
        check_eq(rc, 0, "exit code after shutdown")
    finally:
        job.kill()


# ---------------------------------------------------------------- hostile requests

def rank_pid(port):
    """The pid of the rank serving `port` (a child of mpiexec's proxy)."""
    return checks.rank_pid(["commandable", "assembler"], port)


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise Failure(f"no VmHWM for pid {pid}")


def call_xml(method, params):
    return ("<?xml version='1.0'?><methodCall><methodName>" + method +
            "</methodName><params>" + params + "</params></methodCall>")


def string_param(text):
    return "<param><value><string>" + text + "</string></value></param>"


def hostile_documents():
    chain = "a0: {x: 1}\n" + "".join(f"a{i}: {{a: @local::a{i - 1}}}\n" for i in range(1, 1200))
    doublings = "a0: [1, 1]\n" + "".join(
        f"a{i}: [@local::a{i - 1}, @local::a{i - 1}]\n" for i in range(1, 32))
    # (what, document, accepted): the deepest nesting the parser takes is
    # accepted; deeper ones and the expansions are refused.
    return [
        ("tables 199 deep", "a: " + "{b: " * 199 + "1" + "}" * 199, True),
        ("tables 5000 deep", "a: " + "{b: " * 5000 + "1" + "}" * 5000, False),
        ("a 20 KB chain of @local copies", chain, False),
        ("@local doublings", doublings, False),
    ]


def hostile_bodies():
    laughs = ("<?xml version='1.0'?><!DOCTYPE m [<!ENTITY a '" + "x" * 1000 + "'>"
              "<!ENTITY b '" + "&a;" * 10 + "'><!ENTITY c '" + "&b;" * 10 + "'>"
              "<!ENTITY d '" + "&c;" * 10 + "'>]>")
    return [
        ("3000 nested elements", call_xml("daq.status", "<a>" * 3000 + "</a>" * 3000)),
        ("1000 nested arrays", call_xml("daq.init", "<param><value>" +
                                        "<array><data><value>" * 1000 + "<int>1</int>" +
                                        "</value></data></array>" * 1000 + "</value></param>")),
        ("1000 nested structs", call_xml("daq.init", "<param><value>" +
                                         "<struct><member><name>m</name><value>" * 1000 +
                                         "<int>1</int>" + "</value></member></struct>" * 1000 +
                                         "</value></param>")),
        ("internal entities", laughs + call_xml("daq.init", string_param("&d;" * 10))),
    ]


def case_hostile(args):
    """Requests that once crashed, stalled or swelled a process leave it answering."""
    (port,) = free_ports(1)
    job = Job(args, [("assembler", ["-p", str(port)])])
    try:
        job.wait_serving(port)
        pid = rank_pid(port)
        s = proxy(port)
        check_eq(s.daq.init("a: 1"), "Success", "init")
        for what, doc, accepted in hostile_documents():
            answer = s.daq.soft_init(doc) if accepted else s.daq.init(doc)
            if accepted:
                check_eq(answer, "Success", what)
            else:
                check("daq.init: the configuration was not accepted: " in answer,
                      f"{what}: {answer[:200]!r}")
            check_eq(s.daq.status(), "Ready", f"after {what}")
        for what, body in hostile_bodies():
            status, text = raw_post(port, body)
            check(status == 200 and "<fault>" in text and "invalid request" in text,
                  f"{what}: HTTP {status} {text[:300]!r}")
            check_eq(s.daq.status(), "Ready", f"after {what}")
        # Over the size limit: the status says why.
        status, text = raw_post(port, call_xml("daq.init", string_param("x" * 600000)))
        check(status == 413, f"oversized request: HTTP {status} {text[:200]!r}")
        check_eq(s.daq.status(), "Ready", "after the oversized request")
        peak = peak_memory_kib(pid)
        print(f"peak memory of the rank: {peak} KiB")
        # Under AddressSanitizer the figure holds its shadow memory and the
        # quarantine of freed blocks, and says nothing about the program's own.
        if "ASAN_OPTIONS" not in os.environ:
            check(peak < 256 * 1024, f"the rank's peak memory is {peak} KiB")
        check_eq(s.daq.init("a: {b: 1}"), "Success", "a plain init afterwards")
        check_eq(s.daq.shutdown(), "Success", "shutdown")
        rc, _, _ = job.wait()
        check_eq(rc, 0, "exit code after shutdown")
    finally:
        job.kill()


# ---------------------------------------------------------------- HTTP guard

def raw_request(port, method, headers, body=b""):
    """Sends one request with exactly these headers; returns (status, body)."""
    with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) as c:
        head = f"{method} /RPC2 HTTP/1.1\r\n" + "".join(f"{k}: {v}\r\n" for k, v in headers)
        head += f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n"
        c.sendall(head.encode() + body)
        data = b""
        while True:
            chunk = c.recv(65536)
            if not chunk:
                break
            data += chunk
    status = int(data.split(b" ", 2)[1])
    return status, data.split(b"\r\n\r\n", 1)[-1].decode(errors="replace")


def case_http_guard(args):
    """Requests a web page could send are refused; idle clients lock nobody out."""
    (port,) = free_ports(1)
    job = Job(args, [("commandable", ["-p", str(port)])])
    try:
        job.wait_serving(port)
        s = proxy(port)
        own = f"127.0.0.1:{port}"
        init = call_xml("daq.init", string_param("a: 1")).encode()
        refused = [
            ("text/plain", [("Host", own), ("Content-Type", "text/plain")], 415),
            ("form", [("Host", own), ("Content-Type", "application/x-www-form-urlencoded")], 415),
            ("multipart", [("Host", own), ("Content-Type", "multipart/form-data; boundary=b")], 415),
            ("other origin", [("Host", own), ("Origin", "http://127.0.0.1:1"),
                              ("Content-Type", "text/xml")], 403),
            ("rebound name", [("Host", f"evil.example:{port}"), ("Content-Type", "text/xml")], 403),
            ("loopback-looking name", [("Host", f"127.0.0.1.evil.example:{port}"),
                                       ("Content-Type", "text/xml")], 403),
        ]
        for what, headers, want in refused:
            status, text = raw_request(port, "POST", headers, init)
            check_eq(status, want, f"{what} ({text.strip()!r})")
            check_eq(s.daq.status(), "Booted", f"state after {what}")
        status, text = raw_request(port, "POST", [("Host", own), ("Origin", f"http://{own}"),
                                                  ("Content-Type", "text/xml")], init)
        check(status == 200 and "Success" in text, f"own origin: {status} {text!r}")
        check_eq(s.daq.status(), "Ready", "state after an init from the own origin")

        # 64 clients that connect and send nothing, or half a request line,
        # are all still connected when another client's call is answered.
        idle = []
        for i in range(64):
            c = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
            if i % 2:
                c.sendall(b"POST /RPC2 HT")
            idle.append(c)
        time.sleep(0.2)
        check_eq(s.daq.status(), "Ready", "status with 64 idle clients")
        for i, c in enumerate(idle):
            c.setblocking(False)
            try:
                got = c.recv(100)
                raise Failure(f"idle connection {i} got {got!r} before the call was answered")
            except BlockingIOError:
                pass
        # Then the server drops them.
        for c in idle:
            c.settimeout(TIMEOUT)
            check_eq(c.recv(1), b"", "an idle connection is closed by the server")
            c.close()
        check_eq(s.daq.shutdown(), "Success", "shutdown")
        rc, _, _ = job.wait()
        check_eq(rc, 0, "exit code after shutdown")
    finally:
        job.kill()


# ---------------------------------------------------------------- port taken

def case_port_taken(args):
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    holder.listen()
    port = holder.getsockname()[1]
    try:
        for prog in ("commandable", "assembler"):
            rc, out, err = run_single(args, prog, ["-p", str(port)])
            check(rc != 0, f"{prog} on a taken port: exit code {rc}")
            check(f"cannot listen on 127.0.0.1:{port}: Address already in use" in err,
                  f"{prog} on a taken port: {err}")
    finally:
        holder.close()

    rc, out, err = run_single(args, "commandable", ["-p", "0"])
    check(rc != 0 and "the port must be between 1 and 65535" in err, f"port 0: {rc} {err}")

    (port,) = free_ports(1)
    rc, out, err = run_single(args, "commandable", ["-p", str(port)],
                              {"TARNDAQ_XMLRPC_ADDRESS": "not-an-address"})
    check(rc != 0 and "is not a numeric IPv4 or IPv6 address" in err, f"bad address: {err}")


CASES = {
    "options": case_options,
    "run_cycle": case_run_cycle,
    "bad_input": case_bad_input,
    "hostile": case_hostile,
    "http_guard": case_http_guard,
    "port_taken": case_port_taken,
}


if __name__ == "__main__":
    sys.exit(run_case("daq_processes", CASES))
