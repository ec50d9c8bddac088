"""Files that are not whole data files, read with the tarndaq module and with
tarndaq-export: each gives a tarndaq.Error with the category of what is
wrong (or, for damage that the reader cannot see, reads through), and never
crashes the process. Every file is read in a child process, so that a crash
shows as its exit status."""

import os
import shutil
import sqlite3
import subprocess
import sys

import datafiles as d

BAD = d.path("bad")
FRAGMENT_TYPES = ("std::vector<artdaq::Fragment>", "tarn::CompressedV172x")


def read_everything(path):
    """Child: reads every event, trigger and fragment product of path and
    prints 'outcome: ok' or 'outcome: error <category>'."""
    import tarndaq
    try:
        for e in tarndaq.DataFile(path):
            e.trigger_type
            for p in e.products():
                if p.type in FRAGMENT_TYPES:
                    for frag in e.fragments(p.label, p.instance):
                        if isinstance(frag, tarndaq.DigitizerFragment):
                            frag.samples.sum()
        print("outcome: ok")
    except tarndaq.Error as err:
        assert str(err) and err.category in str(err)
        print("outcome: error %s" % err.category)


def outcome(path):
    p = subprocess.run([sys.executable, __file__, "--read", path], capture_output=True, text=True,
                       timeout=60)
    assert p.returncode == 0, (path, p.returncode, p.stderr[-2000:])
    return p.stdout.strip().splitlines()[-1].split(" ", 1)[1]


def copy(name, new):
    target = os.path.join(BAD, new)
    shutil.copyfile(d.path(name), target)
    return target


def truncated(name, fraction):
    target = copy(name, "%s-%d.art" % (name, int(fraction * 100)))
    with open(target, "r+b") as f:
        f.truncate(int(os.path.getsize(target) * fraction))
    return target


def overwritten(name, fraction, length=64):
    """A copy with `length` bytes at fraction of its size set to 0x5A."""
    target = copy(name, "%s-x%d.art" % (name, int(fraction * 100)))
    with open(target, "r+b") as f:
        f.seek(int(os.path.getsize(target) * fraction))
        f.write(b"\x5a" * length)
    return target


def tampered(name, new, sql):
    target = copy(name, new)
    with sqlite3.connect(target) as db:
        db.execute(sql)
    return target


def setup():
    shutil.rmtree(BAD, ignore_errors=True)
    os.makedirs(BAD)


def check_files_that_are_not_data_files():
    setup()
    text = os.path.join(BAD, "text.art")
    with open(text, "w") as f:
        f.write("run 1 event 1\n" * 100)
    empty = os.path.join(BAD, "empty.art")
    open(empty, "w").close()
    for path in [os.path.join(BAD, "missing.art"), text, empty, BAD]:
        assert outcome(path) == "error FileOpenError", path
    import tarndaq
    for path, error in [(d.path("compressed.art") + "\0x", ValueError), (3, TypeError)]:
        try:
            tarndaq.DataFile(path)
            raise AssertionError("%r opened" % path)
        except error:
            pass


def check_truncated_and_overwritten_files():
    setup()
    for name in ("raw_and_compressed.art", "compressed_diffs.art"):
        for fraction in (0.02, 0.3, 0.5, 0.9):
            got = outcome(truncated(name, fraction))
            assert got in ("error FileOpenError", "error FileReadError"), (name, fraction, got)
        for fraction in (0.1, 0.35, 0.6, 0.97):
            got = outcome(overwritten(name, fraction))
            assert got == "ok" or got.startswith("error "), (name, fraction, got)


def check_damaged_products_and_lost_tables():
    setup()
    cases = [
        (tampered("raw_and_compressed.art", "flipped.art",
                  "UPDATE EventProducts SET data = zeroblob(length(data)) WHERE rowid = 2"),
         "error FileReadError"),
        (tampered("compressed.art", "notable.art", "DELETE FROM FileRecords"),
         "error CodeTableMissing"),
        (tampered("compressed.art", "badtable.art",
                  "UPDATE FileRecords SET data = zeroblob(length(data))"),
         "error FileReadError"),
    ]
    for path, want in cases:
        assert outcome(path) == want, (path, outcome(path), want)


def check_exporter_refuses_damaged_files():
    setup()
    for path in [truncated("compressed.art", 0.5),
                 tampered("compressed.art", "notable.art", "DELETE FROM FileRecords")]:
        out = path + ".h5"
        p = d.run([os.path.join(d.BIN, "tarndaq-export"), path, out], check=False)
        assert p.returncode == 1 and p.stderr.startswith("tarndaq-export: "), (path, p.returncode)
        assert not os.path.exists(out) and not os.path.exists(out + ".part"), path


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--read":
        read_everything(sys.argv[2])
    else:
        d.main([check_files_that_are_not_data_files, check_truncated_and_overwritten_files,
                check_damaged_products_and_lost_tables, check_exporter_refuses_damaged_files])
