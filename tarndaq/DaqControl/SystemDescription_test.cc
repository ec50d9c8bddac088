// Reading the system description: a good one (with #include from
// FHICL_FILE_PATH and @local copies), the init documents written back as
// FHiCL that the processes parse to the same table, and a table of bad
// descriptions, each refused naming its key.
#include "tarndaq/DaqControl/SystemDescription.hh"

#include "cetlib/exception.h"
#include "tarndaq/RunControl/RemoteConfiguration.hh"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes one process entry. The name is put in quotes, but task and document go in as they are, so
// a test can pass a reference such as @local::board_doc, or a quoted string where a table is
// expected.
std::string processText(std::string const& name, std::string const& task, int port,
                        std::string const& document = "{ a: 1 }") {
  return "{ name: \"" + name + "\" task: " + task +
         " host: \"127.0.0.1\" port: " + std::to_string(port) + " document: " + document + " }";
}

// Joins the entries with commas without looking at them: no entries give an empty sequence, and an
// entry such as "7" yields a process that is not a table.
std::string system(std::vector<std::string> const& processes) {
  std::string out = "daq: { processes: [";
  for (std::size_t i = 0; i < processes.size(); ++i) out += (i ? ", " : "") + processes[i];
  return out + "] }\n";
}

// A folder of its own on FHICL_FILE_PATH, removed afterwards.
class SystemDescriptionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time on one machine out
    // of each other's files.
    dir_ = fs::temp_directory_path() / ("daqctl-desc-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ::setenv("FHICL_FILE_PATH", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("FHICL_FILE_PATH");
    fs::remove_all(dir_);
  }
  void write(std::string const& name, std::string const& text) {
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before a test loads it.
    std::ofstream(dir_ / name) << text;
  }
  fs::path dir_;
};

TEST_F(SystemDescriptionFiles, IncludesAndLocalCopies) {
  // Definitions between BEGIN_PROLOG and END_PROLOG can be copied with @local but do not become
  // part of the finished table themselves.
  write("boards.fcl",
        "BEGIN_PROLOG\nboard_doc: { board: { id: 3 type: V1720 } rates: [1, 2.5] }\nEND_PROLOG\n");
  write("system.fcl", "#include \"boards.fcl\"\n" +
                          system({processText("agg0", "aggregator", 5400),
                                  processText("br0", "boardreader", 5200, "@local::board_doc"),
                                  "{ name: eb0 task: eventbuilder host: \"::1\" port: 5300 "
                                  "document: {} }"}));
  // The name has no folder, so the file, like the boards.fcl it includes, has to be found through
  // FHICL_FILE_PATH.
  tarn::SystemDescription const d = tarn::loadSystemDescription("system.fcl");
  ASSERT_EQ(d.processes.size(), 3u);
  EXPECT_EQ(d.processes[0].name, "agg0");
  EXPECT_EQ(d.processes[0].task, tarn::DaqTask::aggregator);
  EXPECT_EQ(d.processes[0].endpoint(), "127.0.0.1:5400");
  EXPECT_EQ(d.processes[1].task, tarn::DaqTask::boardreader);
  // Both sides are parsed tables, so the test depends on the content after the @local copy and not
  // on how the text is laid out.
  EXPECT_EQ(tarn::parseRemoteConfiguration(d.processes[1].document),
            fhicl::ParameterSet::make("board: { id: 3 type: V1720 } rates: [1, 2.5]"));
  EXPECT_EQ(d.processes[2].endpoint(), "[::1]:5300");
  // An empty table is written as empty text, without braces.
  EXPECT_EQ(d.processes[2].document, "");
}

TEST_F(SystemDescriptionFiles, MissingFileNamesIt) {
  try {
    tarn::loadSystemDescription("nowhere.fcl");
    FAIL() << "no exception";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "SystemDescription");
    // The name must be in the message, since a configuration may be spread over several files and
    // the operator has to know which one to look for.
    EXPECT_NE(e.explain_self().find("nowhere.fcl"), std::string::npos) << e.what();
  }
}

