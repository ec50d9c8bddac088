// httpPost: one XML-RPC request over HTTP/1.1 to a run-control server, on a
// connection of its own. The request carries what the server's guard asks
// for (Host naming the server as addressed, Content-Type text/xml, no
// Origin) and "Connection: close". The answer is read within a deadline and
// a size bound, so a slow, silent or flooding server cannot hold daqctl or
// fill its memory.
#ifndef tarndaq_DaqControl_HttpPost_hh
#define tarndaq_DaqControl_HttpPost_hh

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn {

struct HttpTarget {
  std::string host;  // host name or numeric address (IPv6 without brackets)
  std::uint16_t port = 0;
  std::string path = "/RPC2";
};

struct HttpLimits {
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds answerTimeout{120000};  // from connecting to the last byte
  std::size_t maxAnswerBytes = 1024 * 1024;         // head and body together
};

// POSTs `body` as text/xml to `target` and returns the body of a 200 answer.
// Throws cet::exception "Unreachable" when the host does not resolve or no
// connection can be made within connectTimeout (naming host:port and the
// system's reason), and cet::exception "RunControlCall" when the connection
// breaks, the answer does not come within answerTimeout, exceeds
// maxAnswerBytes, is not HTTP, is chunked, or has a status other than 200
// (with the status and the start of the answer's body).
std::string httpPost(HttpTarget const& target, std::string const& body, HttpLimits const& limits);

}  // namespace tarn

#endif
