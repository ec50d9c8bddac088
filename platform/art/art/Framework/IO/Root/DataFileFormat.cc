/*
 * Holds the SQL that creates a data file's tables, as one string of several statements, so it must
 * be run by a call that continues past the first semicolon, as sqlite3_exec does.
 */
#include "art/Framework/IO/Root/DataFileFormat.h"

namespace art {
namespace datafile {

// There is no IF NOT EXISTS, so running this on a file that already has the tables fails. STRICT
// makes SQLite reject values of the wrong type. No foreign keys are declared: the writer must keep
// event_entry and product_id matching their tables.
char const* const kCreateTables = R"sql(
CREATE TABLE ProcessHistory(
  position INTEGER PRIMARY KEY,
  process_name TEXT NOT NULL UNIQUE) STRICT;
CREATE TABLE Products(
  id INTEGER PRIMARY KEY,
  type_name TEXT NOT NULL,
  module_label TEXT NOT NULL,
  instance TEXT NOT NULL,
  process_name TEXT NOT NULL,
  UNIQUE(type_name, module_label, instance, process_name)) STRICT;
CREATE TABLE Runs(
  entry INTEGER PRIMARY KEY,
  run INTEGER NOT NULL UNIQUE) STRICT;
CREATE TABLE SubRuns(
  entry INTEGER PRIMARY KEY,
  run INTEGER NOT NULL,
  subrun INTEGER NOT NULL,
  UNIQUE(run, subrun)) STRICT;
CREATE TABLE Events(
  entry INTEGER PRIMARY KEY,
  run INTEGER NOT NULL,
  subrun INTEGER NOT NULL,
  event INTEGER NOT NULL) STRICT;
CREATE TABLE EventProducts(
  event_entry INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  checksum INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(event_entry, product_id)) STRICT;
CREATE TABLE FileIndex(
  run INTEGER NOT NULL,
  subrun INTEGER NOT NULL,
  event INTEGER NOT NULL,
  entry INTEGER NOT NULL) STRICT;
CREATE TABLE FileRecords(
  name TEXT PRIMARY KEY,
  checksum INTEGER NOT NULL,
  data BLOB NOT NULL) STRICT;
)sql";

}  // namespace datafile
}  // namespace art
