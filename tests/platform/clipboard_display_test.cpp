// The clipboard's picture as the display's other programs see it: a second X client asks for
// the CLIPBOARD selection the way an image viewer's paste does (TARGETS, then image/png or
// image/bmp, reading chunked answers) and decodes what it gets against the bitmap put on the
// clipboard. Needs DISPLAY (tools/test gives the display tests a private Xvfb); skips without.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/png.h"
#include "testkit/testkit.h"
#include "platform/presenter.h"
#include "platform/shell_automation.h"
#include "platform/win32.h"

// Xlib last: its macros (None, Bool, Status) would clash with the declarations above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

const std::filesystem::path kPictureDirectory = testkit::pictureFolder();
const HWND kWindow = reinterpret_cast<HWND>(0x1000);

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
};

// A smooth picture compresses well; a noisy one does not, and its answers need chunks.
Picture pattern(int width, int height, bool noisy) {
  Picture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      p.pixels[static_cast<size_t>(y) * width + x] =
          noisy ? (seed >> 8) & 0xFFFFFF : static_cast<uint32_t>((x * 255 / width) << 16 | (y * 255 / height) << 8 | 0x40);
    }
  return p;
}

// The program's copy: a bitmap handed to the clipboard.
void copyToClipboard(const Picture& p) {
  HBITMAP bitmap = CreateBitmap(p.width, p.height, 1, 32, p.pixels.data());
  ASSERT_NE(bitmap, nullptr);
  ASSERT_TRUE(OpenClipboard(kWindow));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_NE(SetClipboardData(CF_BITMAP, bitmap), nullptr);
  ASSERT_TRUE(CloseClipboard());
}

// A BMP file decoded by hand: 24 bits, uncompressed, bottom row first, rows padded to 4 bytes.
Picture decodeBmp(const std::vector<uint8_t>& f) {
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(f[at] | f[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  Picture p;
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M' || u32(2) != f.size() || u16(28) != 24 || u32(30) != 0) return p;
  int width = static_cast<int>(u32(18)), height = static_cast<int>(u32(22));
  size_t offset = u32(10), stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  if (offset + stride * height > f.size()) return p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = f.data() + offset + static_cast<size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x)
      p.pixels[static_cast<size_t>(y) * width + x] = row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16;
  }
  return p;
}

class DisplayClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X11 display";
    platform::resetClipboard();
    ASSERT_TRUE(platform::startPresenter(nullptr));
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(x, window, PropertyChangeMask);
    clipboard = XInternAtom(x, "CLIPBOARD", False);
    into = XInternAtom(x, "ORVANTA_TEST_PASTE", False);
  }

  void TearDown() override {
    if (x) {
      XDestroyWindow(x, window);
      XCloseDisplay(x);
    }
    platform::stopPresenter();
    platform::resetClipboard();
  }

  Atom atom(const char* name) { return XInternAtom(x, name, False); }

  // Waits up to 10 s for an event of `type` on our window.
  bool waitFor(int type, XEvent& e) {
    for (int i = 0; i < 2000; ++i) {
      if (XCheckTypedWindowEvent(x, window, type, &e)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Reads (and deletes) our property; type gets its type.
  std::vector<uint8_t> takeProperty(Atom& type) {
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<uint8_t> out;
    if (XGetWindowProperty(x, window, into, 0, 0x7FFFFFFF, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success)
      return out;
    size_t unit = format == 32 ? sizeof(long) : format / 8;
    if (data) out.assign(data, data + count * unit);
    if (data) XFree(data);
    return out;
  }

  // A paste: asks the selection's owner for target and reads the answer, following chunked
  // answers to their end. refused: the owner answered with no property.
  std::vector<uint8_t> paste(Atom target, Atom& type, bool& refused, int& chunks) {
    XConvertSelection(x, clipboard, target, into, window, CurrentTime);
    XFlush(x);
    XEvent e;
    chunks = 0;
    refused = true;
    if (!waitFor(SelectionNotify, e)) return {};
    refused = e.xselection.property == 0;
    if (refused) return {};
    while (XCheckTypedWindowEvent(x, window, PropertyNotify, &e)) {}  // the answer's own notice
    std::vector<uint8_t> data = takeProperty(type);
    if (type != atom("INCR")) return data;
    data.clear();
    for (;;) {
      do {
        if (!waitFor(PropertyNotify, e)) return {};
      } while (e.xproperty.atom != into || e.xproperty.state != PropertyNewValue);
      std::vector<uint8_t> part = takeProperty(type);
      if (part.empty()) return data;
      ++chunks;
      data.insert(data.end(), part.begin(), part.end());
    }
  }

  std::vector<Atom> targets() {
    Atom type;
    bool refused;
    int chunks;
    std::vector<uint8_t> raw = paste(atom("TARGETS"), type, refused, chunks);
    std::vector<Atom> list(raw.size() / sizeof(long));
    for (size_t i = 0; i < list.size(); ++i) {
      long v;
      std::memcpy(&v, raw.data() + i * sizeof(long), sizeof v);
      list[i] = static_cast<Atom>(v);
    }
    return list;
  }

  Display* x = nullptr;
  Window window = 0;
  Atom clipboard = 0, into = 0;
};

TEST_F(DisplayClipboard, ACopiedPictureIsPastedAsPngAndBmpByAnotherProgram) {
  struct Case {
    const char* name;
    int width, height;
    bool noisy;
    bool chunked;  // too big for one request: handed over in chunks
  };
  for (const Case& c : {Case{"small", 97, 61, false, false}, Case{"large", 640, 480, true, true}}) {
    SCOPED_TRACE(c.name);
    Picture picture = pattern(c.width, c.height, c.noisy);
    copyToClipboard(picture);
    platform::presenterSync();
    ASSERT_NE(XGetSelectionOwner(x, clipboard), 0u);

    std::vector<Atom> offered = targets();
    for (const char* t : {"TARGETS", "image/png", "image/bmp"})
      EXPECT_NE(std::find(offered.begin(), offered.end(), atom(t)), offered.end()) << t;

    Atom type;
    bool refused;
    int chunks;
    std::vector<uint8_t> png = paste(atom("image/png"), type, refused, chunks);
    ASSERT_FALSE(refused);
    EXPECT_EQ(type, atom("image/png"));
    EXPECT_EQ(chunks > 1, c.chunked);
    std::string path = (kPictureDirectory / (std::string("clipboard_paste_") + c.name + ".png")).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
    Picture fromPng;
    ASSERT_TRUE(platform::readPng(path.c_str(), fromPng.width, fromPng.height, fromPng.pixels));
    EXPECT_EQ(fromPng.width, c.width);
    EXPECT_EQ(fromPng.height, c.height);
    EXPECT_TRUE(fromPng.pixels == picture.pixels);

    std::vector<uint8_t> bmp = paste(atom("image/bmp"), type, refused, chunks);
    ASSERT_FALSE(refused);
    EXPECT_EQ(type, atom("image/bmp"));
    EXPECT_EQ(chunks > 1, c.chunked);
    Picture fromBmp = decodeBmp(bmp);
    EXPECT_EQ(fromBmp.width, c.width);
    EXPECT_EQ(fromBmp.height, c.height);
    EXPECT_TRUE(fromBmp.pixels == picture.pixels);

    paste(atom("text/plain"), type, refused, chunks);
    EXPECT_TRUE(refused);
  }
}

TEST_F(DisplayClipboard, AnotherProgramsCopyTakesTheSelectionAndTheNextCopyTakesItBack) {
  Picture picture = pattern(40, 30, false);
  copyToClipboard(picture);
  platform::presenterSync();
  Window ours = XGetSelectionOwner(x, clipboard);
  ASSERT_NE(ours, 0u);

  XSetSelectionOwner(x, clipboard, window, CurrentTime);  // another program copies
  XSync(x, False);
  platform::presenterSync();
  EXPECT_EQ(XGetSelectionOwner(x, clipboard), window);

  copyToClipboard(picture);
  platform::presenterSync();
  EXPECT_EQ(XGetSelectionOwner(x, clipboard), ours);

  // Emptied by the program: nothing is offered any more.
  ASSERT_TRUE(OpenClipboard(kWindow));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(CloseClipboard());
  platform::presenterSync();
  EXPECT_EQ(XGetSelectionOwner(x, clipboard), 0u);
}

}  // namespace
