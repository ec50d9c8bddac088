// The DBInterface service: its settings, the current run through the
// pre-begin-run signal (on a registry of the test's own and in art jobs), and
// what a module sees of the database, or of its failure, in a job.
#include "tarndaq/online/ArtServices/DBInterface.hh"

#include "ArtJob_test.hh"
#include "test/TestDatabase.hh"

#include "art/Framework/Principal/Run.h"
#include "fhiclcpp/exception.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using tarntest::closedPort;

// Parses the same fhicl text that the job tests place inside their DBInterface table, so a service
// made directly and one made by art read the same settings.
fhicl::ParameterSet settings(tarntest::TestDatabase const& db) {
  return fhicl::ParameterSet::make(db.fhicl());
}

TEST(DBInterfaceService, EveryConnectionSettingIsRequired) {
  tarntest::TestDatabase const db = tarntest::testDatabase();
  for (std::string const key : {"password", "user", "database", "hostname"}) {
    fhicl::ParameterSet ps = settings(db);
    // Each round starts from a full set, so the erased key is the only one missing when the
    // constructor runs.
    ps.erase(key);
    art::ActivityRegistry reg;
    try {
      tarn::DBInterface svc(ps, reg);
      ADD_FAILURE() << "made without " << key;
    } catch (fhicl::exception const& e) {
      // The message has to name the key, so that a user learns which setting is missing; an
      // exception of another type is not caught here and fails the test.
      EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
    }
  }
}

TEST(DBInterfaceService, CurrentRunFollowsThePreBeginRunSignal) {
  // Declared before svc and so destroyed after it, because the service requires a registry that
  // outlives it.
  art::ActivityRegistry reg;
  tarn::DBInterface svc(settings(tarntest::testDatabase()), reg);
  EXPECT_EQ(svc.current_run(), -1);
  // The step down from 42 to 7 shows that the latest signal wins, not the greatest run number.
  for (art::RunNumber_t run : {42u, 7u, 43u}) {
    art::RunPrincipal rp{art::RunID(run)};
    reg.sPreBeginRun.invoke(art::Run(rp));
    EXPECT_EQ(svc.current_run(), static_cast<int>(run));
  }
  reg.sPostEndRun.invoke(art::Run(art::RunPrincipal{art::RunID(43)}));
  EXPECT_EQ(svc.current_run(), 43);  // nothing resets it at the end of a run
  // This is the first use of the server in this test: the steps above need only the signal, as
  // construction opens no connection.
  EXPECT_EQ(svc.latest("calib.pmt_geometry", "").cell_elements("r", 0), 40u);
}

// EmptyEvent starts at firstRun, so the run number a test passes here is the one it looks for in
// the probe's output.
std::string job(std::string const& services, int firstRun) {
  return "process_name: DBTEST\n"
         "services: { " +
         services +
         " }\n"
         "source: { module_type: EmptyEvent numberEvents: 2 firstRun: " +
         std::to_string(firstRun) +
         " }\n"
         "physics: { analyzers: { probe: { module_type: DBProbe } } a: [ probe ] }\n";
}

TEST(DBInterfaceService, ModulesSeeTheRunAndTheGeometryInAJob) {
  tarntest::TestDatabase const db = tarntest::testDatabase();
  arttest::ScratchDir dir;
  dir.write("job.fcl", job("DBInterface: { " + db.fhicl() + " }", 7));
  arttest::JobResult const r = arttest::runArt(dir, {"-c", "job.fcl"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The run the module was given and current_run must both be 7, which needs the service's
  // callback to have run before the module's beginRun.
  EXPECT_NE(r.out.find("DBProbe beginRun 7 current_run 7 r 40 not_normal 38 39\n"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_EQ((r.out + r.err).find(db.password), std::string::npos);
}

TEST(DBInterfaceService, FailuresInAJobNeverShowThePassword) {
  tarntest::TestDatabase const db = tarntest::testDatabase();
  // The process id makes the text unlikely to turn up in the output by chance, so a match means
  // that the password was printed.
  std::string const secret = "Job-" + std::to_string(getpid()) + "-s3cr3t";
  arttest::ScratchDir dir;

  // The server is unreachable: the module gets the service's error and goes on.
  dir.write("down.fcl",
            job("DBInterface: { hostname: \"127.0.0.1:" + closedPort() + "\" database: \"" +
                    db.database + "\" user: \"" + db.user + "\" password: \"" + secret + "\" }",
                3));
  arttest::JobResult const down = arttest::runArt(dir, {"-c", "down.fcl"});
  EXPECT_EQ(down.status, 0) << down.err;
  EXPECT_NE(down.out.find("DBProbe beginRun 3 current_run 3 failed"), std::string::npos)
      << down.out;
  // The match ends at "port " because the number that closedPort() returned is not kept for
  // comparison.
  EXPECT_NE(down.err.find("cannot read db: cannot connect to the conditions database \"" +
                          db.database + "\" on 127.0.0.1 port "),
            std::string::npos)
      << down.err;

  // A wrong password against the real server.
  tarntest::TestDatabase wrong = db;
  // Only the password differs from the working settings, so host, database and user cannot be what
  // makes the read fail.
  wrong.password = secret;
  dir.write("wrong.fcl", job("DBInterface: { " + wrong.fhicl() + " }", 4));
  arttest::JobResult const refused = arttest::runArt(dir, {"-c", "wrong.fcl"});
  EXPECT_NE(refused.out.find("DBProbe beginRun 4 current_run 4 failed"), std::string::npos)
      << refused.out << refused.err;

  // No "password" key: the job stops before it starts.
  dir.write("nopw.fcl", job("DBInterface: { hostname: \"" + db.hostname() + "\" database: \"" +
                                db.database + "\" user: \"" + db.user + "\" }",
                            5));
  arttest::JobResult const nopw = arttest::runArt(dir, {"-c", "nopw.fcl"});
  EXPECT_EQ(nopw.status, 1);
  EXPECT_NE(nopw.err.find("password"), std::string::npos) << nopw.err;
  EXPECT_EQ(nopw.out.find("DBProbe beginRun"), std::string::npos) << nopw.out;

  // The nopw run is left out because the secret was never part of its configuration.
  for (auto const* r : {&down, &refused})
    EXPECT_EQ((r->out + r->err).find(secret), std::string::npos) << r->out << r->err;
}

}  // namespace
