"""Makes the data files the Python tests read, with the main job's files in
jobs/ at a few events, in TARNDAQ_TEST_DATA:
  statistics.fcl -> the code tables of sample values and differences
  raw_and_compressed.art  compress.fcl keeping every product: the raw V1720
                          fragments beside their compressed product (values)
  compressed.art          compress.fcl as it is: no raw V1720 fragments
  compressed_diffs.art    compress.fcl coding differences
  compressed_lpc.art      compress.fcl coding the residuals of the fitted
                          linear predictor (coefficients in the product)
  compressed_lpc_ans.art  the same residuals coded with the ANS coder and the
                          frequency table of statistics.fcl (lpc_ans)
  dump.txt                the raw fragments of raw_and_compressed.art as the
                          framework reads them (TarnTestDump, every sample)
                          and its V1495 records (TarnEventDump)"""

import os
import shutil

import datafiles as d

JOBS = {
    "raw_and_compressed.fcl": """#include "compress.fcl"
outputs.out.fileName: "raw_and_compressed.art"
outputs.out.outputCommands: [ "keep *" ]
""",
    "compressed_diffs.fcl": """#include "compress.fcl"
outputs.out.fileName: "compressed_diffs.art"
physics.producers.huffV1720.use_diffs: true
physics.producers.huffV1720.table_file: @local::tarn_table_diffs
""",
    "compressed_lpc.fcl": """#include "compress.fcl"
outputs.out.fileName: "compressed_lpc.art"
physics.producers.huffV1720.coding: "lpc"
physics.producers.huffV1720.table_file: "probsdaqV1720_huff_lpc.txt"
physics.producers.huffV1720.lpc_file: "probsdaqV1720_lpc.txt"
""",
    "compressed_lpc_ans.fcl": """#include "compress.fcl"
outputs.out.fileName: "compressed_lpc_ans.art"
physics.producers.huffV1720.coding: "lpc_ans"
physics.producers.huffV1720.table_file: "probsdaqV1720_ans_lpc.txt"
physics.producers.huffV1720.lpc_file: "probsdaqV1720_lpc.txt"
""",
    "dump.fcl": """process_name: PyDump
source: { module_type: RootInput fileNames: [ "raw_and_compressed.art" ] }
services: { scheduler: { progressEvery: 0 } }
physics: {
  analyzers: {
    samples: { module_type: TarnTestDump fragments: [ "daq:V1720" ] max_samples: 1000000 }
    dump: { module_type: TarnEventDump raw_data_label: "daq"
            uncompressed_V1720_label: "none" uncompressed_V1724_label: "none" }
  }
  e1: [samples, dump]
}
""",
}


def main():
    shutil.rmtree(d.DATA, ignore_errors=True)
    os.makedirs(d.DATA)
    for name, text in JOBS.items():
        with open(d.path(name), "w") as f:
            f.write(text)
    n = str(d.EVENTS)
    d.art("-c", "statistics.fcl", "-n", n)
    d.art("-c", "raw_and_compressed.fcl", "-n", n)
    d.art("-c", "compress.fcl", "-n", n)
    d.art("-c", "compressed_diffs.fcl", "-n", n)
    d.art("-c", "compressed_lpc.fcl", "-n", n)
    d.art("-c", "compressed_lpc_ans.fcl", "-n", n)
    with open(d.path("dump.txt"), "w") as f:
        f.write(d.art("-c", "dump.fcl").stdout)
    print("made the data files in %s" % d.DATA)


if __name__ == "__main__":
    main()
