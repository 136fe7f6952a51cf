// The file a fuzzed reader is given for one input.
//
// Readers of raw record images (driver, project, playlist, preferences) would refuse nearly every
// mutated file by its size alone, so their input is a list of patches over a valid image that the
// program's own writer made: records of a 4-byte little-endian offset, a 1-byte length and that
// many bytes, applied in order (offsets past the file wrap around it). An empty list is the valid
// image; a list starting with 0xFF 0xFF first cuts or pads (with zeros) the image to the length in
// its next 4 bytes, taken modulo the image's size + 4096, so short and long files are reached too.
// The other readers take the input itself as the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzzing {

// The file for one input, built in memory: the plain statement of the rule above.
std::vector<std::uint8_t> fileForInput(const std::vector<std::uint8_t>& image, bool patched,
                                       const std::uint8_t* data, std::size_t size);

// Writes the file for each input to one path. A project image is some 300 MB, so writing it
// whole for every input would cost far more than the reader itself: the file stays in place
// between inputs and only what differs from the image is written (the last input's patches
// are put back, the length changed, the new patches written). The file holds exactly what
// fileForInput() builds.
class InputFile {
 public:
  // `image` empty: the readers that take the input itself.
  InputFile(std::string path, std::vector<std::uint8_t> image);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  [[nodiscard]] bool write(const std::uint8_t* data, std::size_t size);
  const std::string& path() const { return _path; }

 private:
  bool writeAt(std::size_t at, const std::uint8_t* bytes, std::size_t count);
  bool restore(std::size_t at, std::size_t count);  // the image's bytes (zeros past its end)
  bool resize(std::size_t length);

  std::string _path;
  std::vector<std::uint8_t> _image;
  std::vector<std::pair<std::size_t, std::size_t>> _nonZero;  // runs of the image: offset, length
  std::vector<std::pair<std::size_t, std::size_t>> _changed;  // written by the last input
  int _fd = -1;
  std::size_t _length = 0;  // of the file as it stands
};

}  // namespace fuzzing
