// DataFile, decodeDigitizer and decodeTrigger on data files written here with
// the framework's writer: events in the order written, the fragments of a
// label and instance (the latest process wins), the decoded header fields and
// samples, and the errors for files and products that cannot be read.
#include "tarndaq/DataAccess/DataFile.hh"
#include "tarndaq/DataAccess/Digitizer.hh"
#include "tarndaq/DataAccess/Trigger.hh"

#include "DataFileFixtures_test.hh"

#include "cetlib/exception.h"
#include "tarndaq/ArtModules/CodingMode.hh"
#include "tarndaq/ArtModules/RecordedTables.hh"
#include "tarndaq/Compression/Ans.hh"
#include "tarndaq/Compression/Encoder.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tarn {
namespace data {
namespace {

using namespace fixtures;

// The type name the writer is given for plain fragment products.
std::string const kFrags = kFragmentsType;

TEST(DataFile, StepsThroughEventsAndGivesTheirFragmentsAndTrigger) {
  Scratch s;
  std::string const path = s.file("raw.art");
  {
    // The writer lives in a block of its own and is closed inside it, so the file is complete
    // before DataFile opens it.
    FileMaker m(path, {"Sim"});
    auto const adc = m.product(kFrags, "daq", "V1720", "Sim");
    auto const trg = m.product(kFrags, "daq", "V1495", "Sim");
    // Event numbers run from 11 to 13 while the counters inside the fragments run from 1 to 3, so
    // a mix-up of the two would show. Board 0 gets a serial number and with it metadata; board 1
    // gets none.
    for (uint32_t e = 1; e <= 3; ++e)
      m.w.writeEvent(art::EventID(3, 2, 10 + e),
                     {{adc, bytesOf(Fragments{digitizer(0, e, {1, 2, 3, 4, 5, 6, 7, 8}, 0xFF, 9),
                                              digitizer(1, e, {4095, 0, 17, 4})})},
                      {trg, bytesOf(Fragments{trigger(e + 1, e, 100 + e, 25000000)})}});
    m.w.close();
  }
  DataFile f(path);
  EXPECT_EQ(f.eventCount(), 3u);
  EXPECT_EQ(f.digitizerLabel("V1720"), "daq");
  EventRef ev;
  std::vector<uint32_t> numbers;
  // nextEvent fills `ev` and returns false once the events are used up; `ev` is then what the
  // product calls take to say which event they mean.
  while (f.nextEvent(ev)) {
    numbers.push_back(ev.event);
    EXPECT_EQ(ev.run, 3u);
    EXPECT_EQ(ev.subrun, 2u);
    Fragments const frags = f.fragments(ev, "daq", "V1720");
    ASSERT_EQ(frags.size(), 2u);
    DigitizerData const d = decodeDigitizer(frags[0]);
    EXPECT_EQ(d.board_id, 0);
    EXPECT_EQ(d.event_counter, ev.event - 10);
    // Eight 16-bit samples fill four 32-bit words, and the four words of the board's header make
    // it 8.
    EXPECT_EQ(d.event_size, 8u);
    EXPECT_EQ(d.pattern, 0x1234);
    EXPECT_EQ(d.trigger_time_tag, 7000u);
    EXPECT_EQ(d.channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(d.samples, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Eight samples shared by the eight channels of mask 0xFF leave one for each.
    EXPECT_EQ(d.samplesPerChannel(), 1u);
    ASSERT_TRUE(d.metadata);
    EXPECT_EQ(d.metadata->serial_number, 9u);
    EXPECT_EQ(d.metadata->roc_firmware, "roc1.2");
    EXPECT_EQ(d.metadata->sample_rate_MHz, 250);
    DigitizerData const d1 = decodeDigitizer(frags[1]);
    EXPECT_FALSE(d1.metadata);
    EXPECT_EQ(d1.samples, (std::vector<uint16_t>{4095, 0, 17, 4}));
    auto const t = f.trigger(ev);
    ASSERT_TRUE(t);
    // Event 11 was written with e = 1 and trigger type e + 1 = 2, which is 11 - 9; its GPS seconds
    // are 100 + 1 = 101 in the same way.
    EXPECT_EQ(t->trigger_type, ev.event - 9);
    EXPECT_EQ(t->run_number, 5);
    EXPECT_EQ(t->gps_coarse, 100 + ev.event - 10);
    // The 25000000 given to the fixture is the part below one second and must come out as half a
    // second.
    EXPECT_DOUBLE_EQ(t->gpsSeconds(), t->gps_coarse + 0.5);
    // The value needs 33 bits, so a pattern cut to 32 bits would read 5 and fail here.
    EXPECT_EQ(t->trigger_pattern, 0x100000005ull);
    ASSERT_TRUE(t->metadata);
    EXPECT_EQ(t->metadata->trigger_time_sec, 1700000000);
    EXPECT_EQ(t->metadata->serial, 77);
  }
  // Checks the order, and also that the loop ran at all: with no events read, none of the
  // expectations inside it would have been tested.
  EXPECT_EQ(numbers, (std::vector<uint32_t>{11, 12, 13}));
}

TEST(DataFile, TakesTheLatestProcessUnlessOneIsNamed) {
  Scratch s;
  std::string const path = s.file("two.art");
  {
    FileMaker m(path, {"Old", "New"});
    auto const older = m.product(kFrags, "daq", "V1720", "Old");
    auto const newer = m.product(kFrags, "daq", "V1720", "New");
    // The product of the later process is put first in the event, so picking the last one written
    // would give the wrong answer. The board ids, 2 for New and 1 for Old, tell which product was
    // read.
    m.w.writeEvent(art::EventID(3, 2, 1), {{newer, bytesOf(Fragments{digitizer(2, 1, {9, 9})})},
                                           {older, bytesOf(Fragments{digitizer(1, 1, {8, 8})})}});
    m.w.close();
  }
  DataFile f(path);
  EventRef ev;
  ASSERT_TRUE(f.nextEvent(ev));
  EXPECT_EQ(decodeDigitizer(f.fragments(ev, "daq", "V1720").at(0)).board_id, 2);
  EXPECT_EQ(decodeDigitizer(f.fragments(ev, "daq", "V1720", "Old").at(0)).board_id, 1);
  // An event without a trigger product gives an empty result and does not throw.
  EXPECT_FALSE(f.trigger(ev));
  // Choosing the latest process affects the lookup, not the listing: both products are still
  // reported.
  EXPECT_EQ(f.productsOf(ev).size(), 2u);
}

TEST(DataFile, ProductErrorsNameWhatIsWrong) {
  Scratch s;
  std::string const path = s.file("odd.art");
  {
    FileMaker m(path, {"P"});
    auto const a = m.product(kFrags, "daqA", "V1720", "P");
    auto const b = m.product(kFrags, "daqB", "V1720", "P");
    auto const other = m.product("std::vector<unsigned long>", "x", "V1720", "P");
    auto const trg = m.product(kFrags, "daq", "V1495", "P");
    // One event holds every case: two fragment products that differ just in their label, a product
    // of another type under the same instance name, and a trigger product with two fragments where
    // one is expected.
    m.w.writeEvent(art::EventID(3, 2, 1),
                   {{a, bytesOf(Fragments{})},
                    {b, bytesOf(Fragments{})},
                    {other, {0, 0, 0, 0, 0, 0, 0, 0}},
                    {trg, bytesOf(Fragments{trigger(2, 1, 0, 0), trigger(2, 1, 0, 0)})}});
    m.w.close();
  }
  DataFile f(path);
  EventRef ev;
  ASSERT_TRUE(f.nextEvent(ev));
  EXPECT_EQ(categoryOf([&] { f.fragments(ev, "nolabel", "V1720"); }), "ProductNotFound");
  EXPECT_EQ(categoryOf([&] { f.fragments(ev, "x", "V1720"); }), "WrongProductType");
  EXPECT_EQ(categoryOf([&] { f.trigger(ev); }), "BadTriggerProduct");
  // Both daqA and daqB hold V1720 fragments, so there is no single label to return, and the call
  // throws instead of picking one.
  EXPECT_EQ(categoryOf([&] { f.digitizerLabel("V1720"); }), "AmbiguousProduct");
  EXPECT_EQ(categoryOf([&] { f.digitizerLabel("V1724"); }), "ProductNotFound");
  // A product that is present but holds no fragments is an empty list, not an error;
  // ProductNotFound is kept for a label that does not exist.
  EXPECT_TRUE(f.fragments(ev, "daqA", "V1720").empty());
}

TEST(DataFile, RefusesFilesThatAreNotWholeDataFiles) {
  Scratch s;
  std::string const good = s.file("good.art");
  {
    FileMaker m(good, {"P"});
    auto const a = m.product(kFrags, "daq", "V1720", "P");
    // Fifty events with 4000 samples each give the file a body, so that cutting it in half takes
    // away more than a few closing bytes.
    for (uint32_t e = 1; e <= 50; ++e)
      m.w.writeEvent(art::EventID(3, 2, e),
                     {{a, bytesOf(Fragments{digitizer(0, e, std::vector<uint16_t>(4000, e))})}});
    m.w.close();
  }
  std::string const text = s.file("text.art");
  std::ofstream(text) << "not a data file\n";
  std::string const truncated = s.file("truncated.art");
  fs::copy_file(good, truncated);
  fs::resize_file(truncated, fs::file_size(good) / 2);
  EXPECT_EQ(categoryOf([&] { DataFile f(s.file("missing.art")); }), "FileOpenError");
  EXPECT_EQ(categoryOf([&] { DataFile f(text); }), "FileOpenError");
  // A cut file may be noticed on opening or not until an event is read, so the lambda goes through
  // the whole file and either category is accepted below.
  std::string const c = categoryOf([&] {
    DataFile f(truncated);
    EventRef ev;
    while (f.nextEvent(ev)) f.fragments(ev, "daq", "V1720");
  });
  EXPECT_TRUE(c == "FileOpenError" || c == "FileReadError") << c;
}

TEST(Digitizer, RefusesFragmentsWhoseHeaderDoesNotFit) {
  artdaq::Fragment longer = digitizer(0, 1, {1, 2, 3, 4});
  reinterpret_cast<uint32_t*>(longer.dataBegin())[0] = 40;  // beyond the payload
  artdaq::Fragment empty(1, 1, 0);                          // shorter than the header
  artdaq::Fragment shortMetadata = digitizer(0, 1, {1, 2});
  {
    // Builds a fragment with the same payload but a single 64-bit number as metadata, too short
    // for the digitizer's, so that the metadata alone is the reason for the refusal. It is set
    // before the payload is copied because it lies in front of the payload, and dataBegin() has to
    // be taken after that.
    artdaq::Fragment f(shortMetadata.dataSize(), 1, 0);
    f.setMetadata(uint64_t{5});
    std::copy(shortMetadata.dataBegin(), shortMetadata.dataEnd(), f.dataBegin());
    shortMetadata = f;
  }
  for (artdaq::Fragment const* f : {&longer, &empty, &shortMetadata})
    EXPECT_EQ(categoryOf([&] { decodeDigitizer(*f); }), "BadFragment");
  EXPECT_EQ(categoryOf([&] { decodeTrigger(empty); }), "BadFragment");
}

TEST(Digitizer, ChannelBlocksMustSplitEvenly) {
  // 6 samples over 4 channels, 6 over 3, none over none, 2 over none, 4 over channels 0 and 7.
  struct Case {
    // Bit n of the mask stands for channel n, so 0x0F is four channels and 0x81 is channels 0 and
    // 7.
    uint8_t mask;
    std::size_t samples;
    std::size_t perChannel;  // 0 with ok false: refused
    bool ok;
  } const cases[] = {{0x0F, 6, 0, false},
                     {0x07, 6, 2, true},
                     {0x00, 0, 0, true},
                     {0x00, 2, 0, false},
                     {0x81, 4, 2, true}};
  for (auto const& c : cases) {
    // Decoding succeeds for every row, even where the samples do not divide; the refusal comes
    // from samplesPerChannel. With no channels and no samples the result is 0, so the count must
    // not be divided by the number of channels unchecked.
    DigitizerData const d =
        decodeDigitizer(digitizer(3, 1, std::vector<uint16_t>(c.samples, 1), c.mask));
    if (c.ok) {
      EXPECT_EQ(d.samplesPerChannel(), c.perChannel) << int(c.mask);
    } else {
      EXPECT_EQ(categoryOf([&] { d.samplesPerChannel(); }), "BadFragment") << int(c.mask);
    }
  }
  // The list holds the channel numbers themselves, 0 and 7, not positions counted from 0.
  EXPECT_EQ(decodeDigitizer(digitizer(3, 1, {1, 2, 3, 4}, 0x81)).channels,
            (std::vector<int>{0, 7}));
}

// A product of one digitizer fragment whose samples are coded with the
// four-symbol table rows; the table's hash is set when `hashed`.
SymTable const kRows{{0, 0, 1}, {1, 2, 2}, {2, 6, 3}, {3, 7, 3}};

// Codes the samples as the compression step would and stores the bit count the encoder returns.
// Samples must lie in 0 to 3, the values that have a row in kRows: their codes are 0, 10, 110 and
// 111, so the samples 3, 1, 2, 0 take 3 + 2 + 3 + 1 = 9 bits.
CompressedV172x compressed(std::vector<uint16_t> const& samples, bool hashed) {
  artdaq::Fragment const raw = digitizer(0, 1, samples, 0xFF, 5);
  CompressedV172x product(Fragments{raw});
  V172xFragment const v(raw);
  product.fragment(0).assign(4, 0);
  product.setFragmentBitCount(
      0, Encoder(kRows, false)(v.dataBegin(), v.dataEnd(), product.fragment(0)));
  product.setMetadata(12, CompressedV172x::AlgoHuffman, 0);
  // Without the hash the product does not say which table it was coded with, which is the case the
  // refusal tests need.
  if (hashed) product.setTableHash(tableHash(kRows));
  return product;
}

TEST(DataFile, DecompressesWithTheTableRecordedInTheFile) {
  Scratch s;
  std::vector<uint16_t> const samples{0, 1, 2, 3, 3, 2, 1, 0, 2, 2, 3, 1, 0, 0, 1, 3};
  std::string const path = s.file("comp.art");
  std::string const hash = tableHash(kRows);
  {
    FileMaker m(path, {"P"});
    auto const c = m.product(kCompressedType, "huffV1720", "V1720", "P");
    // The record is stored under a name made from the table's hash, and the product carries the
    // same hash; that is the link by which the reader finds the table.
    m.w.writeRecord(recordName(hash), encodeTable({"four.txt", kRows, hash}));
    for (uint32_t e = 1; e <= 2; ++e)
      m.w.writeEvent(art::EventID(3, 2, e), {{c, bytesOf(compressed(samples, true))}});
    m.w.close();
  }
  DataFile f(path);
  EXPECT_EQ(f.digitizerLabel("V1720"), "huffV1720");
  EventRef ev;
  int events = 0;
  while (f.nextEvent(ev)) {
    Fragments const frags = f.fragments(ev, "huffV1720", "V1720");
    ASSERT_EQ(frags.size(), 1u);
    // The expected fragment is built with the same arguments as the one that was compressed, so
    // header, metadata and samples all have to be restored, not the samples alone.
    Fragments const expected{digitizer(0, 1, samples, 0xFF, 5)};
    EXPECT_EQ(frags, expected) << "event " << ev.event;
    ++events;
  }
  // Makes sure that both events went through the loop.
  EXPECT_EQ(events, 2);
}

TEST(DataFile, CompressedProductsWithoutTheirTableAreRefused) {
  Scratch s;
  std::string const path = s.file("comp.art");
  {
    FileMaker m(path, {"P"});
    auto const old = m.product(kCompressedType, "old", "V1720", "P");
    auto const lost = m.product(kCompressedType, "lost", "V1720", "P");
    m.w.writeEvent(art::EventID(3, 2, 1), {{old, bytesOf(compressed({1, 2, 3, 0}, false))},
                                           {lost, bytesOf(compressed({1, 2, 3, 0}, true))}});
    m.w.close();
  }
  DataFile f(path);
  EventRef ev;
  ASSERT_TRUE(f.nextEvent(ev));
  // Two different failures: "old" has no hash, so there is nothing to look up, while "lost" has a
  // hash for which this file holds no record.
  EXPECT_EQ(categoryOf([&] { f.fragments(ev, "old", "V1720"); }), "DecompressionNeedsTable");
  EXPECT_EQ(categoryOf([&] { f.fragments(ev, "lost", "V1720"); }), "CodeTableMissing");
}

TEST(DataFile, ANamedTableDecodesProductsWithoutARecordAndMustBeTheirs) {
  Scratch s;
  std::string const path = s.file("comp.art");
  std::vector<uint16_t> const samples{3, 1, 2, 0};
  {
    FileMaker m(path, {"P"});
    auto const old = m.product(kCompressedType, "old", "V1720", "P");
    auto const lost = m.product(kCompressedType, "lost", "V1720", "P");
    m.w.writeEvent(art::EventID(3, 2, 1), {{old, bytesOf(compressed(samples, false))},
                                           {lost, bytesOf(compressed(samples, true))}});
    m.w.close();
  }
  std::string const table = s.file("four.txt"), other = s.file("other.txt");
  // The same four rows as kRows written as text, so the hash agrees with the one in "lost". The
  // other file is a usable code as well, two bits for each value, but with a different hash.
  std::ofstream(table) << "0 0 1\n1 2 2\n2 6 3\n3 7 3\n";
  std::ofstream(other) << "0 0 2\n1 1 2\n2 2 2\n3 3 2\n";
  Fragments const expected{digitizer(0, 1, samples, 0xFF, 5)};
  DataFile f(path, table);
  EventRef ev;
  ASSERT_TRUE(f.nextEvent(ev));
  // "old" has no hash to compare, so the named table is used on trust; for "lost" the hashes are
  // compared and agree.
  EXPECT_EQ(f.fragments(ev, "old", "V1720"), expected);
  EXPECT_EQ(f.fragments(ev, "lost", "V1720"), expected);
  DataFile g(path, other);
  ASSERT_TRUE(g.nextEvent(ev));
  // Decoding with the wrong table could give plausible but false samples, so a hash that differs
  // must stop the read.
  EXPECT_EQ(categoryOf([&] { g.fragments(ev, "lost", "V1720"); }), "CodeTableMismatch");
  // A table file that cannot be opened is reported when the DataFile is made, before an event is
  // read.
  EXPECT_EQ(categoryOf([&] { DataFile h(path, s.file("missing.txt")); }), "FileOpenError");
}

// The residuals of a first-order predictor coded with a frequency table
// (coding lpc_ans, bias 5), the table's hash set when `hashed`.
AnsFrequencies const kFrequencies = buildAnsFrequencies({40, 20, 0, 0, 0, 0, 0, 10}, 0.001);
// Predicts each sample from the one before it, so the residuals are differences between
// neighbours.
LpcPredictor const kFirstOrder{0, {1}};

// Like compressed, but codes the residuals instead of the samples. The product therefore also has
// to carry the coding mode and the predictor, without which a reader could not turn residuals back
// into samples.
CompressedV172x ansCompressed(std::vector<uint16_t> const& samples, bool hashed) {
  artdaq::Fragment const raw = digitizer(0, 1, samples, 0xFF, 5);
  CompressedV172x product(Fragments{raw});
  ADCCountVec residuals;
  fragmentResiduals(V172xFragment(raw), kFirstOrder, residuals);
  product.setFragmentBitCount(
      0, AnsEncoder(kFrequencies)(residuals.data(), residuals.data() + residuals.size(),
                                  product.fragment(0)));
  product.setMetadata(16, CompressedV172x::AlgoHuffman, static_cast<int>(lpc_ans_coding));
  product.setPredictor(predictorForProduct(kFirstOrder));
  // The hash is taken over the frequencies in their row form, the same form the test stores in the
  // file's record.
  if (hashed) product.setTableHash(tableHash(ansRows(kFrequencies)));
  return product;
}

// Recorded or named, a frequency table decodes the products coded with it;
// a table of the other kind than the product's mode is refused.
TEST(DataFile, DecompressesResidualsCodedWithAFrequencyTable) {
  Scratch s;
  // Eight channel blocks of 2 samples, each predicted from its own start;
  // most starts and the fall of 7 have no slot in the table: escapes.
  std::vector<uint16_t> const samples{5, 6, 6, 6, 7, 8, 8, 8, 8, 1, 1, 2, 3, 3, 3, 4};
  std::string const path = s.file("ans.art");
  std::string const hash = tableHash(ansRows(kFrequencies));
  {
    FileMaker m(path, {"P"});
    auto const c = m.product(kCompressedType, "huffV1720", "V1720", "P");
    auto const old = m.product(kCompressedType, "old", "V1720", "P");
    // The record serves "huffV1720" through its hash. "old" has no hash, so it can be read just
    // with a named table.
    m.w.writeRecord(recordName(hash), encodeTable({"f.txt", ansRows(kFrequencies), hash}));
    m.w.writeEvent(art::EventID(3, 2, 1), {{c, bytesOf(ansCompressed(samples, true))},
                                           {old, bytesOf(ansCompressed(samples, false))}});
    m.w.close();
  }
  Fragments const expected{digitizer(0, 1, samples, 0xFF, 5)};
  std::string const table = s.file("f.txt"), prefix = s.file("four.txt");
  writeAnsFile(kFrequencies, table);
  std::ofstream(prefix) << "0 0 1\n1 2 2\n2 6 3\n3 7 3\n";
  EventRef ev;
  DataFile recorded(path);
  ASSERT_TRUE(recorded.nextEvent(ev));
  EXPECT_EQ(recorded.fragments(ev, "huffV1720", "V1720"), expected);
  DataFile named(path, table);
  ASSERT_TRUE(named.nextEvent(ev));
  // Here the file's record and the named table are the same, so the result must not change when a
  // table is named.
  EXPECT_EQ(named.fragments(ev, "huffV1720", "V1720"), expected);
  EXPECT_EQ(named.fragments(ev, "old", "V1720"), expected);
  DataFile other(path, prefix);
  ASSERT_TRUE(other.nextEvent(ev));
  // The right table is recorded in this file, yet the read is refused: a named table that does not
  // fit is an error and is not quietly replaced by the recorded one.
  EXPECT_EQ(categoryOf([&] { other.fragments(ev, "huffV1720", "V1720"); }), "CodeTableMismatch");
  // Without a hash the named table is used unchecked, but never a table of
  // the other kind.
  EXPECT_EQ(categoryOf([&] { other.fragments(ev, "old", "V1720"); }), "CodeTableMismatch");
  // A frequency table named for a product coded with a prefix code.
  std::string const values = s.file("values.art");
  {
    FileMaker m(values, {"P"});
    auto const c = m.product(kCompressedType, "old", "V1720", "P");
    m.w.writeEvent(art::EventID(3, 2, 1), {{c, bytesOf(compressed({3, 1, 2, 0}, false))}});
    m.w.close();
  }
  // The reverse of the case above: the product has no hash, so the mismatch has to be found from
  // its coding mode and the kind of table.
  DataFile wrong(values, table);
  ASSERT_TRUE(wrong.nextEvent(ev));
  EXPECT_EQ(categoryOf([&] { wrong.fragments(ev, "old", "V1720"); }), "CodeTableMismatch");
}

}  // namespace
}  // namespace data
}  // namespace tarn
