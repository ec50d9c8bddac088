// The run-control methods of the command server, registered on an xmlrpc-c
// registry: the XML-RPC names, their parameters and what each answers are
// described in xmlrpc_commander.hh. Kept apart from the server so that a
// request body can be dispatched exactly as the server does, without a
// socket (registry::processCall).
//
// Callers guarantee that the Commandable, the mutex and the registry outlive
// every call made through the registry.
#ifndef tarndaq_RunControl_CommandMethods_hh
#define tarndaq_RunControl_CommandMethods_hh

#include <functional>
#include <mutex>

namespace xmlrpc_c {
class registry;
}

namespace tarn {

class Commandable;

// Adds the "daq.*" methods to registry. Every call to the Commandable runs
// under mutex. After a successful "daq.shutdown" has computed its answer,
// on_shutdown is called (the server stops there once the answer is out).
void addCommandMethods(xmlrpc_c::registry& registry, Commandable& commandable, std::mutex& mutex,
                       std::function<void()> on_shutdown);

}  // namespace tarn

#endif
