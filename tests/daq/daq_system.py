"""A small DAQ system for the end-to-end tests: its init documents, the mpiexec
job that runs it, run control over XML-RPC, metrics, rank processes and the
check of its data files with daq_file_check.

A system is a list of processes (board readers, event builders, one
aggregator), each with a free port and its daq.init document. The job runs
them as ranks of one MPI job in that order, each rank's standard error in a
file of its own. Commands go to every process in the order of the data flow:
init, start and resume from the aggregator back to the readers; stop, pause
and shutdown from the readers on.
"""

import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import xmlrpc.client
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../pylib"))
import checks  # noqa: E402
from checks import Failure, check, check_eq, free_ports, kill_group, proxy  # noqa: E402

CALL_TIMEOUT = 90.0  # a stop drains the flow: give it time on a loaded machine
socket.setdefaulttimeout(CALL_TIMEOUT)

PROGRAMS = {"boardreader": "boardreader", "eventbuilder": "assembler",
            "aggregator": "aggregator"}
# The order of the data flow, sources first.
FLOW = ("boardreader", "eventbuilder", "aggregator")

# Detector settings every simulated board of a system shares: small
# fragments (8 channels x 500 samples) so that two cores keep up.
SIM = {"seed": 11, "boards": 3, "record_length": 500}


def fhicl(value):
    """A Python value (dict, list, str, bool, number) written as FHiCL."""
    if isinstance(value, dict):
        return "{ " + " ".join(f"{k}: {fhicl(v)}" for k, v in value.items()) + " }"
    if isinstance(value, (list, tuple)):
        return "[ " + ", ".join(fhicl(v) for v in value) + " ]"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    return repr(value)


def document(table):
    """The daq.init document of a table: its members at top level."""
    return fhicl(table)[1:-1].strip()


def v1720(board, **extra):
    return dict(generator_type="SimV1720", board_id=board, **{**SIM, **extra})


def v1495(**extra):
    return dict(generator_type="SimV1495", **{**SIM, **extra})


def write_boards(path, generators):
    """Writes the generator tables for daq_file_check; returns the path."""
    with open(path, "w") as f:
        f.write("generators: " + fhicl(generators) + "\n")
    return path


def reader_table(generator, rate_hz, **extra):
    return dict(fragment_generator=generator, trigger_rate_hz=rate_hz, **extra)


def builder_table(generators, **extra):
    ids = [g["board_id"] if "board_id" in g else 32 for g in generators]
    return dict({"expected_fragment_ids": ids, "art": {"process_name": "DAQ"}}, **extra)


def aggregator_table(file_name, commit_seconds=0.5, file_properties=None, physics=None, **extra):
    out = {"module_type": "RootOutput", "fileName": file_name, "commitSeconds": commit_seconds}
    if file_properties:
        out["fileProperties"] = file_properties
    art = {"process_name": "DAQAggregator", "outputs": {"out": out}}
    if physics:
        art["physics"] = physics
    return dict(art=art, **extra)


class Process:
    def __init__(self, name, task, port, table):
        self.name, self.task, self.port, self.table = name, task, port, table

    def proxy(self):
        return xmlrpc.client.ServerProxy(f"http://127.0.0.1:{self.port}/RPC2")

    def __repr__(self):
        return f"{self.name} ({self.task}, port {self.port})"


class System:
    """The processes of one DAQ job and the generator tables of its boards."""

    def __init__(self, generators, rate_hz, builders=2, builder_extra=None, reader_extra=None,
                 aggregator=None):
        self.generators = generators
        ports = free_ports(len(generators) + builders + 1)
        self.processes = []
        for i, g in enumerate(generators):
            self.processes.append(Process(f"br{i}", "boardreader", ports.pop(0),
                                          reader_table(g, rate_hz, **(reader_extra or {}))))
        for i in range(builders):
            self.processes.append(Process(f"eb{i}", "eventbuilder", ports.pop(0),
                                          builder_table(generators, **(builder_extra or {}))))
        self.processes.append(Process("agg0", "aggregator", ports.pop(0), aggregator))

    def new_ports(self):
        """Gives every process another free port (after one was taken)."""
        for p, port in zip(self.processes, free_ports(len(self.processes))):
            p.port = port

    def of(self, task):
        return [p for p in self.processes if p.task == task]

    def readers(self):
        return self.of("boardreader")

    def builders(self):
        return self.of("eventbuilder")

    def aggregator(self):
        return self.of("aggregator")[0]

    def flow_order(self, downstream_first):
        order = [p for task in FLOW for p in self.of(task)]
        return list(reversed(order)) if downstream_first else order

    def description(self):
        """The system description daqctl reads."""
        items = [{"name": p.name, "task": p.task, "host": "127.0.0.1", "port": p.port,
                  "document": p.table} for p in self.processes]
        return "daq: " + fhicl({"processes": items}) + "\n"

    def boards_file(self, path):
        return write_boards(path, self.generators)


