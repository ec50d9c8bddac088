// RpcClient: the run-control calls daqctl makes of one DAQ process, as
// XML-RPC over httpPost (the methods are listed in
// tarndaq/RunControl/xmlrpc_commander.hh). Answers are held to the limits the
// servers hold requests to (size, nesting, no document type declarations)
// before xmlrpc-c parses them.
#ifndef tarndaq_DaqControl_RpcClient_hh
#define tarndaq_DaqControl_RpcClient_hh

#include "tarndaq/DaqControl/HttpPost.hh"
#include "tarndaq/RunControl/Commandable.hh"

#include <string>
#include <vector>

namespace tarn {

// The calls of one process; an interface so that the command sequencing can
// be tested without processes. Every method throws cet::exception
// "Unreachable" when the process cannot be reached and "RunControlCall" for
// any other failed call (time-out, HTTP error, XML-RPC fault, an answer of
// the wrong type).
class ProcessLink {
 public:
  virtual ~ProcessLink() = default;
  // "daq.init" with the document; the answer ("Success" or the refusal).
  virtual std::string init(std::string const& document) = 0;
  // "daq.start" with the run number; the answer.
  virtual std::string start(int run) = 0;
  // "daq.<command>" without arguments (pause, resume, stop, shutdown); the answer.
  virtual std::string command(std::string const& name) = 0;
  // "daq.status": the state's name.
  virtual std::string status() = 0;
  // "daq.metrics", sorted by name.
  virtual std::vector<Metric> metrics() = 0;
};

class RpcClient : public ProcessLink {
 public:
  // Commands get `commandTimeout` for their answer (a stop drains the
  // process and can take long), status and metrics `queryTimeout`.
  RpcClient(std::string host, std::uint16_t port, std::chrono::milliseconds commandTimeout,
            std::chrono::milliseconds queryTimeout);

  std::string init(std::string const& document) override;
  std::string start(int run) override;
  std::string command(std::string const& name) override;
  std::string status() override;
  std::vector<Metric> metrics() override;

 private:
  HttpTarget target_;
  HttpLimits commandLimits_;
  HttpLimits queryLimits_;
};

// The string answer of the XML-RPC response `xml`. Throws cet::exception
// "RunControlCall" for a fault (code and text), a response that is malformed,
// beyond the limits or not a string.
std::string stringFromResponse(std::string const& xml);

// The metrics of the XML-RPC response `xml`, a struct: <i4>/<int>/<i8> as
// int64, <boolean> as 0 or 1, <double> as double, <string> as string, other
// types as a string naming the type. Throws as stringFromResponse for a
// fault, a malformed response or one that is not a struct.
std::vector<Metric> metricsFromResponse(std::string const& xml);

}  // namespace tarn

#endif
