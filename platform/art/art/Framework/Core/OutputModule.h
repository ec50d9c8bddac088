// art::OutputModule: base of modules that write events out (for example to
// a data file). An output module runs on an end path and sees only the
// events that passed the trigger paths it selects ("SelectEvents", by
// default all trigger paths). Configuration read here:
//   outputCommands: ["keep *", "drop *_daq_V1720_*", ...]
// rules applied in order (the last matching rule wins, everything is kept
// when there is none) to the name "<type>_<label>_<instance>_<process>" of
// each product, with the wildcards '*' and '?'.
//
// Every product an output writes must have a persistence dictionary
// (art/Persistency/Dictionary/DictionaryRegistry.h). The framework checks
// this at the start of the job for every declared product the output keeps,
// and the job fails there with cet::exception "DictionaryNotFound" when one
// has none.
#ifndef art_Framework_Core_OutputModule_h
#define art_Framework_Core_OutputModule_h

#include "art/Framework/Core/ModuleBase.h"
#include "art/Framework/Principal/Principals.h"

#include <functional>
#include <string>
#include <vector>

namespace fhicl {
class ParameterSet;
}

namespace art {

class OutputModule : public ModuleBase {
 public:
  // Reads "outputCommands"; throws cet::exception "Configuration" on a
  // command that is not "keep <pattern>" or "drop <pattern>".
  explicit OutputModule(fhicl::ParameterSet const& ps);
  ~OutputModule() override;

  // Whether this output writes the product (by its outputCommands).
  bool keeps(ProductDescription const& d) const;
  // The products declared for this job (by the source and the producers)
  // that this output keeps; known from the start of the job.
  std::vector<ProductDescription> const& keptProducts() const { return kept_; }

  // Used by the framework: selects the kept products among those declared,
  // checks their dictionaries, then calls beginJob().
  void doBeginJob(std::vector<ProductDescription> const& declared);

  // Called once per selected event.
  virtual void write(EventPrincipal const& ep) = 0;
  virtual void beginRun(RunPrincipal const&) {}
  virtual void endRun(RunPrincipal const&) {}
  virtual void beginSubRun(SubRunPrincipal const&) {}
  virtual void endSubRun(SubRunPrincipal const&) {}

 protected:
  // Calls fn for each product of ep that this output keeps, in the order
  // the products were added, making lazy products as it goes.
  void forEachKeptProduct(
      EventPrincipal const& ep,
      std::function<void(ProductDescription const&, EDProduct const&)> const& fn) const;
  // The bytes of a product, by the dictionary of its type.
  std::vector<unsigned char> productBytes(ProductDescription const& d, EDProduct const& p) const;
  // Calls fn with the bytes of each product of ep that this output keeps,
  // in the order the products were added: the stored bytes of a product
  // that came as bytes and that nothing has made (read from a file or
  // received from another process, passed on as they are), otherwise the
  // bytes its dictionary makes of it.
  void forEachKeptProductBytes(
      EventPrincipal const& ep,
      std::function<void(ProductDescription const&, std::vector<unsigned char>)> const& fn) const;

 private:
  struct Command {
    bool keep;
    std::string pattern;
  };
  std::vector<Command> commands_;
  std::vector<ProductDescription> kept_;
};

// Whether text matches a pattern with the wildcards '*' (any run of
// characters) and '?' (any one character).
bool globMatch(std::string const& pattern, std::string const& text);

}  // namespace art

#endif
