// The conditions database the tests run against: a real server, found
// through the environment. TARNDAQ_DB_HOST, TARNDAQ_DB_PORT, TARNDAQ_DB_NAME,
// TARNDAQ_DB_USER and TARNDAQ_DB_PASSWORD give it directly; settings not
// given come from the instance folder TARNDAQ_DB_INSTANCE made by
// scripts/conditions-db.sh (its "settings" and "password" files). No
// database is an error, never a reason to skip.
#ifndef tarndaq_online_ArtServices_test_TestDatabase_hh
#define tarndaq_online_ArtServices_test_TestDatabase_hh

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace tarntest {

struct TestDatabase {
  std::string host, port, database, user, password;
  // The service's "hostname" setting: host and port.
  std::string hostname() const { return host + ":" + port; }
  // The four service settings as a FHiCL table body.
  std::string fhicl() const {
    return "hostname: \"" + hostname() + "\" database: \"" + database + "\" user: \"" + user +
           "\" password: \"" + password + "\"";
  }
};

inline TestDatabase testDatabase() {
  std::map<std::string, std::string> file;
  char const* dir = std::getenv("TARNDAQ_DB_INSTANCE");
  if (dir && *dir) {
    std::ifstream in(std::string(dir) + "/settings");
    for (std::string line; std::getline(in, line);) {
      auto const eq = line.find('=');
      if (eq != std::string::npos) file[line.substr(0, eq)] = line.substr(eq + 1);
    }
    std::ifstream pw(std::string(dir) + "/password");
    std::getline(pw, file["password"]);
  }
  auto pick = [&](char const* env, std::string const& key) {
    char const* v = std::getenv(env);
    if (v && *v) return std::string(v);
    auto const it = file.find(key);
    if (it == file.end() || it->second.empty())
      throw std::runtime_error(std::string("no test database: set ") + env +
                               " or TARNDAQ_DB_INSTANCE (scripts/conditions-db.sh start <dir>)");
    return it->second;
  };
  return {pick("TARNDAQ_DB_HOST", "host"), pick("TARNDAQ_DB_PORT", "port"),
          pick("TARNDAQ_DB_NAME", "database"), pick("TARNDAQ_DB_USER", "user"),
          pick("TARNDAQ_DB_PASSWORD", "password")};
}

// A 127.0.0.1 port that nothing listens on: one the kernel handed out and
// that was closed again at once.
inline std::string closedPort() {
  int const s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return std::to_string(ntohs(a.sin_port));
}

}  // namespace tarntest

#endif
