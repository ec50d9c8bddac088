// xmlrpc_commander: the run-control server of a DAQ process. It serves
// XML-RPC over HTTP (POST to "/RPC2") on one port and turns each call into a
// command of a Commandable:
//
//   "daq.init", "daq.soft_init", "daq.reinit"  (string: a FHiCL document)
//   "daq.start"                                (int: the run number, >= 0)
//   "daq.pause", "daq.resume", "daq.stop", "daq.shutdown"
//
// each answering the string "Success" or the reason for refusing, and
//
//   "daq.status"         the current state's name
//   "daq.legal_commands" the commands legal now, separated by single spaces
//   "daq.report"         the application's one-line report
//   "daq.metrics"        a struct of the application's metrics
//                        (Commandable::metrics): one member per metric, an
//                        <i4> for counts that fit in 32 bits, an <i8> for
//                        larger ones, a <double> or a <string>; "state" and
//                        "run" always, the application's own beside them
//
// Calls with wrong arguments, unknown methods and malformed requests get an
// XML-RPC fault. After answering a successful "daq.shutdown" the server
// stops and run() returns.
//
// Connections are served concurrently, up to 72 at once, so that run control
// answers while idle or slow clients are connected; a client that sends
// nothing for 3 seconds is dropped. The commands themselves run one at a
// time under the server's own mutex.
//
// What comes in is bounded (RequestLimits.hh): requests up to 512 KiB
// (larger ones are answered "413 Payload Too Large"), limited XML and value
// nesting, no document type declarations; FHiCL documents are bounded by the
// configuration parser's own limits and may not use #include, so that a
// caller cannot make the process read its files. Requests that a web page
// could send from another site are refused (HttpGuard.hh).
//
// The server listens on the loopback address unless the environment variable
// TARNDAQ_XMLRPC_ADDRESS names another local address (numeric IPv4 or IPv6;
// "0.0.0.0" for every interface): anyone who can reach the port can command
// the process.
//
// The Commandable must outlive the commander.
#ifndef tarndaq_RunControl_xmlrpc_commander_hh
#define tarndaq_RunControl_xmlrpc_commander_hh

#include <memory>

namespace tarn {

class Commandable;

class xmlrpc_commander {
 public:
  // Binds the listening socket on `port` (1 to 65535) at once. Throws
  // cet::exception "xmlrpc_commander" naming the address and port when the
  // port is out of range or taken, or the address is not usable.
  xmlrpc_commander(int port, Commandable& commandable);
  xmlrpc_commander(xmlrpc_commander const&) = delete;
  xmlrpc_commander& operator=(xmlrpc_commander const&) = delete;
  ~xmlrpc_commander();

  // Serves calls until a "daq.shutdown" succeeds, then returns. Call once.
  void run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarn

#endif
