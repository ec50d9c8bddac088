// Test helpers of the file layer: a scratch directory removed at the end of
// the test, histogram files in the SQLite form written before ROOT's format
// was used, and plain SQLite access for making hostile files.
#ifndef tarn_rootlayer_RioScratch_test_hh
#define tarn_rootlayer_RioScratch_test_hh

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ContainerFile.hh"
#include "TBufferJSON.h"
#include "TObject.h"

namespace riotest {

class Scratch {
 public:
  Scratch() {
    std::string templ = (std::filesystem::temp_directory_path() / "riotest-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
  }
  Scratch(Scratch const&) = delete;
  Scratch& operator=(Scratch const&) = delete;
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(std::string const& name) const { return path_ + "/" + name; }
  // Writes bytes to the named file and returns its path.
  std::string write(std::string const& name, std::string const& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
    return file(name);
  }

 private:
  std::string path_;
};

// Writes objs into a new SQLite histogram file at path, as TFile wrote them
// before it wrote ROOT's format: one row per object, in ROOT's JSON form.
inline void writeSqliteFile(std::string const& path, std::vector<TObject const*> const& objs) {
  tarn::rootlayer::ContainerFile file(path, tarn::rootlayer::ContainerFile::Mode::Recreate);
  for (TObject const* o : objs)
    file.write(o->GetName(), o->ClassName(), o->GetTitle(), TBufferJSON::ToJSON(o), false);
  file.close();
}

// Runs sql on the file as a plain SQLite database (creating it if needed).
inline void sql(std::string const& path, std::string const& statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* msg = nullptr;
  int const rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &msg);
  EXPECT_EQ(rc, SQLITE_OK) << statements << ": " << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(db);
}

// Sets column `column` of the Objects rows named `name` to text.
inline void setObjectColumn(std::string const& path, std::string const& name,
                            std::string const& column, std::string const& text) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  std::string const q = "UPDATE Objects SET " + column + " = ? WHERE name = ?";
  ASSERT_EQ(sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr), SQLITE_OK);
  sqlite3_bind_text(st, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

}  // namespace riotest

#endif
