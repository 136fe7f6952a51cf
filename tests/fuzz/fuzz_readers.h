// The readers of files that come from outside the program, by name, for the fuzzing target and
// its seed writer. Each reader takes a path, as the program's own callers give it. Readers of raw
// record images take their input as patches over a valid image (support/fuzz_input.h).
#pragma once

#include <string>
#include <string_view>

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

}  // namespace fuzzing
