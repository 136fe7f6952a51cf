// Writes the fuzzing seeds into <folder>/<reader>/ with the program's own writers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_readers.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  fuzzing::prepareProgramState();
  int count = 0;
  const fuzzing::Reader* all = fuzzing::readers(&count);
  for (int i = 0; i < count; ++i) {
    const fuzzing::Reader& r = all[i];
    const std::string folder = std::string(argv[1]) + "/" + r.name;
    std::filesystem::create_directories(folder);
    bool ok = true;
    if (r.writeImage) {
      // Patch lists: none (the valid image), the image cut in half, and a few bytes changed at the start.
      std::ofstream(folder + "/valid", std::ios::binary);
      const unsigned char cut[6] = {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00};
      std::ofstream(folder + "/cut", std::ios::binary).write(reinterpret_cast<const char*>(cut), sizeof cut);
      const unsigned char patch[9] = {0x00, 0x00, 0x00, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0x7F};
      std::ofstream(folder + "/patch", std::ios::binary).write(reinterpret_cast<const char*>(patch), sizeof patch);
    } else {
      ok = r.writeSeeds(folder);
    }
    if (!ok) {
      std::fprintf(stderr, "fuzz_seeds: the %s seeds could not be written\n", r.name);
      return 1;
    }
  }
  return 0;
}
