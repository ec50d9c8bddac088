// The main of a fuzz target in the normal build: runs LLVMFuzzerTestOneInput
// on every file named on the command line, or found in a directory named
// there (missing directories are skipped), in name order. A target that
// finds a fault aborts, naming the file last started. Fails when no input at
// all was found, so that a mistyped path cannot pass unnoticed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> inputsOf(std::filesystem::path const& p) {
  namespace fs = std::filesystem;
  std::vector<fs::path> out;
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    for (auto const& e : fs::directory_iterator(p, ec))
      if (e.is_regular_file() && e.path().filename().string().front() != '.')
        out.push_back(e.path());
    std::sort(out.begin(), out.end());
  } else if (fs::is_regular_file(p, ec)) {
    out.push_back(p);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (auto const& file : inputsOf(argv[i])) {
      std::ifstream in(file, std::ios::binary);
      std::vector<char> const bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
      std::fprintf(stderr, "replaying %s\n", file.c_str());
      LLVMFuzzerTestOneInput(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  std::printf("replayed %zu inputs\n", replayed);
  if (replayed == 0) {
    std::fprintf(stderr, "no inputs found\n");
    return 1;
  }
  return 0;
}
