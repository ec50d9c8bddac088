#!/usr/bin/env python3
"""End-to-end tests of the whole DAQ: board readers running simulated boards,
event builders and an aggregator writing data files, as ranks of one mpiexec
job, commanded over XML-RPC (or by daqctl). The files are read back by
daq_file_check, which checks that the events run from 1 without gap or
repeat and compares every fragment, bit for bit, with what its board's
generator gives again. Every case kills its job, with its process group,
when it ends, passed or not; a failed case prints the ranks' logs and keeps
its folder.

usage: daq_flow_test.py --bin-dir DIR --lib-dir DIR --checker PATH --mpiexec PATH CASE
CASE: complete_run | pause_resume | stopped_reader | slow_aggregator | wrong_state | crash |
      daqctl | monitor
"""

import argparse
import os
import signal
import socket
import subprocess
import sys
import threading
import time
import traceback

from daq_system import (System, Job, check, check_eq, init, start, stop, shutdown, command,
                        metrics, total, wait_for, wait_events, rank_pid, rss_kib, data_files,
                        check_files, run_checker, write_boards, aggregator_table, v1720, v1495,
                        free_ports, document, make_workdir, remove_workdir, Failure)

RUN = 3


def full_generators():
    """Three V1720 boards and the V1495 trigger module."""
    return [v1720(0), v1720(1), v1720(2), v1495()]


def run_system(args, workdir, system, body):
    """Starts the job of the system, runs body(job) and kills the job at the end."""
    job = start_job(args, workdir, system)
    try:
        body(job)
    except BaseException:
        print(job.logs())
        raise
    finally:
        job.kill()


def start_job(args, workdir, system, attempts=3):
    """The job of the system once every rank serves. A port found free can be
    taken by another program (a client's ephemeral port) before the rank
    listens on it; the job then starts again on other ports."""
    for attempt in range(attempts):
        job = Job(args, system, workdir)
        try:
            job.wait_serving()
            return job
        except Failure:
            logs = job.logs()
            job.kill()
            if "Address already in use" not in logs or attempt == attempts - 1:
                print(logs)
                raise
            print(f"a port was taken before its rank listened; starting again ({attempt + 1})")
            system.new_ports()


def finish(system, job):
    """Shuts every process down; the job must end with status 0."""
    shutdown(system)
    check_eq(job.wait(), 0, "the job's exit code after shutdown")


def check_counts(system, written):
    """The processes' counters agree with the events written."""
    builders = system.builders()
    check_eq(total(builders, "events"), written, "events built by the builders")
    check_eq(total(builders, "incomplete"), 0, "incomplete events")
    check_eq(total(builders, "duplicates"), 0, "duplicate fragments")
    check_eq(metrics(system.aggregator())["events"], written, "events written by the aggregator")
    for r in system.readers():
        check_eq(metrics(r)["events"], written, f"fragments sent by {r}")


def run_to_files(args, system, job, workdir, events):
    """One run of at least `events` events, stopped and shut down; the counters
    must agree and at least two files be written. Gives the events written,
    the files and check_files' summary of them."""
    init(system)
    start(system, RUN)
    wait_events(system, events, job)
    stop(system)
    written = metrics(system.aggregator())["events"]
    check_counts(system, written)
    finish(system, job)
    files = data_files(workdir)
    check(len(files) >= 2, f"{len(files)} files written, expected at least 2")
    return written, files, check_files(args, system, workdir, files, run=RUN)


# ---------------------------------------------------------------- complete run

def case_complete_run(args, workdir):
    agg = aggregator_table("run%06r_%02#.art", file_properties={"maxEvents": 150})
    system = System(full_generators(), rate_hz=200, aggregator=agg)

    def body(job):
        written, files, s = run_to_files(args, system, job, workdir, 350)
        check_eq((s["files"], s["events"], s["incomplete"]), (len(files), written, 0),
                 "files, events and incomplete events in the files")
        check_eq(s["identical"], 4 * written, "fragments identical to their generator's")
        check_checker(args, system, workdir, files)

    run_system(args, workdir, system, body)


