"""Shared by the Python tests: where the build and the test data files are,
running the framework's jobs, reading the dumps they print, and a small
runner of check functions.

Environment (set by ctest): TARN_BIN_DIR (build/bin: art, tarndaq-export),
TARNDAQ_TEST_DATA (the folder the data files are made in), TARN_SOURCE_DIR
(the checkout: jobs/)."""

import os
import subprocess
import sys
import traceback

BIN = os.environ["TARN_BIN_DIR"]
DATA = os.environ["TARNDAQ_TEST_DATA"]
SOURCE = os.environ["TARN_SOURCE_DIR"]
EVENTS = 3


def path(name):
    return os.path.join(DATA, name)


def run(args, cwd=DATA, check=True, env=None):
    """Runs a program; returns the CompletedProcess (text output)."""
    full_env = dict(os.environ)
    full_env["FHICL_FILE_PATH"] = os.path.join(SOURCE, "jobs")
    full_env.update(env or {})
    p = subprocess.run(args, cwd=cwd, env=full_env, capture_output=True, text=True, timeout=120)
    if check and p.returncode != 0:
        raise RuntimeError("%s exited %d:\n%s" % (" ".join(args), p.returncode, p.stderr[-3000:]))
    return p


def art(*args):
    return run([os.path.join(BIN, "art")] + list(args))


def test_dump_fragments(text):
    """The TarnTestDump frag lines: {(event, index): (seq, fid, serial, samples)}."""
    out = {}
    for line in text.splitlines():
        if not line.startswith("TestDump frag "):
            continue
        head, _, values = line.partition(" : ")
        f = head.split()
        # TestDump frag <tag> <event> <index> seq S fid F md M payload W samples N gap G
        event, index = int(f[3]), int(f[4])
        fields = dict(zip(f[5::2], f[6::2]))
        samples = [int(v) for v in values.split()]
        assert len(samples) == int(fields["samples"]), line[:120]
        out[(event, index)] = (int(fields["seq"]), int(fields["fid"]), fields["md"], samples)
    return out


def event_dump_triggers(text):
    """The V1495 blocks of TarnEventDump: {event: (type, counter, run, coarse, fine)}."""
    out, event = {}, None
    for line in text.splitlines():
        line = line.strip()
        if line.endswith("V1495 fragment(s)."):
            event = int(line.split(",")[2].split()[1])
        elif line.startswith("trigger type = ") and event is not None:
            parts = [p.split("=")[1].strip() for p in line.split(",")]
            out[event] = [int(p) for p in parts]
        elif line.startswith("trigger GPS time") and event is not None:
            coarse, fine = line.split("coarse,fine = ")[1].rstrip(")").split(",")
            out[event] += [int(coarse), int(fine)]
            event = None
    return out


def main(checks):
    """Runs every check (a function of no argument), prints one line each and
    a closing count; exits 1 when one failed."""
    failed = 0
    for check in checks:
        try:
            check()
            print("ok     %s" % check.__name__)
        except Exception:
            failed += 1
            print("FAILED %s" % check.__name__)
            traceback.print_exc()
    print("%d passed, %d failed" % (len(checks) - failed, failed))
    sys.exit(1 if failed else 0)
