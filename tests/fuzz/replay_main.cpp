// Replays a fuzz target's kept inputs without libFuzzer, so every test run
// checks them in seconds: each argument is a seeds file (one input per line)
// or a folder whose files are one input each (the inputs that once found a
// fault). A failing input aborts, as it would under the fuzzer.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

void run_one(const std::string& input, const std::string& name) {
  std::fprintf(stderr, "replay: %s (%zu bytes)\n", name.c_str(), input.size());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t inputs = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path source(argv[i]);
    if (fs::is_directory(source)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(source)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      for (const fs::path& file : files) {
        run_one(read_all(file), file.filename().string());
        ++inputs;
      }
    } else if (fs::is_regular_file(source)) {
      std::ifstream lines(source, std::ios::binary);
      std::string line;
      for (int n = 1; std::getline(lines, line); ++n) {
        run_one(line, source.filename().string() + ":" + std::to_string(n));
        ++inputs;
      }
    }
  }
  std::fprintf(stderr, "replay: %zu inputs passed\n", inputs);
  return inputs > 0 ? 0 : 1;
}
