/*
 * Builds each diagnostic as one line and writes it to standard error; the three public functions
 * differ only in the kind word they pass to print.
 */
#include "Messages.hh"

#include <cstdio>
#include <string>

namespace tarn::rootlayer {

namespace {

void print(const char* kind, std::string_view location, std::string_view message) {
  std::string line;
  // The 20 spare characters cover the fixed parts: "Warning" takes 7, " in <" 5, ">: " 3 and the
  // newline 1, 16 in all.
  line.reserve(location.size() + message.size() + 20);
  line.append(kind).append(" in <").append(location).append(">: ").append(message).append("\n");
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

void printError(std::string_view location, std::string_view message) {
  print("Error", location, message);
}

void printWarning(std::string_view location, std::string_view message) {
  print("Warning", location, message);
}

void printInfo(std::string_view location, std::string_view message) {
  print("Info", location, message);
}

}  // namespace tarn::rootlayer
