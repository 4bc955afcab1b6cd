// tolvane-bench-gen: writes a deterministic router file for the benchmarks.
//
// usage: tolvane-bench-gen SEED BYTES OUT
//
// Reuses OUT when the stamp beside it (OUT.stamp) says it was made by this
// version of the generator with the same seed and size and OUT still has the
// recorded length; otherwise writes OUT.part and renames it over OUT, so that
// an interrupted run never leaves a file that looks finished.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "bench/tap_generator.h"

namespace {

// Bump when the generated text changes, so that old files are not reused.
constexpr int kGeneratorVersion = 1;

bool ParseCount(const char* text, uint64_t& value) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end && end != text;
}

std::string StampFor(uint64_t seed, uint64_t target, uint64_t bytes) {
  return "tolvane-bench-gen " + std::to_string(kGeneratorVersion) +
         " seed=" + std::to_string(seed) + " target=" + std::to_string(target) +
         " bytes=" + std::to_string(bytes) + "\n";
}

// True when `out` is a finished file of this seed and target.
bool Reusable(const std::string& out, uint64_t seed, uint64_t target) {
  std::ifstream stamp(out + ".stamp");
  std::stringstream text;
  text << stamp.rdbuf();
  std::error_code error;
  const auto size = std::filesystem::file_size(out, error);
  return !error && text.str() == StampFor(seed, target, size);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 0;
  uint64_t target = 0;
  if (argc != 4 || !ParseCount(argv[1], seed) || !ParseCount(argv[2], target)) {
    std::fprintf(stderr, "usage: tolvane-bench-gen SEED BYTES OUT\n");
    return 2;
  }
  const std::string out = argv[3];
  if (Reusable(out, seed, target)) {
    std::printf("reusing %s\n", out.c_str());
    return 0;
  }
  std::error_code error;
  std::filesystem::remove(out + ".stamp", error);
  const std::string part = out + ".part";
  std::FILE* file = std::fopen(part.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "tolvane-bench-gen: cannot create %s: %s\n", part.c_str(),
                 std::strerror(errno));
    return 1;
  }
  const uint64_t bytes =
      tolvane::bench::GenerateRouterFile(seed, target, [file](std::string_view piece) {
        return std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
      });
  const bool closed = std::fclose(file) == 0;
  if (bytes == 0 || !closed) {
    std::fprintf(stderr, "tolvane-bench-gen: writing %s failed\n", part.c_str());
    std::filesystem::remove(part, error);
    return 1;
  }
  std::filesystem::rename(part, out, error);
  std::ofstream stamp(out + ".stamp", std::ios::binary | std::ios::trunc);
  stamp << StampFor(seed, target, bytes);
  stamp.close();
  if (error || !stamp) {
    std::fprintf(stderr, "tolvane-bench-gen: cannot finish %s\n", out.c_str());
    return 1;
  }
  std::printf("wrote %s (%llu bytes)\n", out.c_str(), static_cast<unsigned long long>(bytes));
  return 0;
}
