"""tarndaq-export on data files of the main job's chain, read back with h5py
and compared bit for bit with what the tarndaq module reads: the event
columns, every board's samples and header columns and its attributes; the
command line's help and errors."""

import os

import h5py
import numpy as np

import datafiles as d
import tarndaq

EXPORT = os.path.join(d.BIN, "tarndaq-export")


def export(*args, check=True):
    return d.run([EXPORT] + list(args), check=check)


def compare(h5path, datapath, label, instance="V1720"):
    """Checks the HDF5 file against the module's reading of the data file."""
    with h5py.File(h5path, "r") as h:
        ev = h["events"]
        events = list(tarndaq.DataFile(datapath))
        assert h.attrs["events"] == len(events) == d.EVENTS
        assert list(ev["run"][:]) == [e.run for e in events]
        assert list(ev["subrun"][:]) == [e.subrun for e in events]
        assert list(ev["event"][:]) == [e.event for e in events]
        assert list(ev["trigger_type"][:]) == [e.trigger_type for e in events]
        assert list(ev["time"][:]) == [e.time for e in events]
        assert list(ev["gps_fine"][:]) == [e.trigger.gps_fine for e in events]
        assert list(ev["trigger_counter"][:]) == [e.trigger.trigger_counter for e in events]
        rows = {}  # board -> the module's fragments, in event order
        for i, e in enumerate(events):
            for frag in e.fragments(label, instance):
                rows.setdefault(frag.board_id, []).append((i, frag))
        group = h["waveforms"][instance]
        assert sorted(group.keys()) == ["board_%02d" % b for b in sorted(rows)], list(group.keys())
        for board, frags in rows.items():
            b = group["board_%02d" % board]
            assert b["samples"].dtype == np.uint16
            assert b["samples"].shape == (len(frags),) + frags[0][1].samples.shape
            assert b.attrs["board_id"] == board and b.attrs["label"] == label
            assert list(b.attrs["channels"]) == frags[0][1].channels
            assert b.attrs["serial_number"] == frags[0][1].metadata["serial_number"]
            assert b.attrs["sample_rate_MHz"] == frags[0][1].metadata["sample_rate_MHz"]
            for k, (row, frag) in enumerate(frags):
                assert np.array_equal(b["samples"][k], frag.samples), (board, k)
                assert b["event_index"][k] == row
                assert b["event_counter"][k] == frag.event_counter
                assert b["trigger_time_tag"][k] == frag.trigger_time_tag


def check_exports_compressed_and_raw_files():
    cases = [("compressed.art", [], "huffV1720"),
             ("compressed_diffs.art", ["--instance", "V1720"], "huffV1720"),
             ("raw_and_compressed.art", [], "daq"),
             ("raw_and_compressed.art", ["--label", "huffV1720"], "huffV1720")]
    for name, options, label in cases:
        out = d.path("export-%s-%s.h5" % (name, label))
        p = export(d.path(name), out, *options)
        assert "wrote %d events and %d fragments of 5 boards" % (d.EVENTS, 5 * d.EVENTS) in p.stdout, p.stdout
        compare(out, d.path(name), label)
        assert not os.path.exists(out + ".part")


def check_compressed_and_raw_exports_are_equal():
    a, b, c = d.path("equal-raw.h5"), d.path("equal-compressed.h5"), d.path("equal-named.h5")
    export(d.path("raw_and_compressed.art"), a)
    export(d.path("compressed.art"), b)
    # With a table file named: the same samples, and another table refused.
    export(d.path("compressed.art"), c, "--table-file", d.path("probsdaqV1720_huff_reg.txt"))
    p = export(d.path("compressed.art"), d.path("mismatch.h5"), "--table-file",
               d.path("probsdaqV1720_huff_diff.txt"), check=False)
    assert p.returncode == 1 and "CodeTableMismatch" in p.stderr, p.stderr
    with h5py.File(a, "r") as ha, h5py.File(b, "r") as hb, h5py.File(c, "r") as hc:
        for board in ha["waveforms/V1720"]:
            want = ha["waveforms/V1720"][board]["samples"][:]
            assert np.array_equal(want, hb["waveforms/V1720"][board]["samples"][:]), board
            assert np.array_equal(want, hc["waveforms/V1720"][board]["samples"][:]), board


def check_help_and_command_line_errors():
    p = export("--help")
    assert p.returncode == 0
    for text in ("/events/run", "/waveforms/<instance>/board_<NN>/samples", "--label", "--instance"):
        assert text in p.stdout, text
    cases = [["only-one.art"], [d.path("compressed.art"), "x.h5", "--label"],
             [d.path("compressed.art"), "x.h5", "--bogus"], ["a", "b", "c"]]
    for args in cases:
        p = export(*args, check=False)
        assert p.returncode == 2 and "usage:" in p.stderr, (args, p.returncode, p.stderr)


def check_failures_leave_the_output_alone():
    out = d.path("kept.h5")
    with open(out, "w") as f:
        f.write("what was there before")
    cases = [([d.path("missing.art"), out], "FileOpenError"),
             ([d.path("compressed.art"), out, "--label", "nolabel"], "ProductNotFound"),
             ([d.path("compressed.art"), out, "--instance", "V1724"], "ProductNotFound"),
             ([d.path("compressed.art"), d.path("compressed.art")], "UsageError")]
    for args, category in cases:
        p = export(*args, check=False)
        assert p.returncode == 1 and category in p.stderr, (args, p.returncode, p.stderr)
        with open(out) as f:
            assert f.read() == "what was there before", args
        assert not os.path.exists(out + ".part"), args
    assert os.path.getsize(d.path("compressed.art")) > 1000


if __name__ == "__main__":
    d.main([check_exports_compressed_and_raw_files, check_compressed_and_raw_exports_are_equal,
            check_help_and_command_line_errors, check_failures_leave_the_output_alone])
