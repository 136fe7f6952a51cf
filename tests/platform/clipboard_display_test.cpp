// The clipboard as the display's other programs see it: a second X client asks for the CLIPBOARD
// selection the way an image viewer's or an editor's paste does (TARGETS, then image/png,
// image/bmp, UTF8_STRING or STRING, reading chunked answers) and checks what it gets against what
// the program copied; and an X client of its own thread copies text, which Ctrl+V in an edit
// field pastes. Needs DISPLAY (tools/test gives the display tests a private Xvfb); skips without.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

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

  std::string pasteText(const char* target) {
    Atom type;
    bool refused;
    int chunks;
    std::vector<uint8_t> bytes = paste(atom(target), type, refused, chunks);
    EXPECT_FALSE(refused) << target;
    EXPECT_EQ(type, atom(target));
    return std::string(bytes.begin(), bytes.end());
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

// Text ------------------------------------------------------------------------------------------------

// Another program that copies: an X client of its own, on a thread of its own, that owns the
// CLIPBOARD and answers requests as a desktop program does: TARGETS, and each target it offers,
// in chunks (INCR) when the answer is longer than `chunk`, each chunk `pause` after the requestor
// took the one before.
class OtherProgram {
 public:
  struct Offer {
    std::vector<std::pair<std::string, std::string>> targets;  // target name, bytes
    size_t chunk = 1 << 20;
    std::chrono::milliseconds pause{0};
  };

  // answering false: it owns the CLIPBOARD but never answers (a program that hangs).
  explicit OtherProgram(Offer offer, bool answering = true) : offer_(std::move(offer)) {
    x_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(x_, "CLIPBOARD", False);
    XSetSelectionOwner(x_, clipboard_, window_, CurrentTime);
    XSync(x_, False);
    if (answering) thread_ = std::thread([this] { run(); });
  }
  ~OtherProgram() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    XDestroyWindow(x_, window_);
    XCloseDisplay(x_);
  }
  bool owns() {
    return XGetSelectionOwner(x_, clipboard_) == window_;
  }
  // Chunks the requestors asked for by taking the one before (the INCR notice included).
  int chunksAsked() const { return asked_; }
  // Whether a chunked answer is over: its end was handed over, or the requestor's window went
  // (the requestor gave it up).
  bool handedOver() const { return ended_ > 0; }
  bool requestorGone() const { return gone_ > 0; }

 private:
  struct Sending {
    Window requestor;
    Atom property, type;
    const std::string* data;  // the offer's
    size_t offset;
    std::chrono::steady_clock::time_point due;  // when the next chunk goes in
    bool asked;                                 // the requestor took the chunk before
  };

  void run() {
    while (!stop_) {
      while (XPending(x_)) {
        XEvent e;
        XNextEvent(x_, &e);
        if (e.type == SelectionRequest) answer(e.xselectionrequest);
        if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) next(e.xproperty);
        if (e.type == DestroyNotify) gone(e.xdestroywindow.window);
      }
      sendDue();
      pollfd fd{ConnectionNumber(x_), POLLIN, 0};
      poll(&fd, 1, sending_.empty() || offer_.pause.count() == 0 ? 20 : 5);
    }
  }

  void answer(const XSelectionRequestEvent& r) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = 0;
    if (r.target == XInternAtom(x_, "TARGETS", False)) {
      std::vector<Atom> list{r.target};
      for (const auto& t : offer_.targets) list.push_back(XInternAtom(x_, t.first.c_str(), False));
      XChangeProperty(x_, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
      reply.xselection.property = r.property;
    }
    for (const auto& [name, data] : offer_.targets) {
      if (r.target != XInternAtom(x_, name.c_str(), False)) continue;
      if (data.size() <= offer_.chunk) {
        XChangeProperty(x_, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
      } else {
        XSelectInput(x_, r.requestor, PropertyChangeMask | StructureNotifyMask);
        long size = static_cast<long>(data.size());
        XChangeProperty(x_, r.requestor, r.property, XInternAtom(x_, "INCR", False), 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&size), 1);
        sending_.push_back(Sending{r.requestor, r.property, r.target, &data, 0, {}, false});
      }
      reply.xselection.property = r.property;
    }
    XSendEvent(x_, r.requestor, False, NoEventMask, &reply);
    XFlush(x_);
  }

  // The requestor took a chunk (or the INCR notice): the next one is due, and an empty one at the end.
  void next(const XPropertyEvent& e) {
    for (Sending& s : sending_) {
      if (s.requestor != e.window || s.property != e.atom) continue;
      s.asked = true;
      s.due = std::chrono::steady_clock::now() + offer_.pause;
      ++asked_;
      return;
    }
  }

  void sendDue() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = sending_.begin(); it != sending_.end();) {
      if (!it->asked || now < it->due) {
        ++it;
        continue;
      }
      size_t n = std::min(offer_.chunk, it->data->size() - it->offset);
      XChangeProperty(x_, it->requestor, it->property, it->type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(it->data->data() + it->offset), static_cast<int>(n));
      XFlush(x_);
      it->offset += n;
      it->asked = false;
      if (n == 0) {
        ++ended_;
        it = sending_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void gone(Window requestor) {
    for (auto it = sending_.begin(); it != sending_.end();) {
      if (it->requestor != requestor) {
        ++it;
        continue;
      }
      ++gone_;
      ++ended_;
      it = sending_.erase(it);
    }
  }

  Offer offer_;
  Display* x_ = nullptr;
  Window window_ = 0;
  Atom clipboard_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<Sending> sending_;
  std::atomic<int> asked_{0}, ended_{0}, gone_{0};
};

// A window of the program with two edit fields, a single-line and a multi-line one.
class DisplayTextClipboard : public DisplayClipboard {
 protected:
  void SetUp() override {
    DisplayClipboard::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    frame = CreateWindowExA(0, "STATIC", "clipboard", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 200, nullptr,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    line = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 300, 24, frame,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
    lines = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 10, 40, 300, 100, frame,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(lines, nullptr);
    SendMessageA(line, EM_LIMITTEXT, 0, 0);
    pump();
  }

  void TearDown() override {
    if (frame) DestroyWindow(frame);
    pump();
    DisplayClipboard::TearDown();
  }

  static void pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }

  // Ctrl+<key> as the edit field has it from the keyboard: the control character the key types.
  static void ctrl(HWND edit, char key) { SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(key - 'A' + 1), 0); }

  // The program's own copy of text, made in the single-line field.
  void copyInProgram(const char* text) {
    SetWindowTextA(line, text);
    SendMessageA(line, EM_SETSEL, 0, -1);
    ctrl(line, 'C');
    platform::presenterSync();
  }

  static std::string text(HWND edit) {
    std::string s(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
    s.resize(static_cast<size_t>(GetWindowTextA(edit, s.data(), static_cast<int>(s.size()))));
    return s;
  }

  HWND frame = nullptr, line = nullptr, lines = nullptr;
};

TEST_F(DisplayTextClipboard, TextCopiedInAnEditFieldIsReadByAnotherProgram) {
  // The code page's micro sign, e acute and euro sign: UTF-8 has them all, Latin-1 (STRING) no euro.
  copyInProgram("x 10.00\xB5H \xE9t\xE9 \x80 5");
  SendMessageA(line, EM_SETSEL, 2, 9);  // "10.00µH"
  ctrl(line, 'C');
  platform::presenterSync();
  ASSERT_NE(XGetSelectionOwner(x, clipboard), 0u);
  std::vector<Atom> offered = targets();
  for (const char* t : {"TARGETS", "UTF8_STRING", "STRING"})
    EXPECT_NE(std::find(offered.begin(), offered.end(), atom(t)), offered.end()) << t;
  EXPECT_EQ(pasteText("UTF8_STRING"), "10.00\xC2\xB5H");

  SendMessageA(line, EM_SETSEL, 0, -1);
  ctrl(line, 'C');
  platform::presenterSync();
  EXPECT_EQ(pasteText("UTF8_STRING"), "x 10.00\xC2\xB5H \xC3\xA9t\xC3\xA9 \xE2\x82\xAC 5");
  EXPECT_EQ(pasteText("STRING"), "x 10.00\xB5H \xE9t\xE9 ? 5");
  Atom type;
  bool refused;
  int chunks;
  paste(atom("image/png"), type, refused, chunks);
  EXPECT_TRUE(refused) << "no picture copied";

  // Cut from the multi-line field: its lines reach the other program ended as on this desktop.
  SetWindowTextA(lines, "first\r\nsecond");
  SendMessageA(lines, EM_SETSEL, 0, -1);
  SendMessageA(lines, WM_CUT, 0, 0);
  platform::presenterSync();
  EXPECT_EQ(text(lines), "");
  EXPECT_EQ(pasteText("UTF8_STRING"), "first\nsecond");
}

TEST_F(DisplayTextClipboard, CtrlVPastesWhatAnotherProgramCopied) {
  const std::string chunked = "XYZ3 " + std::string(2500, 'a') + "\xC3\xA9";  // ends in e acute
  struct Case {
    const char* name;
    OtherProgram::Offer offer;
    const char* into;  // "line" or "lines"
    std::string pasted;
  };
  const Case cases[] = {
      // Characters the code page lacks (an arrow, a CJK sign) are left out, as typing leaves them out.
      {"utf8", {{{"UTF8_STRING", "XYZ1 \xC2\xB5s \xC3\xA9\xE2\x86\x92\xE6\x84\x9B \xE2\x82\xAC"}, {"STRING", "wrong"}}}, "line",
       "XYZ1 \xB5s \xE9 \x80"},
      {"latin-1 only", {{{"STRING", "XYZ2 \xB5s \xE9"}}}, "line", "XYZ2 \xB5s \xE9"},
      {"chunked", {{{"UTF8_STRING", chunked}}, 500}, "line", "XYZ3 " + std::string(2500, 'a') + "\xE9"},
      {"lines", {{{"UTF8_STRING", "one\ntwo\r\nthree"}}}, "lines", "one\r\ntwo\r\nthree"},
      {"a picture, no text", {{{"image/png", "not pasted"}}}, "line", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    copyInProgram("10.00n");  // what the program copied before the other program did
    OtherProgram other(c.offer);
    ASSERT_TRUE(other.owns());
    HWND edit = std::string(c.into) == "line" ? line : lines;
    SetWindowTextA(edit, "");
    ctrl(edit, 'V');
    EXPECT_EQ(text(edit), c.pasted);
  }
}

TEST_F(DisplayTextClipboard, TheProgramsOwnLaterCopyIsPastedAndAnOwnerThatDoesNotAnswerGivesNothing) {
  {
    OtherProgram other(OtherProgram::Offer{{{"UTF8_STRING", "XYZ1"}}});
    copyInProgram("10.00n");
    EXPECT_FALSE(other.owns());
    SetWindowTextA(lines, "");
    SendMessageA(lines, WM_PASTE, 0, 0);
    EXPECT_EQ(text(lines), "10.00n");
    EXPECT_EQ(pasteText("UTF8_STRING"), "10.00n");
  }
  // A program that copied and hangs: the paste gives up in a bounded time, and pastes nothing
  // rather than the program's own earlier copy.
  OtherProgram hung(OtherProgram::Offer{{{"UTF8_STRING", "never"}}}, false);
  ASSERT_TRUE(hung.owns());
  SetWindowTextA(lines, "kept");
  SendMessageA(lines, EM_SETSEL, 4, 4);
  const auto start = std::chrono::steady_clock::now();
  ctrl(lines, 'V');
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(text(lines), "kept");
}

// How long a paste waits for another program in all, and what it takes in at most.
constexpr auto kPasteDeadline = std::chrono::seconds(2);
constexpr size_t kPasteLimit = size_t{16} << 20;

// Waits up to 10 s for what `done` tells.
template <typename Done>
bool within10s(Done done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// An owner that hands its text over in small pieces, slowly, for far longer than a paste waits:
// the paste gives up at its deadline, whatever the owner does, and pastes nothing, as for an owner
// that never answers; the owner is left (the window it hands the pieces to goes).
TEST_F(DisplayTextClipboard, APasteHandedOverInSlowPiecesEndsAtItsDeadline) {
  // 80 pieces of 10 bytes, one each quarter second: 20 s.
  OtherProgram slow(OtherProgram::Offer{{{"UTF8_STRING", std::string(800, 'z')}}, 10, std::chrono::milliseconds(250)});
  ASSERT_TRUE(slow.owns());
  SetWindowTextA(lines, "kept");
  SendMessageA(lines, EM_SETSEL, 4, 4);
  const auto start = std::chrono::steady_clock::now();
  ctrl(lines, 'V');
  const auto waited = std::chrono::steady_clock::now() - start;
  // The slack is for a busy machine only: the paste gives up at the deadline itself.
  const char* scale = std::getenv("ORVANTA_TEST_WAIT_SCALE");
  EXPECT_LT(waited, kPasteDeadline + std::chrono::seconds(scale ? std::max(1, std::atoi(scale)) : 1));
  EXPECT_EQ(text(lines), "kept");
  EXPECT_GT(slow.chunksAsked(), 1) << "pieces came before the deadline";
  EXPECT_TRUE(within10s([&] { return slow.handedOver(); }));
  EXPECT_TRUE(slow.requestorGone());
}

// A copy four times what a paste takes in, handed over in chunks: the paste stops taking them
// at its limit and pastes what came, cut at the field's limit; the rest stays with the owner.
TEST_F(DisplayTextClipboard, APasteStopsTakingChunksAtItsLimit) {
  constexpr size_t kChunk = size_t{256} << 10;
  std::string copy(4 * kPasteLimit, '\0');
  for (size_t i = 0; i < copy.size(); ++i) copy[i] = static_cast<char>('0' + i % 10);
  OtherProgram big(OtherProgram::Offer{{{"UTF8_STRING", copy}}, kChunk});
  ASSERT_TRUE(big.owns());
  SendMessageA(line, EM_LIMITTEXT, 32767, 0);
  SetWindowTextA(line, "");
  ctrl(line, 'V');
  EXPECT_EQ(text(line), copy.substr(0, 32767));
  ASSERT_TRUE(within10s([&] { return big.handedOver(); }));
  EXPECT_TRUE(big.requestorGone());
  // The INCR notice taken asks for the first chunk, each chunk taken for the next.
  EXPECT_LE(static_cast<size_t>(big.chunksAsked()), kPasteLimit / kChunk + 1);
}

}  // namespace