class Job:
    """The mpiexec job of a system; each rank's standard error in its own file."""

    def __init__(self, args, system, workdir):
        self.args, self.system, self.dir = args, system, workdir
        env = dict(os.environ, TARNDAQ_PLUGIN_PATH=args.lib_dir)
        cmd = [args.mpiexec, "-errfile-pattern", os.path.join(workdir, "err.%r")]
        for i, p in enumerate(system.processes):
            if i:
                cmd.append(":")
            cmd += ["-n", "1", os.path.join(args.bin_dir, PROGRAMS[p.task]), "-p", str(p.port)]
        self.out = open(os.path.join(workdir, "mpiexec.out"), "w")
        self.proc = subprocess.Popen(cmd, stdout=self.out, stderr=subprocess.STDOUT, env=env,
                                     cwd=workdir, start_new_session=True)

    def wait_serving(self, timeout=60.0):
        deadline = time.monotonic() + timeout
        for p in self.system.processes:
            while True:
                check(self.proc.poll() is None,
                      f"the job ended before {p} served: {self.proc.returncode}")
                try:
                    check_eq(p.proxy().daq.status(), "Booted", f"{p} first state")
                    break
                except (ConnectionRefusedError, ConnectionResetError, http.client.HTTPException,
                        OSError):
                    check(time.monotonic() < deadline, f"nothing serves {p} after {timeout} s")
                    time.sleep(0.05)

    def wait(self, timeout=60.0):
        """The job's exit code; Failure if it runs on past the timeout."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the job did not end within {timeout} s") from None

    def rank_log(self, rank):
        try:
            with open(os.path.join(self.dir, f"err.{rank}"), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def logs(self, tail=40):
        """The last lines of every rank's log, for a failure report."""
        self.out.flush()
        with open(self.out.name, errors="replace") as f:
            text = ["---- mpiexec\n" + "\n".join(f.read().splitlines()[-tail:])]
        for rank, p in enumerate(self.system.processes):
            lines = self.rank_log(rank).splitlines()[-tail:]
            text.append(f"---- rank {rank}: {p}\n" + "\n".join(lines))
        return "\n".join(text)

    def kill(self):
        kill_group(self.proc)
        self.out.close()


def command(processes, name, *params, want="Success"):
    """Sends one command to each process in turn; each must answer `want`."""
    for p in processes:
        answer = getattr(p.proxy().daq, name)(*params)
        check_eq(answer, want, f"daq.{name} of {p}")


def init(system):
    for p in system.flow_order(downstream_first=True):
        check_eq(p.proxy().daq.init(document(p.table)), "Success", f"daq.init of {p}")


def start(system, run):
    command(system.flow_order(downstream_first=True), "start", run)


def stop(system):
    command(system.flow_order(downstream_first=False), "stop")


def shutdown(system):
    command(system.flow_order(downstream_first=False), "shutdown")


def metrics(p):
    return p.proxy().daq.metrics()


def total(processes, key):
    return sum(metrics(p)[key] for p in processes)


def wait_for(what, condition, timeout=60.0, job=None):
    """Polls condition() until it holds; Failure after the timeout or when the job ends."""
    deadline = time.monotonic() + timeout
    while not condition():
        if job is not None:
            check(job.proc.poll() is None, f"the job ended ({job.proc.returncode}) "
                                           f"while waiting for {what}")
        check(time.monotonic() < deadline, f"no {what} after {timeout} s")
        time.sleep(0.1)


def wait_events(system, n, job, timeout=60.0):
    """Waits until the aggregator has written at least n events."""
    wait_for(f"{n} events at the aggregator",
             lambda: metrics(system.aggregator())["events"] >= n, timeout, job)


def rank_pid(process):
    """The pid of the rank that serves the process's port (a child of mpiexec's proxy)."""
    return checks.rank_pid([PROGRAMS[process.task]], process.port)


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise Failure(f"no VmRSS for pid {pid}")


def data_files(workdir, prefix="run"):
    return sorted(os.path.join(workdir, f) for f in os.listdir(workdir)
                  if f.startswith(prefix) and f.endswith(".art"))


SUMMARY = re.compile(r"daq_file_check: files (\d+), events (\d+) \((\d+) to (\d+)\), "
                     r"incomplete (\d+), fragments compared (\d+), identical (\d+), "
                     r"faults (\d+), missing(.*)")


def run_checker(args, boards, files, run=None, allow_incomplete=False):
    """Runs daq_file_check; returns its exit code and its summary as a dict."""
    cmd = [args.checker, "-c", boards]
    if run is not None:
        cmd += ["--run", str(run)]
    if allow_incomplete:
        cmd.append("--allow-incomplete")
    res = subprocess.run(cmd + files, capture_output=True, text=True, timeout=120)
    print(res.stdout[-2000:] + res.stderr, end="")
    m = SUMMARY.search(res.stdout)
    check(m is not None, f"no summary from daq_file_check (exit {res.returncode})")
    keys = ("files", "events", "first", "last", "incomplete", "compared", "identical", "faults")
    s = {k: int(v) for k, v in zip(keys, m.groups()[:8])}
    s["missing"] = {int(i): int(n) for i, n in re.findall(r"(\d+):(\d+)", m.group(9))}
    return res.returncode, s


def check_files(args, system, workdir, files, run=None, allow_incomplete=False):
    """The files must pass daq_file_check; returns its summary."""
    boards = system.boards_file(os.path.join(workdir, "boards.fcl"))
    rc, s = run_checker(args, boards, files, run, allow_incomplete)
    check_eq(rc, 0, "daq_file_check exit code")
    if s["events"]:
        check_eq((s["first"], s["last"]), (1, s["events"]), "the events' span")
    return s


def make_workdir(name):
    return tempfile.mkdtemp(prefix=f"daqflow-{name}-")


def remove_workdir(path):
    shutil.rmtree(path, ignore_errors=True)
