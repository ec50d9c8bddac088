// Fuzz target: the reader of histogram files in ROOT's format on a file
// image made of the input's bytes, read as TFile reads it: the header, the
// directories and their keys lists, then every key's record, decompressed,
// streamed into its JSON form and rebuilt into its histogram or graph.
// Holds: only "FileOpenError" and "FileReadError" escape; every key of a
// directory that opened lies in a known directory, and a record's payload has
// the length its key gives.
#include "fuzz/FuzzSupport.hh"

#include "platform/root/rio/ObjectFromJson.hh"
#include "platform/root/rio/RootFile.hh"
#include "platform/root/rio/RootObjectReader.hh"

#include "TObject.h"

namespace {

using tarn::rootlayer::RootFile;
using tarn::rootlayer::RootKey;

// Records larger than this are left unread: rebuilding them only allocates,
// which the fuzzer would report as running out of memory.
constexpr std::int32_t kMaxObjectBytes = 1 << 22;

void readRecord(RootFile const& file, RootKey const& key) {
  try {
    std::string const payload = file.payload(key);
    tarn::fuzz::require(payload.size() == static_cast<std::size_t>(key.objlen),
                        "a payload differs from its key's object length");
    nlohmann::json const j = tarn::rootlayer::readObject(payload, key.className, key.keylen);
    std::unique_ptr<TObject> obj = tarn::rootlayer::objectFromJson(j, key.className);
    tarn::fuzz::require(obj != nullptr, "an object was rebuilt as null");
  } catch (cet::exception const& e) {
    tarn::fuzz::requireCategory(e, {"FileReadError"});
  }
}

void readDirectory(RootFile const& file, int dir, int depth) {
  tarn::fuzz::require(depth <= 64, "directories nest deeper than the reader allows");
  for (RootKey const& k : file.keys(dir)) {
    if (k.directory >= 0) {
      tarn::fuzz::require(file.parent(k.directory) == dir,
                          "a directory is listed outside its parent");
      readDirectory(file, k.directory, depth + 1);
    } else if (k.objlen <= kMaxObjectBytes) {
      readRecord(file, k);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  try {
    auto const file =
        RootFile::fromBytes(std::string(reinterpret_cast<char const*>(data), size), "fuzz.root");
    readDirectory(*file, RootFile::kTop, 0);
  } catch (cet::exception const& e) {
    tarn::fuzz::requireCategory(e, {"FileOpenError", "FileReadError"});
  }
  return 0;
}
