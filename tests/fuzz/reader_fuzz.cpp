// libFuzzer target over every reader of outside files. ORVANTA_FUZZ_READER names the reader (see
// fuzz_readers.cpp); each input becomes a file with the reader's extension, read as the program
// reads a file a person chose.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_readers.h"
#include "support/fuzz_input.h"

namespace {

// Both are set once in LLVMFuzzerInitialize and then used for every input, so the file and its
// image outlive each single run.
const fuzzing::Reader* gReader = nullptr;
std::unique_ptr<fuzzing::InputFile> gInput;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* name = std::getenv("ORVANTA_FUZZ_READER");
  gReader = name ? fuzzing::findReader(name) : nullptr;
  if (!gReader) {
    std::fprintf(stderr, "set ORVANTA_FUZZ_READER to one of:");
    int count = 0;
    const fuzzing::Reader* all = fuzzing::readers(&count);
    for (int i = 0; i < count; ++i) std::fprintf(stderr, " %s", all[i].name);
    std::fprintf(stderr, "\n");
    std::exit(2);
  }
  fuzzing::prepareProgramState();
  // Static because mkdtemp replaces the X's in place and the exit handler, which captures nothing,
  // still needs the finished name after this function has returned.
  static char folder[] = "/tmp/orvanta-fuzz-input-XXXXXX";
  if (!mkdtemp(folder)) std::exit(2);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  // Stays empty for a reader without writeImage, and an empty image is what makes InputFile take
  // each input as the whole file instead of as patches.
  std::vector<std::uint8_t> image;
  if (gReader->writeImage) {
    const std::string imagePath = std::string(folder) + "/image." + gReader->extension;
    if (!gReader->writeImage(imagePath.c_str())) {
      std::fprintf(stderr, "fuzzing: the %s writer failed\n", gReader->name);
      std::exit(2);
    }
    std::ifstream in(imagePath, std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The image now lives in memory, and InputFile writes its own copy under the name "input".
    std::remove(imagePath.c_str());
  }
  gInput = std::make_unique<fuzzing::InputFile>(std::string(folder) + "/input." + gReader->extension, std::move(image));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A failed write ends the run, since the reader would otherwise be given a file that does not
  // match the input.
  if (!gInput->write(data, size)) {
    std::fprintf(stderr, "fuzzing: cannot write %s\n", gInput->path().c_str());
    std::abort();
  }
  gReader->read(gInput->path().c_str());
  return 0;
}