def check_checker(args, system, workdir, files):
    """The checker sees a board of other settings, files out of order and another run."""
    boards = write_boards(os.path.join(workdir, "other_boards.fcl"),
                          [v1720(0), v1720(1, seed=12), v1720(2), v1495()])
    rc, s = run_checker(args, boards, files)
    check_eq((rc, s["compared"] - s["identical"]), (1, s["events"]),
             "checker with board 1 of another seed: exit code and fragments that differ")
    good = os.path.join(workdir, "boards.fcl")
    rc, s = run_checker(args, good, list(reversed(files)))
    check(rc == 1 and s["faults"] > 0, "checker of the files in reverse order")
    rc, s = run_checker(args, good, files, run=RUN + 1)
    check_eq((rc, s["faults"]), (1, s["events"]), "checker expecting another run")


# ---------------------------------------------------------------- pause and resume

def case_pause_resume(args, workdir):
    system = System(full_generators(), rate_hz=200,
                    aggregator=aggregator_table("run%06r.art"))

    def body(job):
        init(system)
        start(system, RUN)
        wait_events(system, 100, job)
        command(system.flow_order(downstream_first=False), "pause")
        for p in system.processes:
            check_eq(p.proxy().daq.status(), "Paused", f"{p} after pause")
        # A paused reader makes no fragments.
        sent = [metrics(r)["events"] for r in system.readers()]
        time.sleep(1.0)
        check_eq([metrics(r)["events"] for r in system.readers()], sent,
                 "fragments sent while paused")
        command(system.flow_order(downstream_first=True), "resume")
        wait_events(system, max(sent) + 100, job)
        stop(system)
        written = metrics(system.aggregator())["events"]
        check_counts(system, written)
        finish(system, job)
        s = check_files(args, system, workdir, data_files(workdir), run=RUN)
        check_eq((s["events"], s["incomplete"]), (written, 0), "events and incomplete events")

    run_system(args, workdir, system, body)


# ---------------------------------------------------------------- stopped reader

def case_stopped_reader(args, workdir):
    system = System(full_generators(), rate_hz=100,
                    builder_extra={"incomplete_event_timeout_s": 1, "end_of_run_timeout_s": 5},
                    reader_extra={"stop_timeout_s": 1},
                    aggregator=aggregator_table("run%06r_%02#.art",
                                                file_properties={"maxEvents": 200}))
    stopped = system.readers()[1]  # V1720 board 1: fragment ID 1
    others = [r for r in system.readers() if r is not stopped]

    def body(job):
        init(system)
        start(system, RUN)
        wait_events(system, 50, job)
        pid = rank_pid(stopped)
        os.kill(pid, signal.SIGSTOP)
        try:
            wait_for("incomplete events", lambda: total(system.builders(), "incomplete") >= 5,
                     job=job)
            # The other readers agree on the run's end without the stopped one.
            command(others, "stop")
        finally:
            os.kill(pid, signal.SIGCONT)
        # Back, it catches up to that end; its fragments of the events that
        # went on incomplete come late and are dropped by the builders.
        command([stopped], "stop")
        command(system.builders() + [system.aggregator()], "stop")
        incomplete = total(system.builders(), "incomplete")
        check(incomplete >= 5, f"{incomplete} incomplete events")
        dropped = total(system.builders(), "duplicates")
        written = metrics(system.aggregator())["events"]
        check_eq(total(system.builders(), "events"), written, "events built")
        for r in system.readers():
            check_eq(metrics(r)["events"], written, f"fragments sent by {r}")
        finish(system, job)
        s = check_files(args, system, workdir, data_files(workdir), run=RUN,
                        allow_incomplete=True)
        check_eq((s["events"], s["incomplete"]), (written, incomplete),
                 "events and incomplete events in the files")
        # Fragment 1 is missing from every incomplete event. While the readers
        # agree on the end of the run they send nothing, so an event open at
        # the stop may miss a live reader's fragment too. Every fragment
        # missing from an event came later and was dropped.
        check_eq(s["missing"].get(1), incomplete, "incomplete events missing fragment ID 1")
        rc, _ = run_checker(args, os.path.join(workdir, "boards.fcl"), data_files(workdir))
        check_eq(rc, 1, "checker exit code for incomplete events when they are not allowed")
        check_eq(dropped, sum(s["missing"].values()),
                 "late fragments dropped by the builders")

    run_system(args, workdir, system, body)


