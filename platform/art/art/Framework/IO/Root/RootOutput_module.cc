// RootOutput: the output module that writes the events passing its paths,
// with the products it keeps, into data files (DataFileWriter). Events
// are committed in groups (see DataFileWriter.h), so a job that stops early,
// killed or failing, leaves a file with every event of every committed group.
//
// Configuration: fileName (required; the art program's -o sets it),
// commitSeconds (1.0; 0 commits every event) and commitBytes (67108864), the
// bounds of a commit group, fileProperties (limits after which a new file is
// started, see OutputFileRotation.h; none: one file), and the outputCommands
// and SelectEvents of every output module.
//
// fileName is a pattern (FileNamePattern.h): %# is the file's sequence
// number in the job, %r and %s the run and subrun of the first event or
// boundary in the file. A pattern without %r and %s gives the first file at
// the start of the job (so a job without events still leaves an empty file);
// otherwise a file is created when its first run, subrun or event comes. A
// file started at a run boundary waits for the run's first subrun to be
// named; a run without any subrun names it with %s = 0. Every file holds the
// run and subrun records of its events, so a file started in the middle of
// a run reads on its own. A file is created replacing any file of that name
// left by an earlier job; two files of one job never get the same name: a
// pattern that cannot tell apart the files its fileProperties can start is
// refused at configuration (rotating by events needs %#, at subrun
// boundaries %# or %r and %s, at run boundaries %# or %r), and a name that
// comes again all the same (the input holding one subrun twice) stops the
// job ("Configuration") before the earlier file is touched. A job in which a
// name the pattern can give is one of its inputs is refused by the framework
// before it starts (JobFiles.h).
//
// Every file gets the job's file records (FileRecords.h): those added before
// it was opened when it is opened, and those added later before the next
// event written into it; so each file written holds each record once.
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Core/OutputModule.h"
#include "art/Framework/IO/Root/DataFileWriter.h"
#include "art/Framework/IO/Root/FileRecords.h"
#include "art/Framework/IO/Root/OutputFileRotation.h"
#include "art/Utilities/FileNamePattern.h"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace art {
namespace {

// Refuses a pattern that would give two files of the job the same name: the
// fields that tell apart the files started at the granularity's boundaries.
void checkNamesDiffer(FileNamePattern const& name, FileLimits const& limits) {
  if (!limits.any() || name.uses('#')) return;
  bool const ok = (limits.granularity == Boundary::SubRun && name.uses('r') && name.uses('s')) ||
                  (limits.granularity == Boundary::Run && name.uses('r'));
  if (ok) return;
  char const* const need = limits.granularity == Boundary::Event    ? "%#"
                           : limits.granularity == Boundary::SubRun ? "%#, or %r and %s,"
                                                                    : "%# or %r";
  throw cet::exception("Configuration")
      << name.key() << ": the pattern '" << name.text()
      << "' would give two files of the job the same name, the later one writing over the "
         "earlier, when fileProperties starts a new file; add "
      << need << " to it";
}

}  // namespace

class RootOutput : public OutputModule {
 public:
  explicit RootOutput(fhicl::ParameterSet const& ps)
      : OutputModule(ps),
        fileName_(ps.get<std::string>("fileName"), "outputs." + moduleLabel() + ".fileName"),
        writerOptions_{ps.get<double>("commitSeconds", 1.0),
                       ps.get<std::uint64_t>("commitBytes", 67108864)},
        rotation_(FileLimits::read(ps, "outputs." + moduleLabel() + ".fileProperties")) {
    checkNamesDiffer(fileName_, rotation_.limits());
    DataFileWriter::checkOptions(writerOptions_);
  }

  void beginJob() override {
    if (!fileName_.uses('r') && !fileName_.uses('s')) openFile(FileNamePattern::Values{});
  }

  void beginRun(RunPrincipal const& rp) override {
    closeIfDue(Boundary::Run);
    runWritten_ = false;
    // The name needs a subrun: the file waits for the run's first one.
    if (!writer_ && fileName_.uses('s')) return;
    ensureFile(rp.id(), 0);
    writeRun(rp.id(), rp.processHistory());
  }

  void endRun(RunPrincipal const& rp) override {
    if (runWritten_) return;
    ensureFile(rp.id(), 0);
    writeRun(rp.id(), rp.processHistory());
  }

  void beginSubRun(SubRunPrincipal const& sp) override {
    closeIfDue(Boundary::SubRun);
    ensureFile(sp.id().runID(), sp.id().subRun());
    writeRun(sp.id().runID(), sp.processHistory());
    writer_->writeSubRun(sp.id());
  }

