#include "tarndaq/DaqControl/RpcClient.hh"

#include "cetlib/exception.h"
#include "tarndaq/RunControl/RequestLimits.hh"

#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/xml.hpp>

#include <exception>
#include <map>

namespace tarn {

namespace {

char const* const category = "RunControlCall";

// The successful result of `xml`; faults and malformed answers throw.
xmlrpc_c::value resultOf(std::string const& xml) {
  // An answer is held to the limits of a request, checked before the parser
  // builds its tree.
  if (auto const problem = xmlRequestProblem(xml))
    throw cet::exception(category) << "the answer was refused: " << problem->reason;
  xmlrpc_c::rpcOutcome outcome;
  try {
    xmlrpc_c::xml::parseResponse(xml, &outcome);
  } catch (std::exception const& e) {
    throw cet::exception(category) << "the answer is not an XML-RPC response: " << e.what();
  }
  if (!outcome.succeeded()) {
    xmlrpc_c::fault const f = outcome.getFault();
    throw cet::exception(category) << "XML-RPC fault " << f.getCode() << ": " << f.getDescription();
  }
  return outcome.getResult();
}

Metric metricOf(std::string const& name, xmlrpc_c::value const& v) {
  switch (v.type()) {
    case xmlrpc_c::value::TYPE_INT:
      return {name, std::int64_t{static_cast<int>(xmlrpc_c::value_int(v))}};
    case xmlrpc_c::value::TYPE_I8:
      return {name, static_cast<std::int64_t>(xmlrpc_c::value_i8(v))};
    case xmlrpc_c::value::TYPE_BOOLEAN:
      return {name, std::int64_t{static_cast<bool>(xmlrpc_c::value_boolean(v)) ? 1 : 0}};
    case xmlrpc_c::value::TYPE_DOUBLE:
      return {name, static_cast<double>(xmlrpc_c::value_double(v))};
    case xmlrpc_c::value::TYPE_STRING:
      return {name, static_cast<std::string>(xmlrpc_c::value_string(v))};
    case xmlrpc_c::value::TYPE_ARRAY:
      return {name, std::string("(array)")};
    case xmlrpc_c::value::TYPE_STRUCT:
      return {name, std::string("(struct)")};
    default:
      return {name, std::string("(other)")};
  }
}

std::string call(HttpTarget const& target, HttpLimits const& limits, std::string const& method,
                 xmlrpc_c::paramList const& params) {
  std::string body;
  xmlrpc_c::xml::generateCall(method, params, &body);
  return httpPost(target, body, limits);
}

}  // namespace

std::string stringFromResponse(std::string const& xml) {
  xmlrpc_c::value const v = resultOf(xml);
  if (v.type() != xmlrpc_c::value::TYPE_STRING)
    throw cet::exception(category) << "the answer is not a string";
  return xmlrpc_c::value_string(v);
}

std::vector<Metric> metricsFromResponse(std::string const& xml) {
  xmlrpc_c::value const v = resultOf(xml);
  if (v.type() != xmlrpc_c::value::TYPE_STRUCT)
    throw cet::exception(category) << "the metrics are not a struct";
  std::map<std::string, xmlrpc_c::value> const members = xmlrpc_c::value_struct(v);
  std::vector<Metric> out;
  out.reserve(members.size());
  for (auto const& [name, value] : members) out.push_back(metricOf(name, value));
  return out;
}

RpcClient::RpcClient(std::string host, std::uint16_t port, std::chrono::milliseconds commandTimeout,
                     std::chrono::milliseconds queryTimeout) {
  target_.host = std::move(host);
  target_.port = port;
  commandLimits_.answerTimeout = commandTimeout;
  queryLimits_.answerTimeout = queryTimeout;
}

std::string RpcClient::init(std::string const& document) {
  xmlrpc_c::paramList params;
  params.add(xmlrpc_c::value_string(document));
  return stringFromResponse(call(target_, commandLimits_, "daq.init", params));
}

std::string RpcClient::start(int run) {
  xmlrpc_c::paramList params;
  params.add(xmlrpc_c::value_int(run));
  return stringFromResponse(call(target_, commandLimits_, "daq.start", params));
}

std::string RpcClient::command(std::string const& name) {
  return stringFromResponse(call(target_, commandLimits_, "daq." + name, xmlrpc_c::paramList()));
}

std::string RpcClient::status() {
  return stringFromResponse(call(target_, queryLimits_, "daq.status", xmlrpc_c::paramList()));
}

std::vector<Metric> RpcClient::metrics() {
  return metricsFromResponse(call(target_, queryLimits_, "daq.metrics", xmlrpc_c::paramList()));
}

}  // namespace tarn