def case_late_reader(args, workdir):
    """A reader frozen through the whole stop, woken after the builders have
    ended the run: its stop returns in bounded time, and the next run is
    whole (its stale fragments of the earlier run are dropped)."""
    system = System(full_generators(), rate_hz=100,
                    builder_extra={"incomplete_event_timeout_s": 1, "end_of_run_timeout_s": 2},
                    reader_extra={"stop_timeout_s": 1},
                    aggregator=aggregator_table("run%06r_%02#.art"))
    late = system.readers()[1]
    others = [r for r in system.readers() if r is not late]

    def body(job):
        init(system)
        start(system, RUN)
        wait_events(system, 50, job)
        pid = rank_pid(late)
        os.kill(pid, signal.SIGSTOP)
        try:
            wait_for("incomplete events", lambda: total(system.builders(), "incomplete") >= 3,
                     job=job)
            command(others, "stop")
            command(system.builders() + [system.aggregator()], "stop")
        finally:
            os.kill(pid, signal.SIGCONT)
        began = time.monotonic()
        command([late], "stop")
        check(time.monotonic() - began < 60, "the late reader's stop took a minute or more")
        start(system, RUN + 1)
        wait_events(system, 100, job)
        stop(system)
        finish(system, job)
        files = data_files(workdir, prefix=f"run{RUN + 1:06d}")
        check(files, "no file of the second run")
        s = check_files(args, system, workdir, files, run=RUN + 1)
        check_eq(s["incomplete"], 0, "incomplete events in the second run")

    run_system(args, workdir, system, body)


# ---------------------------------------------------------------- slow aggregator

MEMORY_LIMIT_KIB = 300 * 1024


def case_slow_aggregator(args, workdir):
    physics = {"analyzers": {"slow": {"module_type": "DaqTestSlow", "sleep_ms": 20}},
               "ana": ["slow"]}
    system = System(full_generators(), rate_hz=0,
                    aggregator=aggregator_table("run%06r.art", physics=physics))

    def body(job):
        init(system)
        start(system, RUN)
        pids = {p.name: rank_pid(p) for p in system.processes}
        peak = {name: 0 for name in pids}

        def sample():
            for b in system.builders():
                m = metrics(b)
                check(m["buffer_used"] <= m["buffer_capacity"], f"{b}: buffer {m}")
            for name, pid in pids.items():
                peak[name] = max(peak[name], rss_kib(pid))
            return metrics(system.aggregator())["events"] >= 150

        wait_for("150 events at the slow aggregator", sample, job=job)
        # Backpressure: the readers, free to run, are held to the aggregator's pace.
        sent = max(metrics(r)["events"] for r in system.readers())
        written = metrics(system.aggregator())["events"]
        check(sent < written + 500, f"readers sent {sent} fragments, {written} events written")
        stop(system)
        written = metrics(system.aggregator())["events"]
        check_counts(system, written)
        print("peak VmRSS (KiB):", peak)
        if "ASAN_OPTIONS" not in os.environ:
            for name, kib in peak.items():
                check(kib < MEMORY_LIMIT_KIB, f"{name} used {kib} KiB")
        finish(system, job)
        s = check_files(args, system, workdir, data_files(workdir), run=RUN)
        check_eq((s["events"], s["incomplete"]), (written, 0), "events and incomplete events")

    run_system(args, workdir, system, body)


# ---------------------------------------------------------------- wrong state

def refusal(cmd, state):
    return f'The "{cmd}" command is not legal in the "{state}" state.'


# (state, commands refused in it): every process kind must refuse them alike.
REFUSED = [
    ("Booted", ["start", "pause", "resume", "stop"]),
    ("Ready", ["pause", "resume", "stop"]),
    ("Running", ["init", "start", "resume", "shutdown"]),
    ("Paused", ["init", "start", "pause", "shutdown"]),
]


def send(p, cmd):
    d = p.proxy().daq
    if cmd == "start":
        return d.start(RUN)
    if cmd == "init":
        return d.init(document(p.table))
    return getattr(d, cmd)()


