"""The tarndaq module on data files of the main job's chain: events and their
trigger records, the raw V1720 fragments equal bit for bit to what the
framework reads (the dump), and the fragments of compressed products, coded
as values, differences or fitted-predictor residuals (with a prefix code or
a frequency table), equal bit for bit to the raw ones."""

import pathlib
import shutil
import sqlite3

import numpy as np

import datafiles as d
import tarndaq

RAW = d.path("raw_and_compressed.art")


def read_dump():
    with open(d.path("dump.txt")) as f:
        text = f.read()
    return d.test_dump_fragments(text), d.event_dump_triggers(text)


def check_events_and_triggers():
    _, triggers = read_dump()
    f = tarndaq.DataFile(RAW)
    assert len(f) == d.EVENTS
    events = list(f)
    assert [(e.run, e.subrun, e.event) for e in events] == [(1, 1, n) for n in range(1, d.EVENTS + 1)]
    for e in events:
        ttype, counter, run, coarse, fine = triggers[e.event]
        assert e.trigger_type == ttype, (e, e.trigger_type, ttype)
        assert abs(e.time - (coarse + fine * 20e-9)) < 1e-9, e
        t = e.trigger
        assert isinstance(t, tarndaq.TriggerFragment)
        assert (t.trigger_counter, t.run_number, t.gps_coarse, t.gps_fine) == (counter, run, coarse, fine)
    # A second walk opens the file again and sees the same events.
    assert [e.event for e in f] == [e.event for e in events]
    assert len(tarndaq.DataFile(pathlib.Path(RAW))) == d.EVENTS


def check_raw_samples_equal_the_framework_dump():
    dump, _ = read_dump()
    f = tarndaq.DataFile(RAW)
    seen = 0
    for e in f:
        for i, frag in enumerate(e.fragments("daq", "V1720")):
            seq, fid, serial, samples = dump[(e.event, i)]
            assert isinstance(frag, tarndaq.DigitizerFragment)
            assert (frag.sequence_id, frag.fragment_id, frag.board_id) == (seq, fid, fid)
            assert str(frag.metadata["serial_number"]) == serial
            assert frag.samples.dtype == np.uint16 and frag.samples.shape == (8, 2500)
            assert frag.channels == list(range(8))
            assert np.array_equal(frag.raw_samples, np.array(samples, dtype=np.uint16))
            assert np.array_equal(frag.samples.reshape(-1), frag.raw_samples)
            assert frag.metadata["record_length"] == frag.samples.shape[1]
            seen += 1
    assert seen == len(dump) == 5 * d.EVENTS, seen


def raw_fragments():
    """{event: the raw V1720 fragments} of RAW."""
    return {e.event: e.fragments("daq", "V1720") for e in tarndaq.DataFile(RAW)}


def assert_same_fragments(got, want, where):
    assert len(got) == len(want), where
    for a, b in zip(got, want):
        assert isinstance(a, tarndaq.DigitizerFragment), where
        assert np.array_equal(a.payload, b.payload), (where, b.board_id)
        assert np.array_equal(a.samples, b.samples), (where, b.board_id)
        # The compressed product keeps the header, metadata and samples, not
        # the artdaq fragment type and timestamp.
        assert (a.sequence_id, a.fragment_id, a.metadata) == (
            b.sequence_id, b.fragment_id, b.metadata), (where, b.board_id)


def check_compressed_products_decompress_to_the_raw_fragments():
    raw = raw_fragments()
    cases = [(RAW, "huffV1720"), (d.path("compressed.art"), "huffV1720"),
             (d.path("compressed_diffs.art"), "huffV1720"),
             (d.path("compressed_lpc.art"), "huffV1720"),
             (d.path("compressed_lpc_ans.art"), "huffV1720")]
    for path, label in cases:
        f = tarndaq.DataFile(path)
        assert f.digitizer_label("V1720") == ("daq" if path == RAW else label), path
        n = 0
        for e in f:
            assert_same_fragments(e.fragments(label, "V1720"), raw[e.event], (path, e.event))
            n += 1
        assert n == d.EVENTS, path


def check_products_and_other_fragments():
    e = next(iter(tarndaq.DataFile(d.path("compressed.art"))))
    kinds = {(p.label, p.instance): p.type for p in e.products()}
    assert kinds[("huffV1720", "V1720")] == "tarn::CompressedV172x", kinds
    assert ("daq", "V1720") not in kinds, kinds
    tdc = e.fragments("daq", "V1190")
    assert len(tdc) == 1 and isinstance(tdc[0], tarndaq.TdcFragment)
    words = tdc[0].words
    assert words.dtype == np.uint32 and (words[0] >> 27) == 8, words  # a global header first
    assert np.array_equal(words.view(np.uint64), tdc[0].payload)


def without_table_records(name):
    """A copy of the data file `name` without its code-table records, as a
    file whose records were lost."""
    target = d.path("norecords-" + name)
    shutil.copyfile(d.path(name), target)
    with sqlite3.connect(target) as db:
        db.execute("DELETE FROM FileRecords")
    return target


def check_a_named_table_file_decodes_when_the_record_is_gone():
    raw = raw_fragments()
    # (data file, its table, another table): a prefix code, then a frequency
    # table, each refused for the other's file.
    cases = [("compressed.art", "probsdaqV1720_huff_reg.txt", "probsdaqV1720_huff_diff.txt"),
             ("compressed_lpc_ans.art", "probsdaqV1720_ans_lpc.txt", "probsdaqV1720_huff_lpc.txt")]
    for name, table, other in cases:
        path = without_table_records(name)
        try:
            next(iter(tarndaq.DataFile(path))).fragments("huffV1720", "V1720")
            raise AssertionError("decoded without a table")
        except tarndaq.Error as e:
            assert e.category == "CodeTableMissing", e
        for e in tarndaq.DataFile(path, table_file=pathlib.Path(d.path(table))):
            assert_same_fragments(e.fragments("huffV1720", "V1720"), raw[e.event], (name, e))
        try:
            f = tarndaq.DataFile(path, table_file=d.path(other))
            next(iter(f)).fragments("huffV1720", "V1720")
            raise AssertionError("decoded with another table")
        except tarndaq.Error as e:
            assert e.category == "CodeTableMismatch" and other in str(e), e


if __name__ == "__main__":
    d.main([check_events_and_triggers, check_raw_samples_equal_the_framework_dump,
            check_compressed_products_decompress_to_the_raw_fragments,
            check_products_and_other_fragments,
            check_a_named_table_file_decodes_when_the_record_is_gone])
