#!/usr/bin/env python3
"""Run-control figures of the DAQ processes (a benchmark: it prints figures,
it checks nothing beyond the answers).

  1. round trips per second of "daq.status" from one client (Python's
     xmlrpc.client, one persistent connection) to a `commandable` rank;
  2. the latency of "daq.status" on a fresh connection while 0, 16 and 64
     other clients hold connections open without sending anything (half of
     them with a partial request line), as a run-control script sees it
     beside stuck monitors;
  3. the time from sending "daq.shutdown" to the answer, and to the end of
     the MPI job (the rank has finalised MPI and exited, and mpiexec with it).

usage: daq_rpc_bench.py --bin-dir build/bin [--mpiexec mpiexec]
                        [--calls 20000] [--shutdowns 5]
"""

import argparse
import os
import signal
import socket
import statistics
import subprocess
import time
import xmlrpc.client

socket.setdefaulttimeout(30)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Rank:
    """One `commandable` rank under mpiexec, killed with its group on exit."""

    def __init__(self, args):
        self.port = free_port()
        cmd = [args.mpiexec, "-n", "1", os.path.join(args.bin_dir, "commandable"),
               "-p", str(self.port)]
        env = dict(os.environ, TARNDAQ_LOG_LEVEL="warning")
        self.proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     env=env, start_new_session=True)
        self.server = xmlrpc.client.ServerProxy(f"http://127.0.0.1:{self.port}/RPC2")
        deadline = time.monotonic() + 30
        while True:
            try:
                self.server.daq.status()
                return
            except OSError:
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    self.close()
                    raise RuntimeError("commandable did not start serving")
                time.sleep(0.02)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


def status_rate(args):
    with Rank(args) as rank:
        s = rank.server
        for _ in range(200):  # warm-up
            s.daq.status()
        t0 = time.perf_counter()
        for _ in range(args.calls):
            if s.daq.status() != "Booted":
                raise RuntimeError("unexpected state")
        elapsed = time.perf_counter() - t0
        s.daq.shutdown()
        rank.proc.wait(timeout=30)
    return args.calls / elapsed, elapsed / args.calls


def status_latency_with_idle(args, idle_count, samples=50):
    """Latencies (s) of daq.status calls, each on a new connection, while
    idle_count clients stay connected without completing a request."""
    with Rank(args) as rank:
        idle = []
        for i in range(idle_count):
            c = socket.create_connection(("127.0.0.1", rank.port))
            if i % 2:
                c.sendall(b"POST /RPC2 HT")
            idle.append(c)
        time.sleep(0.2)
        latencies = []
        # All calls fall within the few seconds before the server drops the
        # idle clients.
        for _ in range(samples):
            t0 = time.perf_counter()
            xmlrpc.client.ServerProxy(f"http://127.0.0.1:{rank.port}/RPC2").daq.status()
            latencies.append(time.perf_counter() - t0)
            time.sleep(0.02)
        for c in idle:
            c.close()
        rank.server.daq.shutdown()
        rank.proc.wait(timeout=30)
    return latencies


def shutdown_times(args):
    answers, exits = [], []
    for _ in range(args.shutdowns):
        with Rank(args) as rank:
            rank.server.daq.init("a: 1")
            t0 = time.perf_counter()
            if rank.server.daq.shutdown() != "Success":
                raise RuntimeError("shutdown refused")
            answers.append(time.perf_counter() - t0)
            rank.proc.wait(timeout=30)
            exits.append(time.perf_counter() - t0)
    return answers, exits


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--mpiexec", default="mpiexec")
    parser.add_argument("--calls", type=int, default=20000)
    parser.add_argument("--shutdowns", type=int, default=5)
    args = parser.parse_args()

    rate, per_call = status_rate(args)
    print(f"daq.status round trips: {rate:,.0f} per second "
          f"({per_call * 1e6:.0f} us each, {args.calls} calls, one client)")
    for idle in (0, 16, 64):
        lat = status_latency_with_idle(args, idle)
        print(f"daq.status latency with {idle:2d} idle connections: median "
              f"{statistics.median(lat) * 1e3:.2f} ms, max {max(lat) * 1e3:.2f} ms "
              f"({len(lat)} calls, each on a new connection)")
    answers, exits = shutdown_times(args)
    print(f"daq.shutdown answered after: median {statistics.median(answers) * 1e3:.1f} ms "
          f"(min {min(answers) * 1e3:.1f}, max {max(answers) * 1e3:.1f}; {len(answers)} runs)")
    print(f"daq.shutdown to process exit: median {statistics.median(exits) * 1e3:.1f} ms "
          f"(min {min(exits) * 1e3:.1f}, max {max(exits) * 1e3:.1f}; {len(exits)} runs)")


if __name__ == "__main__":
    main()