def check_refusals(system, state, cmds):
    for p in system.processes:
        check_eq(p.proxy().daq.status(), state, f"{p} state")
        for cmd in cmds:
            check_eq(send(p, cmd), refusal(cmd, state), f"{p}: {cmd} in {state}")
            check_eq(p.proxy().daq.status(), state, f"{p} state after a refused {cmd}")


def case_wrong_state(args, workdir):
    system = System([v1720(0), v1495()], rate_hz=50, builders=1,
                    aggregator=aggregator_table("run%06r.art"))

    def body(job):
        refused = dict(REFUSED)
        check_refusals(system, "Booted", refused["Booted"])
        init(system)
        check_refusals(system, "Ready", refused["Ready"])
        start(system, RUN)
        check_refusals(system, "Running", refused["Running"])
        command(system.flow_order(downstream_first=False), "pause")
        check_refusals(system, "Paused", refused["Paused"])
        command(system.flow_order(downstream_first=True), "resume")
        stop(system)
        written = metrics(system.aggregator())["events"]
        finish(system, job)
        s = check_files(args, system, workdir, data_files(workdir), run=RUN)
        check_eq(s["events"], written, "events in the file")

    run_system(args, workdir, system, body)


# ---------------------------------------------------------------- crash

def case_crash(args, workdir):
    system = System(full_generators(), rate_hz=200,
                    aggregator=aggregator_table("run%06r_%02#.art", commit_seconds=0.1,
                                                file_properties={"maxEvents": 100}))

    def body(job):
        init(system)
        start(system, RUN)
        wait_events(system, 250, job)
        os.kill(rank_pid(system.builders()[0]), signal.SIGKILL)
        rc = job.wait(timeout=90)
        check(rc != 0, f"the job's exit code after a killed builder: {rc}")
        files = data_files(workdir)
        check(len(files) >= 2, f"{len(files)} files written, expected at least 2")
        s = check_files(args, system, workdir, files, run=RUN)
        # Committed groups only: at least what had been committed when the
        # aggregator had 250 events, less the open group.
        check(s["events"] >= 100, f"{s['events']} events in the files after the crash")
        print(f"events kept after the crash: {s['events']}")

    run_system(args, workdir, system, body)


# ---------------------------------------------------------------- daqctl

def daqctl(args, workdir, *words, timeout=120):
    cmd = [os.path.join(args.bin_dir, "daqctl"), "-c", os.path.join(workdir, "system.fcl")]
    res = subprocess.run(cmd + list(words), capture_output=True, text=True, timeout=timeout)
    print(f"$ daqctl {' '.join(words)}: exit {res.returncode}\n{res.stdout}{res.stderr}", end="")
    return res


def case_daqctl(args, workdir):
    run = 7
    system = System(full_generators(), rate_hz=200,
                    aggregator=aggregator_table("run%06r.art"))

    def body(job):
        # Written once the job serves: a start again on other ports (a port
        # taken before its rank listened) changes the description.
        with open(os.path.join(workdir, "system.fcl"), "w") as f:
            f.write(system.description())
        result = {}
        runner = threading.Thread(target=lambda: result.update(
            res=daqctl(args, workdir, "run", "-r", str(run), "-t", "3", "-i", "1",
                       "--shutdown")))
        runner.start()
        try:
            agg = system.aggregator()
            wait_for("a running aggregator with events",
                     lambda: agg.proxy().daq.status() == "Running" and
                     metrics(agg)["events"] > 0, job=job)
            status = daqctl(args, workdir, "status", timeout=30)
            check_eq(status.returncode, 0, "daqctl status exit code")
            for p in system.processes:
                check(p.name in status.stdout, f"{p.name} in the status")
            table = daqctl(args, workdir, "metrics", "-i", "0.5", timeout=30)
            check_eq(table.returncode, 0, "daqctl metrics exit code")
        finally:
            runner.join(120)
        check(not runner.is_alive(), "daqctl run did not end")
        check_eq(result["res"].returncode, 0, "daqctl run exit code")
        check_eq(job.wait(), 0, "the job's exit code after daqctl's shutdown")
        s = check_files(args, system, workdir, data_files(workdir), run=run)
        check(s["events"] > 0 and s["incomplete"] == 0, f"checker summary {s}")

    run_system(args, workdir, system, body)


