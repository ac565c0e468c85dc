// The fuzz targets' own driver where libFuzzer is not built in (the normal g++ build): it runs the
// target on every file of a seed corpus, then on a fixed number of inputs mutated from them by a
// seeded generator, so the same run always tries the same inputs. It keeps the targets compiling
// and their invariants checked in every test run; finding new inputs is libFuzzer's job.
//
// Usage: <target> CORPUS_DIR RUNS

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

void run(const Input& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

// One small change of the kinds a fuzzer makes first: a byte changed, inserted or removed, a piece
// cut off, or a piece of another seed spliced in.
Input mutate(const std::vector<Input>& seeds, std::mt19937_64& random) {
  Input out = seeds[random() % seeds.size()];
  const int changes = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < changes; ++i) {
    const std::size_t at = out.empty() ? 0 : random() % (out.size() + 1);
    switch (random() % 5) {
      case 0:
        if (at < out.size()) out[at] = static_cast<std::uint8_t>(random());
        break;
      case 1: out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random())); break;
      case 2:
        if (at < out.size()) out.erase(out.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      case 3: out.resize(at); break;
      default: {
        const Input& other = seeds[random() % seeds.size()];
        if (other.empty()) break;
        const std::size_t from = random() % other.size();
        const std::size_t length = std::min<std::size_t>(other.size() - from, 1 + random() % 32);
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                   other.begin() + static_cast<std::ptrdiff_t>(from + length));
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR RUNS\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Input> seeds;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (seeds.empty()) seeds.emplace_back();
  for (const Input& seed : seeds) run(seed);
  const long runs = std::strtol(argv[2], nullptr, 10);
  std::mt19937_64 random(20261214);
  for (long i = 0; i < runs; ++i) run(mutate(seeds, random));
  std::printf("%zu seeds and %ld mutated inputs: no invariant broken\n", seeds.size(), runs);
  return 0;
}
