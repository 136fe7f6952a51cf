// The readers of files that come from outside the program, by name, for the fuzzing target and
// its seed writer. Each reader takes a path, as the program's own callers give it.
//
// Readers of raw record images (driver, project, playlist, preferences) would refuse nearly every
// mutated file by its size alone, so their input is a list of patches over a valid image that the
// program's own writer made: records of a 4-byte little-endian offset, a 1-byte length and that
// many bytes, applied in order (offsets past the image wrap around it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

struct Reader {
  const char* name;
  const char* extension;                        // some readers choose their format by it
  void (*read)(const char* path);
  bool (*writeImage)(const char* path);         // set for readers of record images
  bool (*writeSeeds)(const std::string& folder);  // the other readers' seeds, made by our writers
};

// Allocates the shared records and builds the grids once, answers every message box with its
// default button and every file dialog with Cancel, and works in a private start directory.
void prepareProgramState();

const Reader* findReader(std::string_view name);
const Reader* readers(int* count);

// The file a reader is given for one input: the input itself, or the patched image.
std::vector<std::uint8_t> fileForInput(const Reader& reader, const std::vector<std::uint8_t>& image,
                                       const std::uint8_t* data, std::size_t size);

}  // namespace fuzzing