  void write(EventPrincipal const& ep) override {
    closeIfDue(Boundary::Event);
    ensureFile(ep.id().runID(), ep.id().subRun());
    writeRun(ep.id().runID(), ep.processHistory());
    writer_->writeSubRun(ep.id().subRunID());
    writeNewRecords();
    std::vector<DataFileWriter::StoredProduct> products;
    std::uint64_t bytes = 0;
    forEachKeptProductBytes(ep, [&](ProductDescription const& d, std::vector<unsigned char> b) {
      products.push_back(DataFileWriter::StoredProduct{idOf(d), std::move(b)});
      bytes += products.back().bytes.size();
    });
    writer_->writeEvent(ep.id(), products);
    rotation_.wrote(bytes);
  }

  void endJob() override {
    closeFile();
    if (files_.empty())
      mf::LogInfo("RootOutput") << "no run came: no data file written for the pattern '"
                                << fileName_.text() << "'";
  }

 private:
  void writeRun(RunID const& id, std::vector<std::string> const& history) {
    writer_->writeProcessHistory(history);
    writer_->writeRun(id);
    runWritten_ = true;
  }

  void ensureFile(RunID const& run, SubRunNumber_t subRun) {
    if (!writer_) openFile(FileNamePattern::Values{files_.size() + 1, run.run(), subRun});
  }

  void openFile(FileNamePattern::Values const& values) {
    std::string const name = fileName_.name(values);
    refuseRepeatedName(name, values.sequence);
    writer_ = std::make_unique<DataFileWriter>(name, writerOptions_);
    struct stat st {};
    ::stat(name.c_str(), &st);
    files_.push_back(FileIdentity{name, st.st_dev, st.st_ino});
    ids_.clear();
    for (auto const& d : keptProducts()) ids_[d] = writer_->addProduct(d);
    recordsWritten_ = 0;
    writeNewRecords();
    rotation_.opened(OutputFileRotation::Clock::now(), static_cast<std::uint64_t>(st.st_size));
  }

  // Writes the job's file records added since the last look into the file.
  void writeNewRecords() {
    for (auto const& r : FileRecords::instance().since(recordsWritten_)) {
      writer_->writeRecord(r->name, r->bytes);
      ++recordsWritten_;
    }
  }

  // Stops the job before a file of this job would be replaced by a later
  // one: the same name, or a name of the same file (a link to it).
  void refuseRepeatedName(std::string const& name, std::uint64_t sequence) const {
    struct stat st {};
    bool const exists = ::stat(name.c_str(), &st) == 0;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      FileIdentity const& f = files_[i];
      if (f.name != name && !(exists && f.device == st.st_dev && f.inode == st.st_ino)) continue;
      throw cet::exception("Configuration")
          << "output module '" << moduleLabel() << "': the pattern '" << fileName_.text() << "' ("
          << fileName_.key() << ") names file " << sequence << " '" << name << "', which is file "
          << i + 1 << " '" << f.name
          << "' of this job; the job stops rather than write over it: add %# to the pattern";
    }
  }

  void closeIfDue(Boundary at) {
    if (!writer_ || !rotation_.limits().any()) return;
    std::uint64_t size = 0;
    if (rotation_.limits().maxBytes) {
      struct stat st {};
      if (::stat(writer_->path().c_str(), &st) == 0) size = static_cast<std::uint64_t>(st.st_size);
    }
    if (rotation_.due(at, OutputFileRotation::Clock::now(), size)) closeFile();
  }

  void closeFile() {
    if (!writer_) return;
    std::uint64_t const events = writer_->events();
    writer_->close();
    std::string const name = writer_->path();
    writer_.reset();
    mf::LogInfo("RootOutput") << "wrote " << events << " events to data file '" << name << "'";
  }

  // The file's id of a product; products the job did not declare up front
  // are added to the file's product list when first seen.
  std::int64_t idOf(ProductDescription const& d) {
    auto it = ids_.find(d);
    if (it != ids_.end()) return it->second;
    return ids_[d] = writer_->addProduct(d);
  }

  struct FileIdentity {
    std::string name;
    dev_t device;
    ino_t inode;
  };

  FileNamePattern fileName_;
  DataFileWriter::Options writerOptions_;
  OutputFileRotation rotation_;
  std::unique_ptr<DataFileWriter> writer_;
  std::map<ProductDescription, std::int64_t> ids_;
  std::vector<FileIdentity> files_;  // every file of the job, in order
  bool runWritten_ = false;          // the open run is in a file
  std::size_t recordsWritten_ = 0;   // file records in the open file
};

}  // namespace art

DEFINE_ART_MODULE(art::RootOutput)