# ---------------------------------------------------------------- monitor

def stalled_client(port):
    """A monitoring client that connects and never reads."""
    c = socket.socket()
    c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    c.connect(("127.0.0.1", port))
    return c


def monitor_job(args, workdir, port, events):
    job = os.path.join(workdir, "monitor.fcl")
    with open(job, "w") as f:
        f.write(f"""process_name: MONITOR
source: {{ module_type: TarnDaqMonitorInput host: "127.0.0.1" port: {port} }}
physics: {{
  analyzers: {{ dump: {{ module_type: TarnStreamTestDump tags: ["daq:V1720", "daq:V1495"] }} }}
  ana: [dump]
}}
""")
    env = dict(os.environ, TARNDAQ_PLUGIN_PATH=args.lib_dir)
    return subprocess.run([os.path.join(args.bin_dir, "art"), "-c", job, "-n", str(events)],
                          capture_output=True, text=True, timeout=90, env=env, cwd=workdir)


def check_dump(out, events):
    """The monitoring job's lines: `events` events, each with its whole products."""
    seen = [int(line.split()[4]) for line in out.splitlines()
            if line.startswith("StreamDump event ")]
    check_eq(len(seen), events, "events the monitoring job received")
    check(all(b > a and (b - a) % 2 == 0 for a, b in zip(seen, seen[1:])),
          f"served events {seen}: not every second one in order")
    for e in seen:
        check(f"StreamDump frags daq:V1720 {e} n 3 " in out, f"event {e}: V1720 fragments")
        check(f"StreamDump frags daq:V1495 {e} n 1 " in out, f"event {e}: V1495 fragment")
    check("StreamDump missing" not in out, "a product missing in the monitoring job")


def case_monitor(args, workdir):
    (port,) = free_ports(1)
    system = System(full_generators(), rate_hz=200,
                    aggregator=aggregator_table("run%06r.art",
                                                monitor={"port": port, "prescale": 2}))

    def body(job):
        init(system)
        start(system, RUN)
        wait_events(system, 20, job)
        stalled = stalled_client(port)
        try:
            res = monitor_job(args, workdir, port, 20)
            print(res.stderr[-3000:])
            check_eq(res.returncode, 0, "the monitoring job's exit code")
            check_dump(res.stdout, 20)
            # The stalled client holds nothing up.
            now = metrics(system.aggregator())["events"]
            wait_events(system, now + 300, job)
            stop(system)
        finally:
            stalled.close()
        written = metrics(system.aggregator())["events"]
        check_counts(system, written)
        finish(system, job)
        s = check_files(args, system, workdir, data_files(workdir), run=RUN)
        check_eq((s["events"], s["incomplete"]), (written, 0), "events and incomplete events")

    run_system(args, workdir, system, body)


# ---------------------------------------------------------------- compressed

def case_compressed(args, workdir):
    """Builders compress with a code table; the aggregator's files carry it, so
    they decompress without naming a table, back to the raw fragments."""
    table = code_table(args, workdir)
    system = System(full_generators(), rate_hz=200, builder_extra={"art": compressing_art(table)},
                    aggregator=aggregator_table("run%06r_%02#.art",
                                                file_properties={"maxEvents": 100}))

    def body(job):
        written, files, s = run_to_files(args, system, job, workdir, 150)
        check_eq((s["events"], s["incomplete"]), (written, 0), "events and incomplete events")
        os.remove(table)  # the files alone must be enough
        res = decompress_job(args, workdir, files)
        print(res.stderr[-3000:])
        check_eq(res.returncode, 0, "the decompression job's exit code")
        check(f"{written} events read" in res.stdout + res.stderr,
              f"the decompression job read {written} events")

    run_system(args, workdir, system, body)


