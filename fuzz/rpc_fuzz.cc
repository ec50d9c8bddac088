// Fuzz target: run-control request handling. The input is one or more
// XML-RPC request bodies separated by NUL bytes, dispatched in order by
// processRequest (the request limits, then an xmlrpc-c registry holding the
// command server's own methods) on one Commandable, exactly as the server
// does for each HTTP request it receives.
// Holds: no call throws out of the dispatch (a bad request is answered with
// an XML-RPC fault); every answer is an XML-RPC response; after each call the
// Commandable is in one of its states, with the commands legal there, and it
// reports shutdown only after a shutdown command succeeded.
#include "fuzz/FuzzSupport.hh"

#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/RunControl/CommandMethods.hh"
#include "tarndaq/RunControl/Commandable.hh"
#include "tarndaq/RunControl/RequestLimits.hh"

#include <xmlrpc-c/registry.hpp>

#include <exception>
#include <mutex>
#include <set>

using namespace tarn;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Each command logs a line; only refused configurations are of interest.
  mf::SetThreshold(mf::Severity::Error);
  return 0;
}

namespace {

void checkState(Commandable const& c, bool shut_down) {
  static std::set<std::string> const states{"Booted", "Ready", "Running", "Paused", "Shutdown"};
  std::string const s = c.status();
  fuzz::require(states.count(s) == 1, "unknown state '" + s + "'");
  fuzz::require((s == "Shutdown") == shut_down,
                "state " + s + " disagrees with the shutdown calls");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  Commandable commandable;
  std::mutex mutex;
  bool shut_down = false;
  xmlrpc_c::registry registry;
  addCommandMethods(registry, commandable, mutex, [&] { shut_down = true; });

  std::string const all(reinterpret_cast<char const*>(data), size);
  std::size_t begin = 0;
  while (begin <= all.size()) {
    std::size_t end = all.find('\0', begin);
    if (end == std::string::npos) end = all.size();
    std::string const request = all.substr(begin, end - begin);
    std::string response;
    try {
      response = processRequest(registry, request);
    } catch (std::exception const& e) {
      fuzz::fail(std::string("a request made the dispatch throw: ") + e.what());
    }
    fuzz::require(response.find("<methodResponse>") != std::string::npos,
                  "the answer is not an XML-RPC response:\n" + response);
    checkState(commandable, shut_down);
    begin = end + 1;
  }
  return 0;
}
