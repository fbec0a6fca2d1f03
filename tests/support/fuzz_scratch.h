// Files for the fuzz targets that go through the file layer: one scratch
// directory per process under TMPDIR (a tmpfs keeps the syncs cheap), removed
// when the process exits.
#ifndef ZANDREL_TESTS_SUPPORT_FUZZ_SCRATCH_H_
#define ZANDREL_TESTS_SUPPORT_FUZZ_SCRATCH_H_

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace fuzz {

inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::random_device random;
    std::filesystem::path made = std::filesystem::temp_directory_path() / ("zandrel-fuzz-" + std::to_string(random()));
    std::filesystem::create_directories(made);
    std::atexit([] { std::filesystem::remove_all(ScratchDir()); });
    return made;
  }();
  return dir;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The console lines a target's code writes are of no interest while fuzzing.
inline void SilenceStdout() {
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

// Fails the run loudly, so libFuzzer keeps the input: a property did not hold.
#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

}  // namespace fuzz

#endif  // ZANDREL_TESTS_SUPPORT_FUZZ_SCRATCH_H_