def case_monitor_compressed(args, workdir):
    """A monitoring job on the live stream of compressed events decodes them with
    the table the stream carries (no table_file), back to the raw fragments."""
    table = code_table(args, workdir)
    (port,) = free_ports(1)
    system = System(full_generators(), rate_hz=200, builder_extra={"art": compressing_art(table)},
                    aggregator=aggregator_table("run%06r.art", monitor={"port": port}))

    def body(job):
        init(system)
        start(system, RUN)
        wait_events(system, 20, job)  # the job connects after the records were served
        os.remove(table)  # the stream alone must be enough
        res = live_decompress_job(args, workdir, port, 20)
        print(res.stderr[-3000:])
        check_eq(res.returncode, 0, "the live decompression job's exit code")
        check("CodeTableMissing" not in res.stderr, "the monitoring job found the table")
        check("20 events read" in res.stdout + res.stderr, "the live job read 20 events")
        stop(system)
        written = metrics(system.aggregator())["events"]
        check_counts(system, written)
        finish(system, job)

    run_system(args, workdir, system, body)


def compressing_art(table):
    """The builders' art job: the V1720 fragments compressed as sample values
    with the code table file `table`, under the label huffV1720."""
    compress = {"module_type": "TarnCompression", "raw_label": "daq", "instance_name": "V1720",
                "table_file": table, "use_diffs": False}
    return {"process_name": "DAQ", "physics": {"producers": {"huffV1720": compress},
                                               "p1": ["huffV1720"]}}


def same_fragments_job(args, workdir, name, process, source, extra_args=()):
    """Runs an art job (<workdir>/<name>.fcl) that decompresses huffV1720 of
    every event of `source` without naming a table and checks the result
    against the raw fragments (DaqTestSameFragments)."""
    job = os.path.join(workdir, name + ".fcl")
    with open(job, "w") as f:
        f.write(f"""process_name: {process}
source: {source}
physics: {{
  producers: {{ unhuff: {{ module_type: TarnDecompression compressed_label: "huffV1720"
                          instance_name: "V1720" }} }}
  analyzers: {{ same: {{ module_type: DaqTestSameFragments a: "daq" b: "unhuff" instance: "V1720" }} }}
  p: [unhuff]
  e: [same]
}}
""")
    env = dict(os.environ, TARNDAQ_PLUGIN_PATH=args.lib_dir)
    return subprocess.run([os.path.join(args.bin_dir, "art"), "-c", job, *extra_args],
                          capture_output=True, text=True, timeout=90, env=env, cwd=workdir)


def live_decompress_job(args, workdir, port, events):
    source = f'{{ module_type: TarnDaqMonitorInput host: "127.0.0.1" port: {port} }}'
    return same_fragments_job(args, workdir, "live_decompress", "LIVECHECK", source,
                              ["-n", str(events)])


def code_table(args, workdir):
    """A code table of sample values of 12-bit noise, made by noisegen and codebook."""
    noise, table = os.path.join(workdir, "noise"), os.path.join(workdir, "table.txt")
    for cmd in (["noisegen", "2048", "3", "200000", noise], ["codebook", noise, table]):
        subprocess.run([os.path.join(args.bin_dir, cmd[0])] + cmd[1:], check=True,
                       capture_output=True, timeout=60, cwd=workdir)
    return table


def decompress_job(args, workdir, files):
    names = ", ".join(f'"{f}"' for f in files)
    source = f"{{ module_type: RootInput fileNames: [ {names} ] }}"
    return same_fragments_job(args, workdir, "decompress", "CHECK", source)


CASES = {
    "complete_run": case_complete_run,
    "pause_resume": case_pause_resume,
    "stopped_reader": case_stopped_reader,
    "late_reader": case_late_reader,
    "slow_aggregator": case_slow_aggregator,
    "wrong_state": case_wrong_state,
    "crash": case_crash,
    "daqctl": case_daqctl,
    "monitor": case_monitor,
    "compressed": case_compressed,
    "monitor_compressed": case_monitor_compressed,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--lib-dir", required=True)
    parser.add_argument("--checker", required=True)
    parser.add_argument("--mpiexec", default="mpiexec")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    # The job and the programs run in the case's folder.
    for key in ("bin_dir", "lib_dir", "checker"):
        setattr(args, key, os.path.abspath(getattr(args, key)))
    workdir = make_workdir(args.case)
    try:
        CASES[args.case](args, workdir)
    except Exception:  # noqa: BLE001 - any error is a failed case
        traceback.print_exc()
        print(f"FAIL: daq_flow {args.case} (files kept in {workdir})")
        return 1
    remove_workdir(workdir)
    print(f"PASS: daq_flow {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