// What the processes get back parses, as a document from outside (no
// #include), to the table of the description, whatever the table holds.
TEST(SystemDescription, DocumentsParseBack) {
  // Values that are easily damaged when written as text and read again: escaped quotes,
  // backslashes and control characters, a string that looks like an #include line, the largest
  // unsigned and the smallest signed 64-bit integers, a very small double, a hexadecimal number,
  // nil, and empty or nested sequences and tables.
  std::string const doc =
      "{ s: \"quote \\\" backslash \\\\ newline \\n tab \\t\" inc: \"#include \\\"x.fcl\\\"\" "
      "big: 18446744073709551615 neg: -9223372036854775808 d: 1.25e-300 h: 0x1F "
      "b: true n: nil empty: {} seq: [[], [1, [2, 3]], { x: \"y\" }] "
      "tables: [{ a: 1 }, { b: { c: [\"d\"] } }] }";
  tarn::SystemDescription const d = tarn::readSystemDescription(
      fhicl::ParameterSet::make(system({processText("p", "commandable", 1, doc)})));
  // Takes the document table straight from the parsed input, before it has been written out as
  // text, so that a loss in the writing shows up as a difference below.
  fhicl::ParameterSet const original =
      fhicl::ParameterSet::make(system({processText("p", "commandable", 1, doc)}))
          .get<std::vector<fhicl::ParameterSet>>("daq.processes")[0]
          .get<fhicl::ParameterSet>("document");
  EXPECT_EQ(tarn::parseRemoteConfiguration(d.processes[0].document), original)
      << d.processes[0].document;
}

struct BadCase {
  char const* what;
  // The whole FHiCL document for the case, not just the entry at fault.
  std::string text;
  char const* key;  // the key the message names
};

TEST(SystemDescription, BadDescriptionsNameTheKey) {
  // Placed first in several cases, so that the bad entry is the second one and the message has to
  // carry index 1. With the bad entry alone, an index stuck at 0 would go unnoticed.
  std::string const good = processText("a", "commandable", 5000);
  // The cases cover both ways a key gets into the message: missing keys and wrong types are
  // reported by the FHiCL library, while empty or repeated names, unknown tasks, bad hosts and bad
  // ports are reported by the checks on the values. Ports 0 and 65536 lie just outside the range
  // at either end.
  std::vector<BadCase> const cases{
      {"no daq table", "other: 1", "daq.processes"},
      {"processes not a sequence", "daq: { processes: 3 }", "daq.processes"},
      {"no processes", system({}), "daq.processes"},
      {"a process not a table", system({good, "7"}), "daq.processes[1]"},
      {"no name", system({"{ task: commandable host: h port: 1 document: {} }"}),
       "daq.processes[0].name"},
      {"empty name", system({processText("", "commandable", 1)}), "daq.processes[0].name"},
      {"name taken", system({good, processText("a", "aggregator", 5001)}), "daq.processes[1].name"},
      {"unknown task", system({good, processText("b", "builder", 5001)}), "daq.processes[1].task"},
      {"no task", system({"{ name: a host: h port: 1 document: {} }"}), "daq.processes[0].task"},
      {"no host", system({"{ name: a task: commandable port: 1 document: {} }"}),
       "daq.processes[0].host"},
      {"host with a space",
       system({"{ name: a task: commandable host: \"1.2.3.4\\r\\nX: y\" port: 1 document: {} }"}),
       "daq.processes[0].host"},
      {"port 0", system({processText("a", "commandable", 0)}), "daq.processes[0].port"},
      {"port 65536", system({processText("a", "commandable", 65536)}), "daq.processes[0].port"},
      {"port a word", system({"{ name: a task: commandable host: h port: x document: {} }"}),
       "daq.processes[0].port"},
      {"no document", system({"{ name: a task: commandable host: h port: 1 }"}),
       "daq.processes[0].document"},
      {"document a string", system({processText("a", "commandable", 1, "\"a: 1\"")}),
       "daq.processes[0].document"},
  };
  for (BadCase const& c : cases) {
    try {
      tarn::readSystemDescription(fhicl::ParameterSet::make(c.text));
      // ADD_FAILURE does not leave the loop, so one description wrongly accepted does not hide the
      // results of the cases after it.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "SystemDescription") << c.what;
      // Searches for the key inside the message, so the wording around it may change. A short key
      // such as "daq.processes" would also match a message about a single entry.
      EXPECT_NE(e.explain_self().find(c.key), std::string::npos)
          << c.what << ": " << e.explain_self();
    }
  }
}

}  // namespace
