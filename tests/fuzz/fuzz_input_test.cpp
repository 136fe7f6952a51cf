// The fuzzing target's input file: whatever the inputs before it, each input leaves on disk
// exactly the file the plain in-memory rule builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "support/fuzz_input.h"
#include "testkit/testkit.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened yields an empty vector, not an error, so the callers assert that
// the write succeeded before they compare.
Bytes readBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An image with runs of zeros between runs of other bytes, as a record image has.
Bytes sampleImage() {
  Bytes image(3000, 0);
  // Of every three blocks of 100 bytes the middle one stays zero: 0 to 99 are filled, 100 to 199
  // are not. Filled bytes run from 1 to 251, so none adds a zero of its own.
  for (std::size_t i = 0; i < image.size(); ++i)
    if ((i / 100) % 3 != 1) image[i] = static_cast<std::uint8_t>(1 + i % 251);
  return image;
}

// The patch list's records, in the byte order the target reads them in.
Bytes cut(std::uint32_t length) {
  Bytes c = {0xFF, 0xFF, 0, 0, 0, 0};
  std::memcpy(c.data() + 2, &length, 4);
  return c;
}

// Four bytes of offset, one of count, then the data. A nonzero `claimed` replaces the true count:
// patch(500, {1, 2, 3}, 200) announces 200 bytes but carries 3. The count has a single byte, so
// data must stay within 255.
Bytes patch(std::uint32_t offset, const Bytes& bytes, std::size_t claimed = 0) {
  Bytes p(5 + bytes.size());
  std::memcpy(p.data(), &offset, 4);
  p[4] = static_cast<std::uint8_t>(claimed ? claimed : bytes.size());
  std::copy(bytes.begin(), bytes.end(), p.begin() + 5);
  return p;
}

Bytes operator+(const Bytes& a, const Bytes& b) {
  Bytes sum(a.size() + b.size());
  // The inner copy returns the end of a's part, which is where b's begins.
  std::copy(b.begin(), b.end(), std::copy(a.begin(), a.end(), sum.begin()));
  return sum;
}

TEST(FuzzInput, EachPatchedImageOnDiskIsTheOneBuiltInMemory) {
  const Bytes image = sampleImage();
  const Bytes zeros(40, 0), ones(200, 0xAB);
  // The order matters: each case is written over the file the one before left, so the empty inputs
  // check that the whole image comes back after a patch or a cut.
  const struct {
    const char* what;
    Bytes input;
  } cases[] = {
      {"the valid image", {}},
      {"a patch of zeros over other bytes", patch(0, zeros)},
      {"the image again after it", {}},
      {"a patch across the end", patch(2990, ones)},
      {"an offset far past the end", patch(0xFFFFFFF0u, ones)},
      {"later patches over earlier ones", patch(50, ones) + patch(60, zeros)},
      {"a patch cut by the input's end", patch(500, {1, 2, 3}, 200)},
      {"an incomplete patch header", {1, 2, 3, 4}},
      {"a cut to a few bytes", cut(7)},
      {"a patch many times the file's length", cut(7) + patch(3, ones)},
      {"the whole image after a cut", {}},
      {"a cut to nothing", cut(0) + patch(0, ones)},
      {"padding past the image", cut(3000 + 4000) + patch(3500, ones)},
      {"a length taken modulo image + 4096", cut(3000 + 4096 + 5)},
      {"a cut into a zero run", cut(150) + patch(120, ones)},
      {"growing back from there", cut(2500)},
  };
  testkit::TempDir dir;
  fuzzing::InputFile file((dir.path() / "input").string(), image);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(file.write(c.input.data(), c.input.size()));
    EXPECT_EQ(readBack(file.path()), fuzzing::fileForInput(image, true, c.input.data(), c.input.size()));
  }
  // Random patch lists, each over whatever the one before left.
  std::mt19937 random(14);
  // The fixed seed makes a failing round repeatable.
  for (int round = 0; round < 300; ++round) {
    Bytes input(random() % 64);
    for (auto& b : input) b = static_cast<std::uint8_t>(random());
    // Lengths reach 7999, beyond image + 4096 = 7096.
    if (round % 3 == 0) input = cut(static_cast<std::uint32_t>(random() % 8000)) + input;
    ASSERT_TRUE(file.write(input.data(), input.size()));
    // Stops at the first mismatch, as later rounds would start from a wrong file.
    ASSERT_EQ(readBack(file.path()), fuzzing::fileForInput(image, true, input.data(), input.size())) << "round " << round;
  }
}

TEST(FuzzInput, AnUnpatchedInputIsTheFile) {
  testkit::TempDir dir;
  fuzzing::InputFile file((dir.path() / "input").string(), {});
  // Sizes go 500, 3, 0, 20, so bytes left from a longer input would show.
  const Bytes inputs[] = {Bytes(500, 7), {1, 2, 3}, {}, Bytes(20, 9)};
  for (const Bytes& input : inputs) {
    ASSERT_TRUE(file.write(input.data(), input.size()));
    EXPECT_EQ(readBack(file.path()), input);
  }
}

}  // namespace
