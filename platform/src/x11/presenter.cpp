// The X11 presenter. Two sides share the table of shown windows:
//  - the user-interface thread, when it is about to wait with everything painted (the window
//    core's idle hook), takes the picture: which top-level windows are visible, where, with
//    which title and owner, and the pixels that changed since the last picture (composed from
//    the surfaces' dirty rectangles into a back buffer per window);
//  - the presenter thread owns the X connection. It blocks in poll() on the connection and on a
//    wake-up descriptor together, makes the X windows follow the table, copies what changed into
//    each window's shared-memory image and puts it (at most once per display frame), answers
//    Expose from that image without asking the program, and turns X input into the platform's
//    injected input, window-manager requests into the platform's own messages. It also offers
//    the clipboard's picture or text to the display's other programs as the CLIPBOARD selection,
//    and reads another program's copy for a paste.
#include "platform/presenter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialog/dialog_internal.h"
#include "internal/clipboard_hook.h"
#include "internal/window_target.h"
#include "platform/code_page.h"
#include "platform/input.h"
#include "platform/metrics.h"
#include "platform/png.h"
#include "platform/resources.h"
#include "platform/shell_automation.h"
#include "platform/win32.h"
#include "window/core.h"
#include "x11/keys.h"

// Xlib's macros (None, Bool, Status, ...) come last, after every platform declaration.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>

namespace platform::detail {
namespace {

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr int64_t kFrameNs = 1000000000 / 120;  // the fastest the display is fed

bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT unite(const RECT& a, const RECT& b) {
  if (empty(a)) return b;
  if (empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

RECT clipTo(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return empty(r) ? RECT{} : r;
}

// One window's picture on its way to the display: the pixels of the part shown, as the
// user-interface thread composed them, and the rectangle of them the display has not had yet.
// The two keep one size: a new size starts a new picture, wholly unseen, and nothing of the old
// one (its pixels, what of it was unseen) is kept. What goes in or out is clipped to both sides,
// so no size change, however fast, reads or writes outside a picture or an image.
class Picture {
 public:
  int width() const { return width_; }
  int height() const { return height_; }

  // Starts a picture of width x height (black until composed), all of it unseen.
  void resize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    pixels_.assign(static_cast<size_t>(width_) * height_, 0);
    unseeAll();
  }

  // Takes the pixels of r (picture coordinates; rows of r's width, top first) from rows.
  void put(const RECT& r, const uint32_t* rows) {
    const RECT a = clipTo(r, bounds());
    if (empty(a)) return;
    const int stride = r.right - r.left;
    for (int y = a.top; y < a.bottom; ++y)
      memcpy(pixels_.data() + static_cast<size_t>(y) * width_ + a.left,
             rows + static_cast<size_t>(y - r.top) * stride + (a.left - r.left),
             static_cast<size_t>(a.right - a.left) * sizeof(uint32_t));
    unseen_ = unite(unseen_, a);
  }

  // The picture's own pixels (width x height, top row first), for composing all of it in place;
  // all of it is unseen from now on.
  uint32_t* whole() {
    unseeAll();
    return pixels_.data();
  }

  // The display has lost what it had (a new image): all of the picture is unseen again.
  void unseeAll() { unseen_ = empty(bounds()) ? RECT{} : bounds(); }

  // Copies what is unseen into an image (bytesPerLine a row; 32-bit pixels) and returns its
  // rectangle, now seen; empty when there was nothing. Only what lies in both is copied.
  RECT deliver(char* image, int bytesPerLine, int imageWidth, int imageHeight) {
    const RECT a = clipTo(unseen_, RECT{0, 0, std::min(width_, imageWidth), std::min(height_, imageHeight)});
    unseen_ = RECT{};
    if (empty(a)) return RECT{};
    for (int y = a.top; y < a.bottom; ++y)
      memcpy(image + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(a.left) * 4,
             pixels_.data() + static_cast<size_t>(y) * width_ + a.left, static_cast<size_t>(a.right - a.left) * 4);
    return a;
  }

 private:
  RECT bounds() const { return RECT{0, 0, width_, height_}; }

  int width_ = 0, height_ = 0;
  PixelVector pixels_;  // width_ x height_, top row first
  RECT unseen_{};                 // within the picture, or empty
};

// One top-level window as the display shows it.
struct Shown {
  // Wanted, written by the user-interface thread's picture.
  RECT window{};   // the platform window, screen coordinates
  RECT part{};     // the part of it shown, window coordinates
  std::string title;
  HWND owner = nullptr;
  const std::vector<IconImage>* icon = nullptr;
  bool managed = false;  // decorated by the window manager (has a caption)
  bool menu = false;     // an open menu: the pointer is grabbed while it shows
  bool resizable = false;
  bool disabled = false;
  bool minimized = false;
  bool maximized = false;
  bool present = true;  // false: gone or hidden; the X window goes
  DWORD style = 0;      // the window's style: the buttons and borders the window manager gives it
  bool dialog = false;  // a dialog or message box (typed so for the manager even without an owner)
  bool modal = false;   // run by a modal loop: the program waits for its answer
  DWORD thread = 0;     // the user-interface thread the window belongs to
  uint64_t layout = 0;
  Picture picture;  // the part's pixels as last composed, and what the display has not had yet

  // The display's side, kept by the presenter thread.
  ::Window xwin = 0;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool shmAttached = false;
  RECT xGeometry{};  // content rectangle last asked of the display, screen coordinates
  // Geometries asked for that the display may not show yet, oldest first: while one of them is
  // shown it is an echo, not a move. A request shown drops those before it, a move the manager
  // made of its own accord drops them all (it came after every one of them).
  std::deque<RECT> requested;
  ::Window xFrame = 0;     // the window manager's frame around it (its ancestor below the root)
  std::string xTitle;
  bool xTitled = false;
  const std::vector<IconImage>* xIcon = nullptr;
  ::Window xOwner = 0;
  bool xMapped = false;
  bool xViewable = false;  // the display has mapped it (under a window manager, after its request)
  bool xIconic = false;
  int64_t mappedNs = 0;    // when it was last asked to be mapped
  RECT frameExtents{};     // the window manager's decorations around it (left, top, right, bottom)
  bool extentsKnown = false;
  std::array<long, 5> xMotif{};  // the _MOTIF_WM_HINTS last set
  // A place the presenter gave the window instead of the platform's (its title bar brought within
  // reach, or where the window manager put it), until the platform window has moved there: from,
  // the places the platform window may still stand at (its own, and those the manager showed on
  // the way, which the platform is still being given); to, the new one.
  bool placing = false;
  std::vector<RECT> placedFrom;
  RECT placedTo{};
  // Places the display showed that were handed to the platform window, and how many of them it
  // has taken: until it has taken the last, its pictures show a place the display has left.
  uint64_t placesHanded = 0, placesTaken = 0;
};

// The clipboard's picture as the user-interface thread left it, 0x00RRGGBB, top row first.
struct ClipPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// A paste's reading of another program's copy: the user-interface thread asks (lock held) and
// waits for the answer; the presenter thread has the selection converted into a property of its
// paste window, taken in chunks when the owner hands it over so (INCR).
struct PasteReading {
  uint64_t asked = 0, started = 0, answered = 0;  // tickets: asked by the paste, taken up, answered
  Atom target = 0;                                // what the owner was asked for; 0: nothing
  bool chunked = false;                           // the owner hands it over in chunks
  std::string received;                           // the chunks so far
  int64_t deadlineNs = 0;                         // when the paste gives up, whatever has come
  DisplayClipboard found = DisplayClipboard::NoText;
  std::string utf8;                               // the text found
};

// A selection answer too big for one request, handed over in chunks (the INCR protocol): each
// time the requestor deletes the property the next chunk goes in, an empty one ends it.
struct Transfer {
  ::Window requestor = 0;
  Atom property = 0, type = 0;
  std::shared_ptr<const std::vector<uint8_t>> data;
  size_t offset = 0;
  int64_t lastNs = 0;
};

struct Presenter {
  Display* dpy = nullptr;
  int screen = 0;
  ::Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  bool useShm = false;
  int wakeFd = -1;
  std::thread thread;
  std::atomic<bool> stopping{false};

  std::mutex lock;  // guards everything below (never held while taking the window core's lock
                    // on the presenter thread)
  std::map<HWND, Shown> shown;
  std::vector<HWND> order;   // the shown windows in the platform's z-order, top first
  std::vector<::Window> xOrder;  // the stacking last asked of the display
  bool changed = false;
  bool held = false;  // a test holds the pictures back from the display
  HCURSOR cursor = nullptr;
  HCURSOR xCursor = reinterpret_cast<HCURSOR>(-1);
  HWND active = nullptr;
  HWND xActive = nullptr;
  ::Window grabbed = 0;  // the open menu's window while it holds the pointer
  int xkbEventBase = 0;
  std::deque<std::pair<HWND, int64_t>> focusAsked;  // windows the presenter gave the focus, and when
  int64_t withdrawnNs = 0;  // when a window of the program's last left the screen (gone or minimised)
  uint64_t syncAsked = 0, syncDone = 0;
  std::condition_variable syncCv;
  PresenterTimes times;
  int64_t lastPutNs = 0;
  int64_t composeNs = 0;
  int64_t pixels = 0;

  Atom wmProtocols = 0, wmDeleteWindow = 0, netWmName = 0, utf8String = 0, netWmState = 0, netWmStateHidden = 0,
       netWmStateMaxV = 0, netWmStateMaxH = 0, netWmStateModal = 0, netWmWindowType = 0, netWmTypeDialog = 0,
       netWmTypeNormal = 0, netActiveWindow = 0, netWmPid = 0, netSupported = 0, netWorkarea = 0, netWmIcon = 0,
       netFrameExtents = 0, netRequestFrameExtents = 0, motifWmHints = 0;
  RECT work{};  // the display's work area, where a new window's title bar is kept
  // Places given windows on the presenter thread, told to their threads once the lock is let go.
  std::vector<std::pair<HWND, RECT>> placed;
  std::map<int, Cursor> cursors;  // by IDC_ number

  // The clipboard. clip, clipText and clipSerial are written by the user-interface thread (lock
  // held); the rest belongs to the presenter thread, but for the paste's tickets.
  std::shared_ptr<const ClipPicture> clip;
  std::shared_ptr<const std::string> clipText;  // UTF-8, lines ended by LF
  uint64_t clipSerial = 0, xClipSerial = 0;
  ::Window selectionWindow = 0;
  Time selectionTime = CurrentTime;
  bool ownsSelection = false;
  std::shared_ptr<const ClipPicture> offered;
  std::shared_ptr<const std::string> offeredText;
  std::shared_ptr<const std::vector<uint8_t>> offeredPng, offeredBmp, offeredUtf8, offeredLatin1;
  std::vector<Transfer> transfers;
  size_t chunk = 0;  // the largest answer put in one request
  ::Window pasteWindow = 0;  // takes in another program's copy (never mapped)
  PasteReading paste;
  std::condition_variable pasteCv;
  Atom clipboard = 0, targets = 0, timestamp = 0, incr = 0, imagePng = 0, imageBmp = 0, atomPair = 0,
       multiple = 0, pasteProperty = 0;
};

std::atomic<Presenter*> sPresenter{nullptr};
std::atomic<int> sPicturesTaking{0};  // hooks at work on the presenter (pictures, the clipboard),
                                      // which stopPresenter waits out
std::mutex sStartLock;
bool sXError = false;

int onXError(Display*, XErrorEvent* e) {
  // Requests on windows the window manager or the program has just dropped fail harmlessly.
  sXError = true;
  (void)e;
  return 0;
}

int onXIoError(Display*) {
  // The display went away (the server ended or the connection broke): like any X client the
  // program ends, at once, since nothing it shows can be seen or answered any more.
  std::fprintf(stderr, "orvanta: the display closed\n");
  std::_Exit(1);
}

void wake(Presenter& p) {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(p.wakeFd, &one, sizeof one);
}

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The platform's own frame and caption around what a display window shows (left, top, right,
// bottom): none for an undecorated window. (A caption comes with a dialog frame at least.)
RECT ownMargins(DWORD style) {
  if ((style & WS_CAPTION) != WS_CAPTION) return RECT{0, 0, 0, 0};
  const int frame = GetSystemMetrics((style & WS_THICKFRAME) ? SM_CXFRAME : SM_CXDLGFRAME);
  return RECT{frame, frame + GetSystemMetrics(SM_CYCAPTION), frame, frame};
}

// Margins (left, top, right, bottom) at least as wide as `other` on every side.
void widenMargins(RECT& margins, const RECT& other) {
  margins.left = std::max(margins.left, other.left);
  margins.top = std::max(margins.top, other.top);
  margins.right = std::max(margins.right, other.right);
  margins.bottom = std::max(margins.bottom, other.bottom);
}

// The part of a top-level window a display window shows: all of it for an undecorated window,
// otherwise what lies inside the frame and below the caption (the window manager draws those).
RECT shownPart(const Window* w) {
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  const RECT m = ownMargins(w->style);
  RECT r{m.left, m.top, width - m.right, height - m.bottom};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// The part a managed window shows, given the window manager's decorations around it: where they
// are wider than the platform's own frame, the part shrinks by the difference, so that the
// manager's frame lies within the platform window's rectangle (its outer frame) and the picture
// stays where the platform has it. Narrower decorations leave the part as it is.
RECT withinDecorations(const RECT& window, RECT part, const RECT& extents) {
  int width = window.right - window.left, height = window.bottom - window.top;
  part.left += std::max<int>(0, extents.left - part.left);
  part.top += std::max<int>(0, extents.top - part.top);
  part.right -= std::max<int>(0, extents.right - (width - part.right));
  part.bottom -= std::max<int>(0, extents.bottom - (height - part.bottom));
  if (part.right < part.left) part.right = part.left;
  if (part.bottom < part.top) part.bottom = part.top;
  return part;
}

// The user-interface side -----------------------------------------------------------------------

struct TopInfo {
  HWND hwnd;
  RECT window;
  RECT part;
  std::string title;
  HWND owner;
  bool managed, resizable, disabled, minimized, maximized;
  HICON icon;  // its class's, or else its nearest owner's
  bool menu;
  DWORD style;
  bool dialog;
  bool modal;
};

void takePictureOf(Presenter* p);

void takePicture() {
  sPicturesTaking.fetch_add(1);
  if (Presenter* p = sPresenter.load()) takePictureOf(p);
  sPicturesTaking.fetch_sub(1);
}

void takePictureOf(Presenter* p) {
  int64_t start = steadyNs();
  std::vector<TopInfo> tops;
  std::vector<HWND> order;  // every shown window of every thread, top first
  HWND active;
  DWORD me = currentThreadId();
  bool ownsAny = false;
  {
    CoreLock hold(coreMutex());
    for (Window* t : topLevelWindows()) {
      if (t->messageOnly || t->destroying || !(t->style & WS_VISIBLE)) continue;
      order.push_back(t->handle);
      // Each thread takes the picture of its own windows, once they are all painted.
      if (t->thread != me) continue;
      ownsAny = true;
      TopInfo info{t->handle,
                   windowRectScreen(t),
                   shownPart(t),
                   t->text,
                   t->owner ? t->owner->handle : nullptr,
                   (t->style & WS_CAPTION) == WS_CAPTION,
                   (t->style & WS_THICKFRAME) != 0,
                   (t->style & WS_DISABLED) != 0,
                   (t->style & WS_MINIMIZE) != 0,
                   (t->style & WS_MAXIMIZE) != 0,
                   nullptr,
                   t->cls->name == "#32768",
                   t->style,
                   t->cls->name == kDialogClassName || t->owner != nullptr,
                   false};
      for (Window* o = t; o && !info.icon; o = o->owner) info.icon = o->cls->icon ? o->cls->icon : o->cls->iconSmall;
      if (empty(info.part) && !info.minimized) continue;
      tops.push_back(std::move(info));
    }
    active = gActive;
  }
  if (!ownsAny) {
    // A thread with no windows shown (a worker waiting for messages) has nothing to show, but
    // windows of its own that went away must still go from the display.
    std::lock_guard<std::mutex> hold(p->lock);
    bool gone = false;
    for (auto& [h, s] : p->shown)
      if (s.thread == me && s.present) {
        s.present = false;
        gone = true;
      }
    if (gone) {
      p->changed = true;
      wake(*p);
    }
    return;
  }
  // Dialogs the dialog manager runs modally (message boxes, file dialogs, DialogBox).
  for (TopInfo& t : tops)
    if (t.dialog) withDialogState(t.hwnd, [&](DialogState& d) { t.modal = d.modal; });
  // Every window shows the program's icon unless its class (or its owner's) has one of its own.
  std::vector<const std::vector<IconImage>*> icons;
  for (const TopInfo& t : tops) {
    const std::vector<IconImage>* images = iconImages(t.icon);
    icons.push_back(images ? images : programIconImages());
  }
  HCURSOR cursor = GetCursor();
  int64_t pixels = 0;
  std::lock_guard<std::mutex> hold(p->lock);
  bool changed = false;
  for (auto& [h, s] : p->shown)
    if (s.thread == me) s.present = false;
  std::vector<uint32_t> area;
  for (size_t i = 0; i < tops.size(); ++i) {
    TopInfo& t = tops[i];
    Shown& s = p->shown[t.hwnd];
    if (t.managed && s.extentsKnown) t.part = withinDecorations(t.window, t.part, s.frameExtents);
    if (s.placesTaken != s.placesHanded) {
      // Places the display showed are still on their way to the platform window (a restore
      // the manager made, say, sent before them, has put it elsewhere meanwhile): the display's
      // latest place stands, and none of those is asked of the display again.
      t.window = s.window;
      t.part = s.part;
    } else if (s.placing) {
      // Given a place of the presenter's own, which the platform window has not taken yet.
      // The part goes with it: a place on the way may have had another size.
      if (std::any_of(s.placedFrom.begin(), s.placedFrom.end(), [&](const RECT& r) { return sameRect(r, t.window); })) {
        t.window = s.placedTo;
        t.part = s.part;
      } else {
        s.placing = false;
      }
    }
    if (s.icon != icons[i]) changed = true;
    s.icon = icons[i];
    s.present = true;
    s.thread = me;
    if (t.minimized && s.layout) {
      // Minimised, the platform keeps it as a small caption somewhere; the display keeps the
      // window as it was, iconified.
      changed |= !s.minimized;
      s.minimized = true;
      continue;
    }
    int width = t.part.right - t.part.left, height = t.part.bottom - t.part.top;
    if (!sameRect(s.window, t.window) || !sameRect(s.part, t.part) || s.title != t.title || s.owner != t.owner ||
        s.disabled != t.disabled || s.minimized != t.minimized || s.maximized != t.maximized || s.managed != t.managed ||
        s.resizable != t.resizable || s.style != t.style || s.dialog != t.dialog || s.modal != t.modal)
      changed = true;
    s.style = t.style;
    s.dialog = t.dialog;
    s.modal = t.modal;
    s.window = t.window;
    s.part = t.part;
    s.title = t.title;
    s.owner = t.owner;
    s.managed = t.managed;
    s.menu = t.menu;
    s.resizable = t.resizable;
    s.disabled = t.disabled;
    s.minimized = t.minimized;
    s.maximized = t.maximized;
    RECT dirty;
    uint64_t layout = takeTopLevelChanges(t.hwnd, dirty);
    bool whole = layout != s.layout || width != s.picture.width() || height != s.picture.height();
    s.layout = layout;
    if (whole) {
      s.picture.resize(width, height);
      dirty = t.part;
    } else {
      dirty = clipTo(dirty, t.part);
    }
    if (empty(dirty)) continue;
    int dw = dirty.right - dirty.left, dh = dirty.bottom - dirty.top;
    if (dw == width && dh == height) {
      composeTopLevel(t.hwnd, dirty, s.picture.whole());  // all of it: straight into the picture
    } else {
      area.resize(static_cast<size_t>(dw) * dh);
      composeTopLevel(t.hwnd, dirty, area.data());
      RECT into = dirty;
      OffsetRect(&into, -t.part.left, -t.part.top);
      s.picture.put(into, area.data());
    }
    pixels += static_cast<int64_t>(dw) * dh;
    changed = true;
  }
  for (auto& [h, s] : p->shown)
    if (!s.present && s.xwin) changed = true;
  order.erase(std::remove_if(order.begin(), order.end(), [&](HWND h) { return !p->shown.count(h); }), order.end());
  if (order != p->order) changed = true;
  p->order = std::move(order);
  if (cursor != p->cursor || active != p->active) changed = true;
  p->cursor = cursor;
  p->active = active;
  if (pixels) {
    p->composeNs = steadyNs() - start;
    p->pixels = pixels;
  }
  if (changed) {
    p->changed = true;
    wake(*p);
  }
}

// The clipboard changed (the user-interface thread closed it): its picture or text, if any, is
// what the display's other programs are offered from now on.
void publishClipboard() {
  sPicturesTaking.fetch_add(1);
  if (Presenter* p = sPresenter.load()) {
    std::shared_ptr<ClipPicture> picture;
    if (HBITMAP bitmap = platform::clipboardBitmap()) {
      BITMAP bm{};
      if (GetObjectA(bitmap, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
        picture = std::make_shared<ClipPicture>();
        picture->width = bm.bmWidth;
        picture->height = bm.bmHeight;
        picture->pixels.resize(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = bm.bmWidth;
        info.bmiHeader.biHeight = -bm.bmHeight;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC dc = CreateCompatibleDC(nullptr);
        int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), picture->pixels.data(), &info, DIB_RGB_COLORS);
        DeleteDC(dc);
        if (rows != bm.bmHeight) picture.reset();
        else
          for (uint32_t& px : picture->pixels) px &= 0xFFFFFF;
      }
    }
    std::shared_ptr<const std::string> text;
    if (std::string utf8; clipboardTextForDisplay(utf8)) text = std::make_shared<const std::string>(std::move(utf8));
    std::lock_guard<std::mutex> hold(p->lock);
    p->clip = std::move(picture);
    p->clipText = std::move(text);
    ++p->clipSerial;
    p->changed = true;
    wake(*p);
  }
  sPicturesTaking.fetch_sub(1);
}

// The display side ---------------------------------------------------------------------------------

void internAtoms(Presenter& p) {
  auto atom = [&](const char* name) { return XInternAtom(p.dpy, name, False); };
  p.wmProtocols = atom("WM_PROTOCOLS");
  p.wmDeleteWindow = atom("WM_DELETE_WINDOW");
  p.netWmName = atom("_NET_WM_NAME");
  p.utf8String = atom("UTF8_STRING");
  p.netWmState = atom("_NET_WM_STATE");
  p.netWmStateHidden = atom("_NET_WM_STATE_HIDDEN");
  p.netWmStateMaxV = atom("_NET_WM_STATE_MAXIMIZED_VERT");
  p.netWmStateMaxH = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  p.netWmStateModal = atom("_NET_WM_STATE_MODAL");
  p.netWmWindowType = atom("_NET_WM_WINDOW_TYPE");
  p.netWmTypeDialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
  p.netWmTypeNormal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
  p.netActiveWindow = atom("_NET_ACTIVE_WINDOW");
  p.netWmPid = atom("_NET_WM_PID");
  p.netSupported = atom("_NET_SUPPORTED");
  p.netWorkarea = atom("_NET_WORKAREA");
  p.netWmIcon = atom("_NET_WM_ICON");
  p.netFrameExtents = atom("_NET_FRAME_EXTENTS");
  p.netRequestFrameExtents = atom("_NET_REQUEST_FRAME_EXTENTS");
  p.motifWmHints = atom("_MOTIF_WM_HINTS");
  p.clipboard = atom("CLIPBOARD");
  p.targets = atom("TARGETS");
  p.timestamp = atom("TIMESTAMP");
  p.incr = atom("INCR");
  p.imagePng = atom("image/png");
  p.imageBmp = atom("image/bmp");
  p.atomPair = atom("ATOM_PAIR");
  p.multiple = atom("MULTIPLE");
  p.pasteProperty = atom("ORVANTA_PASTE");
}

void freeImage(Presenter& p, Shown& s) {
  if (!s.image) return;
  if (s.shmAttached) {
    XShmDetach(p.dpy, &s.shm);
    XSync(p.dpy, False);
    shmdt(s.shm.shmaddr);
    s.shmAttached = false;
    s.image->data = nullptr;
  }
  XDestroyImage(s.image);  // frees the data of a plain image
  s.image = nullptr;
}

bool makeImage(Presenter& p, Shown& s, int width, int height) {
  freeImage(p, s);
  if (width <= 0 || height <= 0) return false;
  if (p.useShm) {
    s.image = XShmCreateImage(p.dpy, p.visual, p.depth, ZPixmap, nullptr, &s.shm, width, height);
    if (s.image) {
      s.shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(s.image->bytes_per_line) * height, IPC_CREAT | 0600);
      if (s.shm.shmid >= 0) {
        s.shm.shmaddr = s.image->data = static_cast<char*>(shmat(s.shm.shmid, nullptr, 0));
        s.shm.readOnly = False;
        sXError = false;
        bool ok = s.shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(p.dpy, &s.shm);
        XSync(p.dpy, False);
        shmctl(s.shm.shmid, IPC_RMID, nullptr);  // goes when both sides let go
        if (ok && !sXError) {
          s.shmAttached = true;
          return true;
        }
        if (s.shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(s.shm.shmaddr);
      }
      s.image->data = nullptr;
      XDestroyImage(s.image);
      s.image = nullptr;
    }
    p.useShm = false;  // a display elsewhere: plain images from now on
  }
  char* data = static_cast<char*>(calloc(static_cast<size_t>(width) * height, 4));
  s.image = XCreateImage(p.dpy, p.visual, p.depth, ZPixmap, 0, data, width, height, 32, width * 4);
  return s.image != nullptr;
}

void putArea(Presenter& p, Shown& s, const RECT& r) {
  RECT a = clipTo(r, RECT{0, 0, s.image ? s.image->width : 0, s.image ? s.image->height : 0});
  if (empty(a) || !s.xwin) return;
  if (s.shmAttached)
    XShmPutImage(p.dpy, s.xwin, p.gc, s.image, a.left, a.top, a.left, a.top, a.right - a.left, a.bottom - a.top, False);
  else
    XPutImage(p.dpy, s.xwin, p.gc, s.image, a.left, a.top, a.left, a.top, a.right - a.left, a.bottom - a.top);
}

// The place asked for is the content window's own (static gravity): the window manager puts its
// frame around it instead of moving it by the frame's size.
void setSizeHints(Presenter& p, Shown& s, const RECT& content) {
  XSizeHints hints{};
  hints.flags = USPosition | PPosition | USSize | PSize | PWinGravity;
  hints.win_gravity = StaticGravity;
  hints.x = content.left;
  hints.y = content.top;
  hints.width = content.right - content.left;
  hints.height = content.bottom - content.top;
  if (!s.resizable) {
    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = hints.max_width = hints.width;
    hints.min_height = hints.max_height = hints.height;
  } else {
    // Its border stops where the platform's own would: at the desktop's minimum tracking size,
    // less what lies around the part shown.
    hints.flags |= PMinSize;
    hints.min_width = std::max<int>(1, GetSystemMetrics(SM_CXMINTRACK) - (s.window.right - s.window.left - hints.width));
    hints.min_height = std::max<int>(1, GetSystemMetrics(SM_CYMINTRACK) - (s.window.bottom - s.window.top - hints.height));
  }
  XSetWMNormalHints(p.dpy, s.xwin, &hints);
}

// The buttons and borders the window manager gives a window, from its style (_MOTIF_WM_HINTS:
// flags, functions, decorations, input mode, status): no minimise or maximise button without
// WS_MINIMIZEBOX or WS_MAXIMIZEBOX, no resize border without WS_THICKFRAME. A modal window is
// never minimised alone: a manager takes a window's owners with it, and the program would be left
// with no window at all.
std::array<long, 5> motifHintsFor(const Shown& s) {
  constexpr long kFunctions = 1, kDecorations = 2;
  constexpr long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
  constexpr long kDecorBorder = 2, kDecorResizeHandle = 4, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32,
                 kDecorMaximize = 64;
  long functions = kFuncMove, decorations = kDecorBorder | kDecorTitle;
  if (s.style & WS_THICKFRAME) {
    functions |= kFuncResize;
    decorations |= kDecorResizeHandle;
  }
  if (s.style & WS_SYSMENU) {
    functions |= kFuncClose;
    decorations |= kDecorMenu;
  }
  if ((s.style & WS_MINIMIZEBOX) && !s.modal) {
    functions |= kFuncMinimize;
    decorations |= kDecorMinimize;
  }
  if (s.style & WS_MAXIMIZEBOX) {
    functions |= kFuncMaximize;
    decorations |= kDecorMaximize;
  }
  return {kFunctions | kDecorations, functions, decorations, 0, 0};
}

void setMotifHints(Presenter& p, Shown& s) {
  s.xMotif = motifHintsFor(s);
  XChangeProperty(p.dpy, s.xwin, p.motifWmHints, p.motifWmHints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(s.xMotif.data()), static_cast<int>(s.xMotif.size()));
}

// Where a new managed window is put so that a person can reach its title bar: a window whose top
// lies above the work area comes down to it, one below it comes up, and one whose title bar lies
// wholly beside the work area comes in until a piece of it shows, as window managers place new
// windows. Maximised windows are where the program put them.
RECT withTitleBarInReach(const Shown& s, const RECT& work) {
  RECT r = s.window;
  if (s.maximized || empty(work)) return r;
  const int width = r.right - r.left, caption = std::max<int>(1, s.part.top);
  const int reach = std::min(width, 100);
  int dx = 0, dy = 0;
  if (r.top < work.top)
    dy = work.top - r.top;
  else if (r.top + caption > work.bottom)
    dy = std::max<int>(work.top - r.top, work.bottom - caption - r.top);
  if (r.right < work.left + reach)
    dx = work.left + reach - r.right;
  else if (r.left > work.right - reach)
    dx = work.right - reach - r.left;
  OffsetRect(&r, dx, dy);
  return r;
}

void createWindow(Presenter& p, HWND hwnd, Shown& s, const RECT& content) {
  XSetWindowAttributes a{};
  a.override_redirect = s.managed ? False : True;
  a.background_pixmap = None;  // no clearing before Expose: the picture is put over what was there
  // The server keeps the pixels another window covers, so a picture of the window (a screen
  // grab, XGetImage) shows what the program painted there instead of undefined contents.
  a.backing_store = WhenMapped;
  a.bit_gravity = NorthWestGravity;
  a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                 KeyReleaseMask | KeymapStateMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
  int width = std::max<int>(1, content.right - content.left), height = std::max<int>(1, content.bottom - content.top);
  s.xwin = XCreateWindow(p.dpy, p.root, content.left, content.top, width, height, 0, p.depth, InputOutput, p.visual,
                         CWOverrideRedirect | CWBackPixmap | CWBackingStore | CWBitGravity | CWEventMask, &a);
  if (s.managed) {
    XSetWMProtocols(p.dpy, s.xwin, &p.wmDeleteWindow, 1);
    XClassHint cls{const_cast<char*>("orvanta"), const_cast<char*>("Orvanta")};
    XSetClassHint(p.dpy, s.xwin, &cls);
    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    wm.input = True;
    wm.initial_state = NormalState;
    XSetWMHints(p.dpy, s.xwin, &wm);
    long pid = getpid();
    XChangeProperty(p.dpy, s.xwin, p.netWmPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    Atom type = s.owner || s.dialog ? p.netWmTypeDialog : p.netWmTypeNormal;
    XChangeProperty(p.dpy, s.xwin, p.netWmWindowType, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    // A modal window says so before it is mapped, owner or not: the manager keeps it above the
    // windows it shares an owner with.
    if (s.modal)
      XChangeProperty(p.dpy, s.xwin, p.netWmState, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&p.netWmStateModal), 1);
    setMotifHints(p, s);
    setSizeHints(p, s, content);
    // The decorations it will get, told before it is mapped where the manager supports it.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = s.xwin;
    e.xclient.message_type = p.netRequestFrameExtents;
    e.xclient.format = 32;
    XSendEvent(p.dpy, p.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }
  s.xGeometry = content;
  s.requested.push_back(content);
  (void)hwnd;
}

void setTitle(Presenter& p, Shown& s) {
  std::string latin;  // WM_NAME is Latin-1: the few characters of 80-9F it lacks become '?'
  for (char c : s.title) latin += unicodeOfAnsi(static_cast<unsigned char>(c)) <= 0xFF ? c : '?';
  XChangeProperty(p.dpy, s.xwin, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(latin.data()), static_cast<int>(latin.size()));
  std::string utf8 = utf8FromAnsi(s.title);
  XChangeProperty(p.dpy, s.xwin, p.netWmName, p.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  s.xTitle = s.title;
  s.xTitled = true;
}

Cursor cursorFor(Presenter& p, HCURSOR h) {
  static const std::pair<int, unsigned> kShapes[] = {
      {32512, XC_left_ptr},           {32513, XC_xterm},           {32514, XC_watch},
      {32515, XC_crosshair},          {32516, XC_sb_up_arrow},     {32642, XC_bottom_right_corner},
      {32643, XC_bottom_left_corner}, {32644, XC_sb_h_double_arrow}, {32645, XC_sb_v_double_arrow},
      {32646, XC_fleur},              {32648, XC_X_cursor},        {32649, XC_hand2},
      {32650, XC_watch},
  };
  int id = 32512;
  for (auto& [n, shape] : kShapes)
    if (h && LoadCursorA(nullptr, MAKEINTRESOURCEA(n)) == h) id = n;
  auto it = p.cursors.find(id);
  if (it != p.cursors.end()) return it->second;
  unsigned shape = XC_left_ptr;
  for (auto& [n, s] : kShapes)
    if (n == id) shape = s;
  Cursor c = XCreateFontCursor(p.dpy, shape);
  p.cursors[id] = c;
  return c;
}

bool hasWindowManager(Presenter& p) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool found = XGetWindowProperty(p.dpy, p.root, p.netSupported, 0, 1, False, AnyPropertyType, &type, &format, &count,
                                  &after, &data) == Success &&
               count > 0;
  if (data) XFree(data);
  return found;
}

// The clipboard on the display ------------------------------------------------------------------------

// A time stamp from the server (selections are owned as of a server time, never CurrentTime):
// the time of a zero-length append to a property of our own window.
Time serverTime(Presenter& p) {
  XChangeProperty(p.dpy, p.selectionWindow, p.timestamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
  XEvent e;
  XWindowEvent(p.dpy, p.selectionWindow, PropertyChangeMask, &e);
  return e.xproperty.time;
}

// The picture as a Windows bitmap file: 24 bits per pixel, bottom row first, rows padded to 4 bytes.
std::vector<uint8_t> bmpFile(const ClipPicture& c) {
  size_t stride = (static_cast<size_t>(c.width) * 3 + 3) & ~static_cast<size_t>(3);
  size_t imageSize = stride * c.height, offset = 14 + 40;
  std::vector<uint8_t> out(offset + imageSize, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, static_cast<uint32_t>(offset));
  put32(14, 40);
  put32(18, static_cast<uint32_t>(c.width));
  put32(22, static_cast<uint32_t>(c.height));
  put16(26, 1);
  put16(28, 24);
  put32(34, static_cast<uint32_t>(imageSize));
  put32(38, 2835);  // 72 dpi
  put32(42, 2835);
  for (int y = 0; y < c.height; ++y) {
    uint8_t* row = out.data() + offset + static_cast<size_t>(c.height - 1 - y) * stride;
    const uint32_t* src = c.pixels.data() + static_cast<size_t>(y) * c.width;
    for (int x = 0; x < c.width; ++x) {
      row[x * 3] = static_cast<uint8_t>(src[x]);
      row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(src[x] >> 16);
    }
  }
  return out;
}

// Takes or gives up the CLIPBOARD selection as the program's clipboard has a picture or text or
// neither. Lock held.
void applyClipboard(Presenter& p) {
  if (p.clipSerial == p.xClipSerial) return;
  p.xClipSerial = p.clipSerial;
  p.offered = p.clip;
  p.offeredText = p.clipText;
  p.offeredPng.reset();
  p.offeredBmp.reset();
  p.offeredUtf8.reset();
  p.offeredLatin1.reset();
  if (p.offered || p.offeredText) {
    p.selectionTime = serverTime(p);
    XSetSelectionOwner(p.dpy, p.clipboard, p.selectionWindow, p.selectionTime);
    p.ownsSelection = XGetSelectionOwner(p.dpy, p.clipboard) == p.selectionWindow;
  } else if (p.ownsSelection) {
    XSetSelectionOwner(p.dpy, p.clipboard, 0, serverTime(p));
    p.ownsSelection = false;
  }
}

// The picture in the format a target names (encoded once per picture); nullptr for a target
// that is not a picture format, or with no picture.
std::shared_ptr<const std::vector<uint8_t>> pictureAs(Presenter& p, Atom target) {
  if (!p.offered) return nullptr;
  const ClipPicture& c = *p.offered;
  if (target == p.imagePng) {
    if (!p.offeredPng) {
      auto png = std::make_shared<std::vector<uint8_t>>();
      if (!platform::encodePng(c.width, c.height, c.pixels.data(), *png)) return nullptr;
      p.offeredPng = std::move(png);
    }
    return p.offeredPng;
  }
  if (target == p.imageBmp) {
    if (!p.offeredBmp) p.offeredBmp = std::make_shared<std::vector<uint8_t>>(bmpFile(c));
    return p.offeredBmp;
  }
  return nullptr;
}

// The text in the encoding a target names: UTF8_STRING, or STRING (Latin-1, whose 80-9F are
// control characters, so the code page's characters there become '?' as those it lacks).
// nullptr for a target that is not a text, or with no text.
std::shared_ptr<const std::vector<uint8_t>> textAs(Presenter& p, Atom target) {
  if (!p.offeredText) return nullptr;
  const std::string& utf8 = *p.offeredText;
  if (target == p.utf8String) {
    if (!p.offeredUtf8) p.offeredUtf8 = std::make_shared<std::vector<uint8_t>>(utf8.begin(), utf8.end());
    return p.offeredUtf8;
  }
  if (target == XA_STRING) {
    if (!p.offeredLatin1) {
      std::string latin1 = platform::ansiFromUtf8(utf8);
      for (char& c : latin1)
        if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0) c = '?';
      p.offeredLatin1 = std::make_shared<std::vector<uint8_t>>(latin1.begin(), latin1.end());
    }
    return p.offeredLatin1;
  }
  return nullptr;
}

// What is offered in the format a target names; nullptr for anything else.
std::shared_ptr<const std::vector<uint8_t>> offeredAs(Presenter& p, Atom target) {
  if (auto picture = pictureAs(p, target)) return picture;
  return textAs(p, target);
}

// Answers another program's request for the selection: the list of targets, the time it was
// taken, or the picture or text (in chunks when it is large). Anything else is refused.
void answerSelectionRequest(Presenter& p, const XSelectionRequestEvent& r) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = r.requestor;
  reply.xselection.selection = r.selection;
  reply.xselection.target = r.target;
  reply.xselection.time = r.time;
  reply.xselection.property = 0;
  // An obsolete client names no property: the answer goes into the one named like the target.
  Atom property = r.property ? r.property : r.target;
  std::lock_guard<std::mutex> hold(p.lock);
  bool ours = r.selection == p.clipboard && r.owner == p.selectionWindow && p.ownsSelection &&
              (p.offered || p.offeredText) && (r.time == CurrentTime || r.time >= p.selectionTime);
  if (ours) {
    if (r.target == p.targets) {
      std::vector<Atom> list = {p.targets, p.timestamp};
      if (p.offered) list.insert(list.end(), {p.imagePng, p.imageBmp});
      if (p.offeredText) list.insert(list.end(), {p.utf8String, XA_STRING});
      XChangeProperty(p.dpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
      reply.xselection.property = property;
    } else if (r.target == p.timestamp) {
      long t = static_cast<long>(p.selectionTime);
      XChangeProperty(p.dpy, r.requestor, property, XA_INTEGER, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&t), 1);
      reply.xselection.property = property;
    } else if (auto data = offeredAs(p, r.target)) {
      if (data->size() <= p.chunk) {
        XChangeProperty(p.dpy, r.requestor, property, r.target, 8, PropModeReplace, data->data(),
                        static_cast<int>(data->size()));
      } else {
        // Too big for one request: announce the size, then hand it over as the requestor reads.
        int64_t now = steadyNs();
        p.transfers.erase(std::remove_if(p.transfers.begin(), p.transfers.end(),
                                         [&](const Transfer& t) {
                                           return (t.requestor == r.requestor && t.property == property) ||
                                                  now - t.lastNs > 30 * 1000000000LL;  // a reader that went away
                                         }),
                          p.transfers.end());
        XSelectInput(p.dpy, r.requestor, PropertyChangeMask);
        long size = static_cast<long>(data->size());
        XChangeProperty(p.dpy, r.requestor, property, p.incr, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
        p.transfers.push_back(Transfer{r.requestor, property, r.target, data, 0, now});
      }
      reply.xselection.property = property;
    }
  }
  XSendEvent(p.dpy, r.requestor, False, NoEventMask, &reply);
}

// A requestor deleted the property of a chunked answer: the next chunk, or the empty end.
void continueTransfer(Presenter& p, const XPropertyEvent& e) {
  if (e.state != PropertyDelete) return;
  std::lock_guard<std::mutex> hold(p.lock);
  for (auto it = p.transfers.begin(); it != p.transfers.end(); ++it) {
    if (it->requestor != e.window || it->property != e.atom) continue;
    size_t n = std::min(p.chunk, it->data->size() - it->offset);
    XChangeProperty(p.dpy, it->requestor, it->property, it->type, 8, PropModeReplace, it->data->data() + it->offset,
                    static_cast<int>(n));
    it->offset += n;
    it->lastNs = steadyNs();
    if (n == 0) {
      XSelectInput(p.dpy, it->requestor, NoEventMask);
      p.transfers.erase(it);
    }
    return;
  }
}

// What a paste takes in from another program: far more than an edit field holds.
constexpr size_t kPasteLimit = size_t{16} << 20;
// How long a paste waits for another program in all, from the moment it is asked for: one that
// hangs, or hands its text over in pieces too slowly, gives nothing by then.
constexpr int64_t kPasteDeadlineNs = 2000000000;

// A new window to take in pastes (never mapped). Lock held.
void newPasteWindow(Presenter& p) {
  p.pasteWindow = XCreateSimpleWindow(p.dpy, p.root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(p.dpy, p.pasteWindow, PropertyChangeMask);
}

// Leaves the reading of a paste where it stands: its window goes, and with it what the owner
// still answers or hands over (the owner of a chunked answer finds the requestor gone and stops,
// as when any program that asked goes away); a new window takes in the next paste. Lock held.
void abandonPaste(Presenter& p) {
  XDestroyWindow(p.dpy, p.pasteWindow);
  newPasteWindow(p);
  XFlush(p.dpy);
}

// Answers the paste being read. Lock held.
void answerPaste(Presenter& p, DisplayClipboard found, std::string utf8 = {}) {
  p.paste.target = 0;
  p.paste.chunked = false;
  p.paste.received = std::string();
  p.paste.found = found;
  p.paste.utf8 = std::move(utf8);
  p.paste.answered = p.paste.started;
  p.pasteCv.notify_all();
}

// Asks the owner of the display's clipboard for its text as target. Lock held.
void askForText(Presenter& p, Atom target) {
  p.paste.target = target;
  p.paste.chunked = false;
  p.paste.received.clear();
  XDeleteProperty(p.dpy, p.pasteWindow, p.pasteProperty);
  XConvertSelection(p.dpy, p.clipboard, target, p.pasteProperty, p.pasteWindow, CurrentTime);
  XFlush(p.dpy);
}

// A paste asks what the display's clipboard holds. Lock held.
void startPaste(Presenter& p) {
  if (p.paste.target) abandonPaste(p);  // the paste before gave up while its owner was at work
  p.paste.started = p.paste.asked;
  applyClipboard(p);  // a copy the program has just made is the display's before anyone is asked
  const ::Window owner = XGetSelectionOwner(p.dpy, p.clipboard);
  if (owner == p.selectionWindow)
    answerPaste(p, DisplayClipboard::Ours);
  else if (owner == 0)
    answerPaste(p, DisplayClipboard::NoText);
  else
    askForText(p, p.utf8String);
}

// Takes (and deletes) what the owner put in the paste window's property, as 8-bit units.
std::string takePasteProperty(Presenter& p, Atom& type) {
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string bytes;
  type = 0;
  if (XGetWindowProperty(p.dpy, p.pasteWindow, p.pasteProperty, 0, 0x7FFFFFFF, True, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 8)
    bytes.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return bytes;
}

// The text received, as UTF-8: a STRING is Latin-1, whose 80-9F are control characters no text
// holds (left out, as the code page would read them otherwise).
void finishPaste(Presenter& p, std::string received) {
  if (p.paste.target == XA_STRING) {
    received.erase(std::remove_if(received.begin(), received.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0; }),
                   received.end());
    received = platform::utf8FromAnsi(received);
  }
  answerPaste(p, DisplayClipboard::Text, std::move(received));
}

// The owner's answer to the paste's request: the text, the start of a chunked answer, or a
// refusal (then STRING is asked for after UTF8_STRING).
void readPasted(Presenter& p, const XSelectionEvent& e) {
  std::lock_guard<std::mutex> hold(p.lock);
  if (!p.paste.target || p.paste.chunked || e.selection != p.clipboard || e.target != p.paste.target) return;
  if (e.property == 0) {
    if (p.paste.target == p.utf8String)
      askForText(p, XA_STRING);
    else
      answerPaste(p, DisplayClipboard::NoText);
    return;
  }
  Atom type;
  std::string bytes = takePasteProperty(p, type);
  if (type == p.incr) {
    p.paste.chunked = true;  // deleting the property asked for the first chunk
    return;
  }
  finishPaste(p, std::move(bytes));
}

// A paste still being read at its deadline gives nothing, as one whose owner never answered.
// Returns the milliseconds until the deadline of a paste being read (-1: none). Lock held.
int checkPasteDeadline(Presenter& p) {
  if (!p.paste.target) return -1;
  const int64_t left = p.paste.deadlineNs - steadyNs();
  if (left > 0) return static_cast<int>(left / 1000000 + 1);
  abandonPaste(p);
  answerPaste(p, DisplayClipboard::Unanswered);
  return -1;
}

// The next chunk of a chunked answer; an empty one ends it, and so does the paste's limit (the
// rest is left with the owner). An owner quick enough to keep the presenter busy still meets the
// deadline here.
void continuePaste(Presenter& p, const XPropertyEvent& e) {
  if (e.state != PropertyNewValue || e.atom != p.pasteProperty) return;
  std::lock_guard<std::mutex> hold(p.lock);
  if (!p.paste.target || !p.paste.chunked || checkPasteDeadline(p) < 0) return;
  Atom type;
  std::string bytes = takePasteProperty(p, type);
  if (bytes.empty()) {
    finishPaste(p, std::move(p.paste.received));
    return;
  }
  p.paste.received.append(bytes, 0, kPasteLimit - std::min(kPasteLimit, p.paste.received.size()));
  if (p.paste.received.size() >= kPasteLimit) {
    abandonPaste(p);
    finishPaste(p, std::move(p.paste.received));
  }
}

// The reader a paste calls on the user-interface thread (see clipboard_hook.h): asks the
// presenter thread and waits for its answer, until the paste's deadline at most.
DisplayClipboard readDisplayClipboard(std::string& utf8) {
  sPicturesTaking.fetch_add(1);
  DisplayClipboard found = DisplayClipboard::Ours;
  if (Presenter* p = sPresenter.load()) {
    std::unique_lock<std::mutex> hold(p->lock);
    const uint64_t ticket = ++p->paste.asked;
    p->paste.deadlineNs = steadyNs() + kPasteDeadlineNs;
    const std::chrono::steady_clock::time_point deadline{std::chrono::nanoseconds(p->paste.deadlineNs)};
    wake(*p);
    found = DisplayClipboard::Unanswered;
    if (p->pasteCv.wait_until(hold, deadline, [&] { return p->paste.answered >= ticket; })) {
      found = p->paste.found;
      utf8 = p->paste.utf8;
    }
  }
  sPicturesTaking.fetch_sub(1);
  return found;
}

// The platform's virtual keys a key of the display's keyboard stands for, as the presenter
// hands its presses on: AltGr is Ctrl and Alt together, as the program's keyboard layouts know
// it. Returns how many there are (0 to 2).
int virtualKeysOf(Display* dpy, unsigned keycode, bool numLock, std::array<UINT, 2>& vks) {
  XKeyEvent key{};
  key.display = dpy;
  key.keycode = keycode;
  const KeySym unshifted = XLookupKeysym(&key, 0), shifted = XLookupKeysym(&key, 1);
  if (unshifted == XK_ISO_Level3_Shift || unshifted == XK_Mode_switch) {
    vks = {VK_CONTROL, VK_MENU};
    return 2;
  }
  UINT vk = virtualKeyFor(unshifted, shifted, numLock);
  if (!vk) vk = virtualKeyByPlace(keycode);
  vks[0] = vk;
  return vk ? 1 : 0;
}

// The program's keys held down follow the keyboard's (a bit for each key code) when its windows
// get the keyboard back: while another program or the window manager had it, keys were let go
// (the release of Alt after Alt+F4 goes to the manager) or pressed without the program hearing.
void followKeymap(Presenter& p, const char (&keys)[32]) {
  XkbStateRec state{};
  const bool numLock = XkbGetState(p.dpy, XkbUseCoreKbd, &state) == Success && (state.mods & Mod2Mask);
  std::array<bool, 256> held{};
  for (unsigned code = 8; code < 256; ++code) {
    if (!(static_cast<unsigned char>(keys[code / 8]) & (1u << (code % 8)))) continue;
    std::array<UINT, 2> vks{};
    const int n = virtualKeysOf(p.dpy, code, numLock, vks);
    for (int i = 0; i < n; ++i) held[vks[i] & 0xFF] = true;
  }
  platform::followKeyboard(held);
}

// Makes the display follow the table. Lock held. Returns true when pictures were put.
bool apply(Presenter& p) {
  bool put = false;
  bool mappedNow = false;
  // Windows that went.
  for (auto it = p.shown.begin(); it != p.shown.end();) {
    Shown& s = it->second;
    if (s.present) {
      ++it;
      continue;
    }
    freeImage(p, s);
    if (s.xwin) XDestroyWindow(p.dpy, s.xwin);
    if (s.xMapped && !s.xIconic) p.withdrawnNs = steadyNs();
    it = p.shown.erase(it);
  }
  // New windows first, so owners exist when transient-for is set.
  for (auto& [h, s] : p.shown) {
    if (s.xwin) continue;
    if (s.managed && !s.minimized) {
      RECT placed = withTitleBarInReach(s, p.work);
      if (!sameRect(placed, s.window)) {
        s.placing = true;
        s.placedFrom.assign(1, s.window);
        s.placedTo = placed;
        s.window = placed;
        p.placed.emplace_back(h, placed);
      }
    }
    RECT content = s.part;
    OffsetRect(&content, s.window.left, s.window.top);
    createWindow(p, h, s, content);
  }
  Cursor cursor = cursorFor(p, p.cursor);
  bool cursorChanged = p.cursor != p.xCursor;
  for (auto& [h, s] : p.shown) {
    RECT content = s.part;
    OffsetRect(&content, s.window.left, s.window.top);
    if (!s.minimized && !sameRect(content, s.xGeometry)) {
      XMoveResizeWindow(p.dpy, s.xwin, content.left, content.top, std::max<int>(1, content.right - content.left),
                        std::max<int>(1, content.bottom - content.top));
      if (s.managed) setSizeHints(p, s, content);
      s.xGeometry = content;
      s.requested.push_back(content);
      if (s.requested.size() > 8) s.requested.pop_front();
    }
    if (s.managed && (!s.xTitled || s.title != s.xTitle)) setTitle(p, s);
    if (s.managed && motifHintsFor(s) != s.xMotif) setMotifHints(p, s);
    ::Window owner = 0;
    if (s.owner) {
      auto o = p.shown.find(s.owner);
      if (o != p.shown.end()) owner = o->second.xwin;
    }
    if (s.managed && owner != s.xOwner) {
      // (Whether it is modal was said when it was made: a window shown while its owner waits
      // for a modal one, as the Playlist Editor brought back with the frame, is not.)
      XSetTransientForHint(p.dpy, s.xwin, owner);
      s.xOwner = owner;
    }
    if (s.managed && s.icon != s.xIcon) {
      // Each picture as its width, its height and its pixels, one CARDINAL (a long) apiece.
      std::vector<long> cards;
      for (const IconImage& image : s.icon ? *s.icon : std::vector<IconImage>{}) {
        cards.push_back(image.width);
        cards.push_back(image.height);
        for (uint32_t px : image.argb) cards.push_back(static_cast<long>(px));
      }
      if (cards.empty())
        XDeleteProperty(p.dpy, s.xwin, p.netWmIcon);
      else
        XChangeProperty(p.dpy, s.xwin, p.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(cards.data()), static_cast<int>(cards.size()));
      s.xIcon = s.icon;
    }
    if (cursorChanged || !s.xMapped) XDefineCursor(p.dpy, s.xwin, cursor);
    const int width = s.picture.width(), height = s.picture.height();
    if (!s.image || s.image->width != width || s.image->height != height) {
      makeImage(p, s, width, height);
      s.picture.unseeAll();
    }
    if (s.image) {
      const RECT d = s.picture.deliver(s.image->data, s.image->bytes_per_line, s.image->width, s.image->height);
      if (!empty(d)) {
        if (s.xMapped) putArea(p, s, d);
        put = true;
      }
    }
    if (s.minimized) {
      if (s.xMapped && !s.xIconic) {
        XIconifyWindow(p.dpy, s.xwin, p.screen);
        p.withdrawnNs = steadyNs();
      }
      s.xIconic = true;
    } else if (!s.xMapped || s.xIconic) {
      if (s.managed)
        XMapWindow(p.dpy, s.xwin);
      else
        XMapRaised(p.dpy, s.xwin);
      s.xMapped = true;
      s.xIconic = false;
      s.mappedNs = steadyNs();
      mappedNow = true;
      putArea(p, s, RECT{0, 0, s.picture.width(), s.picture.height()});
      put = true;
    }
  }
  p.xCursor = p.cursor;
  applyClipboard(p);
  // While a menu is open the pointer belongs to it, so that a click in another program's window
  // reaches us and closes the menu, as it would on the program's own windows. Our own windows
  // still get their events (owner events).
  ::Window menu = 0;
  for (HWND h : p.order) {
    auto it = p.shown.find(h);
    if (it != p.shown.end() && it->second.menu && it->second.xMapped && !menu) menu = it->second.xwin;
  }
  if (menu != p.grabbed) {
    if (menu)
      XGrabPointer(p.dpy, menu, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                   GrabModeAsync, 0, 0, CurrentTime);
    else
      XUngrabPointer(p.dpy, CurrentTime);
    p.grabbed = menu;
  }
  // The platform's active window is the one the display raises and gives the keyboard to.
  bool restack = mappedNow || p.active != p.xActive;
  bool manager = p.active != p.xActive && hasWindowManager(p);
  auto activeShown = p.shown.find(p.active);
  // Under a window manager a window just asked to be mapped is not yet there to be activated:
  // the request waits for its MapNotify, or the manager would ignore it.
  bool waitForMap = manager && activeShown != p.shown.end() && !activeShown->second.xViewable &&
                    !activeShown->second.xIconic;
  if (p.active != p.xActive && !waitForMap) {
    auto it = activeShown;
    if (it != p.shown.end() && it->second.xMapped && !it->second.xIconic) {
      Shown& s = it->second;
      p.focusAsked.emplace_back(p.active, steadyNs());
      if (p.focusAsked.size() > 4) p.focusAsked.pop_front();
      if (manager) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = s.xwin;
        e.xclient.message_type = p.netActiveWindow;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // from a program acting for the user
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(p.dpy, p.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
      } else {
        XSetInputFocus(p.dpy, s.xwin, RevertToPointerRoot, CurrentTime);
      }
    }
    p.xActive = p.active;
  }
  // The display stacks the windows as the platform does: owned windows over their owners,
  // pop-ups (menus, drop-down lists) over everything.
  std::vector<::Window> stack;
  for (HWND h : p.order) {
    auto it = p.shown.find(h);
    if (it != p.shown.end() && it->second.xMapped && !it->second.xIconic) stack.push_back(it->second.xwin);
  }
  if (restack || stack != p.xOrder) {
    if (!stack.empty()) {
      XRaiseWindow(p.dpy, stack.front());
      XRestackWindows(p.dpy, stack.data(), static_cast<int>(stack.size()));
    }
    p.xOrder = stack;
  }
  return put;
}

// The display's keyboard layout as the platform's: for each key (by scan code, the key code less
// 8) the characters of its four levels. Keys that type nothing, and the keypad, are left to the
// platform's own translation.
void publishKeyboardLayout(Presenter& p) {
  int first = 0, last = 0;
  XDisplayKeycodes(p.dpy, &first, &last);
  int per = 0;
  KeySym* syms = XGetKeyboardMapping(p.dpy, static_cast<KeyCode>(first), last - first + 1, &per);
  if (!syms) return;
  auto layout = std::make_shared<KeyboardLayout>();
  for (int kc = std::max(first, 9); kc <= std::min(last, 255 + 8); ++kc) {
    const KeySym* k = syms + static_cast<size_t>(kc - first) * per;
    // The core map of a key: group 1's first two levels, group 2's, then group 1's third and
    // fourth (AltGr). A missing shifted symbol is the capital of the plain one.
    auto level = [&](int index) -> KeySym { return index < per ? k[index] : NoSymbol; };
    KeySym plain = level(0), shifted = level(1), third = level(4), fourth = level(5);
    if (plain == NoSymbol || IsKeypadKey(plain)) continue;
    KeySym lower, upper;
    if (shifted == NoSymbol) XConvertCase(plain, &lower, &shifted);
    if (fourth == NoSymbol && third != NoSymbol) XConvertCase(third, &lower, &upper), fourth = upper;
    std::array<int, 4> chars{ansiCharOf(plain), ansiCharOf(shifted), third ? ansiCharOf(third) : -1,
                             fourth ? ansiCharOf(fourth) : -1};
    if (chars[0] < 0 && chars[1] < 0 && chars[2] < 0 && chars[3] < 0) continue;
    layout->chars[static_cast<UINT>(kc - 8)] = chars;
  }
  XFree(syms);
  setKeyboardLayout(std::move(layout));
}

HWND windowOf(Presenter& p, ::Window xwin, POINT* origin) {
  for (auto& [h, s] : p.shown)
    if (s.xwin == xwin || (s.xFrame && s.xFrame == xwin)) {
      if (origin) *origin = POINT{s.window.left + s.part.left, s.window.top + s.part.top};
      return h;
    }
  return nullptr;
}

WPARAM mouseKeys(unsigned state) {
  WPARAM k = 0;
  if (state & Button1Mask) k |= MK_LBUTTON;
  if (state & Button2Mask) k |= MK_MBUTTON;
  if (state & Button3Mask) k |= MK_RBUTTON;
  if (state & ShiftMask) k |= MK_SHIFT;
  if (state & ControlMask) k |= MK_CONTROL;
  return k;
}

void readState(Presenter& p, HWND hwnd, ::Window xwin) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(p.dpy, xwin, p.netWmState, 0, 32, False, XA_ATOM, &type, &format, &count, &after, &data) !=
      Success)
    return;
  bool hidden = false, maxV = false, maxH = false;
  for (unsigned long i = 0; data && i < count; ++i) {
    Atom a = reinterpret_cast<Atom*>(data)[i];
    hidden |= a == p.netWmStateHidden;
    maxV |= a == p.netWmStateMaxV;
    maxH |= a == p.netWmStateMaxH;
  }
  if (data) XFree(data);
  bool minimized, maximized, withOwner = false, restore = false;
  ::Window modal = 0;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    auto it = p.shown.find(hwnd);
    if (it == p.shown.end()) return;
    minimized = it->second.minimized;
    maximized = it->second.maximized;
    it->second.xIconic = hidden;
    // A window that waits for a modal one (disabled) is not minimised, as its own buttons would
    // not minimise it: a manager takes every owner of the modal window along when that one is
    // minimised, and the program would be left with no window. The manager is asked to bring
    // them back, the modal window active.
    auto active = p.shown.find(p.active);
    if (hidden && !minimized && it->second.disabled && active != p.shown.end() && active->second.modal)
      modal = active->second.xwin;
    // A window with no owner and no minimise button of its own (a box or dialog shown before
    // the frame, as the first start's box) is not minimised either: the manager offers the button
    // whatever the hints say, and the program would be left with no window on the screen. It is
    // brought back at once.
    if (hidden && !minimized && !it->second.owner && !(it->second.style & WS_MINIMIZEBOX)) restore = true;
    // A window the manager iconifies together with an owner (it takes them all, the owners
    // first) goes with that owner on the platform's side too: the owner's minimise hides it.
    for (auto o = p.shown.find(it->second.owner); o != p.shown.end() && !withOwner; o = p.shown.find(o->second.owner))
      withOwner = o->second.xIconic || o->second.minimized;
  }
  if (modal || restore) {
    // Itself first (a modal window with no owner is not taken along), then the modal window.
    for (::Window w : {xwin, modal}) {
      if (!w) continue;
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = p.netActiveWindow;
      e.xclient.format = 32;
      e.xclient.data.l[0] = 2;  // from a program acting for the user
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(p.dpy, p.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    return;
  }
  if (withOwner) return;
  WPARAM command = 0;
  if (hidden && !minimized)
    command = SC_MINIMIZE;
  else if (!hidden && maxV && maxH && !maximized)
    command = SC_MAXIMIZE;
  else if (!hidden && (minimized || (maximized && !maxV && !maxH)))
    command = SC_RESTORE;
  // Handed over in the order of the places followed (as those are): a restore or maximise the
  // manager made comes before the place it put the window at, never after it.
  if (command) postToOwnerThread(hwnd, [hwnd, command] { SendMessageA(hwnd, WM_SYSCOMMAND, command, 0); });
}

// The window manager's decorations around a window (_NET_FRAME_EXTENTS: left, right, top,
// bottom). The window's next picture shows the part they leave, so its thread takes one.
void readFrameExtents(Presenter& p, HWND hwnd, ::Window xwin) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  RECT extents{};
  bool known = XGetWindowProperty(p.dpy, xwin, p.netFrameExtents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                                  &after, &data) == Success &&
               data && format == 32 && count == 4;
  if (known) {
    const long* v = reinterpret_cast<const long*>(data);
    extents = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[2]), static_cast<LONG>(v[1]), static_cast<LONG>(v[3])};
  }
  if (data) XFree(data);
  {
    std::lock_guard<std::mutex> hold(p.lock);
    auto it = p.shown.find(hwnd);
    if (it == p.shown.end()) return;
    Shown& s = it->second;
    // Decorations a manager takes off (the borders of a window it maximises) are kept: it puts
    // them back as it restores the window, and the frame and the part shown keep one size in
    // every state, so that a restore gives back the size the window had.
    if (known && s.extentsKnown) widenMargins(extents, s.frameExtents);
    if (s.extentsKnown == known && sameRect(s.frameExtents, extents)) return;
    s.frameExtents = extents;
    s.extentsKnown = known;
  }
  PostMessageA(hwnd, WM_NULL, 0, 0);  // its thread wakes, and takes the picture before it waits again
}

// A managed window moved or sized by the window manager: the platform window follows, keeping its
// frame. Its place is asked of the server, since a real notice is relative to the manager's
// frame and a manager's synthetic one may be too (openbox's first, on reparenting). The frame
// around it is the platform's own, widened where the manager's decorations are wider, whatever
// part the last picture showed (one taken while the manager had other decorations on it would
// give the window back a frame of another size). Until the
// window is mapped the manager is still placing it, so only the place it is mapped at, and later
// changes, count. A frame in transit (a manager's animation of a window it restores, its frame
// moved before the window inside is) shows a place that is none; the frame's own notices (it is
// watched) bring the place it comes to rest at, which is followed in turn.
void followDisplayGeometry(Presenter& p, HWND hwnd) {
  RECT target{};
  {
    std::lock_guard<std::mutex> hold(p.lock);
    auto it = p.shown.find(hwnd);
    if (it == p.shown.end()) return;
    Shown& s = it->second;
    if (!s.managed || !s.xwin || !s.xViewable) return;
    ::Window root, child;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(p.dpy, s.xwin, &root, &x, &y, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(p.dpy, s.xwin, p.root, 0, 0, &x, &y, &child))
      return;
    RECT now{x, y, x + static_cast<LONG>(width), y + static_cast<LONG>(height)};
    RECT wanted = s.part;
    OffsetRect(&wanted, s.window.left, s.window.top);
    auto shown = std::find_if(s.requested.begin(), s.requested.end(), [&](const RECT& r) { return sameRect(r, now); });
    if (shown != s.requested.end()) s.requested.erase(s.requested.begin(), shown);
    if (sameRect(now, wanted) || shown != s.requested.end()) return;
    s.requested.clear();
    s.xGeometry = now;
    RECT margins = ownMargins(s.style);
    if (s.extentsKnown) widenMargins(margins, s.frameExtents);
    target = RECT{now.left - margins.left, now.top - margins.top, now.right + margins.right, now.bottom + margins.bottom};
    // The part keeps its margins within the window, so that the next notice is measured against
    // a part and a window that belong together.
    s.part = RECT{margins.left, margins.top, margins.left + (now.right - now.left), margins.top + (now.bottom - now.top)};
    // Input from here on is placed by the new place at once: the platform window takes it
    // before any later input, while the next picture would bring it only after that input. A
    // picture taken before the platform window has moved still shows the old place, which is
    // not asked of the display again; nor is a place the manager showed on the way (its frame
    // moved before it sized the window, say), which the platform may take before this one.
    if (!s.placing) s.placedFrom.clear();
    s.placedFrom.push_back(s.window);
    if (s.placedFrom.size() > 16) s.placedFrom.erase(s.placedFrom.begin());
    s.placing = true;
    s.placedTo = target;
    s.window = target;
    ++s.placesHanded;
  }
  postToOwnerThread(hwnd, [hwnd, target] {
    bool minimized = false;
    {
      // Minimised on the platform's side still (its restore is on the way): the place is where
      // it comes back to, unless it comes back maximised (that place is the manager's maximised
      // one, and the place before the maximise stays the one a later restore gives back).
      CoreLock hold(coreMutex());
      Window* w = findWindow(hwnd);
      if (!w) return;
      minimized = (w->style & WS_MINIMIZE) != 0;
      if (minimized && !w->restoreMaximized) w->restoreRect = target;
    }
    if (!minimized)
      SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    sPicturesTaking.fetch_add(1);
    if (Presenter* p = sPresenter.load()) {
      std::lock_guard<std::mutex> hold(p->lock);
      auto it = p->shown.find(hwnd);
      if (it != p->shown.end()) ++it->second.placesTaken;
    }
    sPicturesTaking.fetch_sub(1);
  });
}

// The window was reparented (by the window manager, into its frame): the frame it now stands in
// is watched, so that its moves are seen even where the window inside hears nothing of them.
void watchFrame(Presenter& p, HWND hwnd, ::Window xwin) {
  ::Window top = xwin;
  for (;;) {
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(p.dpy, top, &root, &parent, &children, &count)) return;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    top = parent;
  }
  std::lock_guard<std::mutex> hold(p.lock);
  auto it = p.shown.find(hwnd);
  if (it == p.shown.end()) return;
  ::Window frame = top == xwin ? 0 : top;
  if (frame == it->second.xFrame) return;
  it->second.xFrame = frame;
  if (frame) XSelectInput(p.dpy, frame, StructureNotifyMask);
}

void handleEvent(Presenter& p, XEvent& e) {
  switch (e.type) {
    case MappingNotify:
      // Another layout (setxkbmap, the desktop's layout switch): the keys type its characters.
      XRefreshKeyboardMapping(&e.xmapping);
      if (e.xmapping.request == MappingKeyboard) publishKeyboardLayout(p);
      return;
    case SelectionRequest:
      answerSelectionRequest(p, e.xselectionrequest);
      return;
    case SelectionNotify:
      if (e.xselection.requestor == p.pasteWindow) readPasted(p, e.xselection);
      return;
    case SelectionClear:
      if (e.xselectionclear.selection == p.clipboard) {
        // Another program's copy: the display's clipboard is its now.
        std::lock_guard<std::mutex> hold(p.lock);
        p.ownsSelection = false;
      }
      return;
    case PropertyNotify:
      if (e.xproperty.window == p.selectionWindow) return;
      if (e.xproperty.window == p.pasteWindow) {
        continuePaste(p, e.xproperty);
        return;
      }
      if (e.xproperty.state == PropertyDelete) {
        bool ours;
        {
          std::lock_guard<std::mutex> hold(p.lock);
          ours = std::any_of(p.transfers.begin(), p.transfers.end(),
                             [&](const Transfer& t) { return t.requestor == e.xproperty.window; });
        }
        if (ours) {
          continueTransfer(p, e.xproperty);
          return;
        }
      }
      break;
    case KeymapNotify:
      // Comes right after the focus comes in to one of the program's windows (it names none).
      followKeymap(p, e.xkeymap.key_vector);
      return;
    default:
      if (p.xkbEventBase && e.type == p.xkbEventBase) {
        // The keyboard's layout changed (an XKB client does not get core mapping notices).
        auto& xkb = reinterpret_cast<XkbEvent&>(e);
        if (xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbMapNotify) {
          if (xkb.any.xkb_type == XkbMapNotify) XkbRefreshKeyboardMapping(&xkb.map);
          publishKeyboardLayout(p);
        }
        return;
      }
      break;
  }
  POINT origin{};
  HWND hwnd;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    hwnd = windowOf(p, e.xany.window, &origin);
  }
  if (!hwnd) return;
  bool fromFrame;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    fromFrame = p.shown[hwnd].xwin != e.xany.window;
  }
  if (fromFrame) {
    // The manager's frame (moved, sized, or brought to rest after an animation); nothing else it
    // tells is the window's own.
    if (e.type == ConfigureNotify) followDisplayGeometry(p, hwnd);
    return;
  }
  switch (e.type) {
    case Expose: {
      std::lock_guard<std::mutex> hold(p.lock);
      auto it = p.shown.find(hwnd);
      if (it != p.shown.end())
        putArea(p, it->second, RECT{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height});
      break;
    }
    case MotionNotify: {
      // Only the latest of a run of motions matters (nothing else may come between them).
      while (XEventsQueued(p.dpy, QueuedAlready)) {
        XEvent next;
        XPeekEvent(p.dpy, &next);
        if (next.type != MotionNotify || next.xmotion.window != e.xmotion.window) break;
        XNextEvent(p.dpy, &e);
      }
      platform::injectMouse(WM_MOUSEMOVE, POINT{origin.x + e.xmotion.x, origin.y + e.xmotion.y}, mouseKeys(e.xmotion.state),
                            hwnd);
      break;
    }
    case ButtonPress:
    case ButtonRelease: {
      bool down = e.type == ButtonPress;
      bool outside;
      {
        std::lock_guard<std::mutex> hold(p.lock);
        const Shown& s = p.shown[hwnd];
        outside = e.xbutton.window == p.grabbed &&
                  (e.xbutton.x < 0 || e.xbutton.y < 0 || e.xbutton.x >= s.picture.width() || e.xbutton.y >= s.picture.height());
      }
      if (outside) {
        // Through the menu's grab: a click in another program. It closes the menu and goes no further.
        if (down) PostMessageA(hwnd, WM_CANCELMODE, 0, 0);
        break;
      }
      POINT pt{origin.x + e.xbutton.x, origin.y + e.xbutton.y};
      WPARAM keys = mouseKeys(e.xbutton.state);
      unsigned b = e.xbutton.button;
      if (b == 4 || b == 5) {
        if (down) platform::injectMouse(WM_MOUSEWHEEL, pt, MAKEWPARAM(keys, static_cast<WORD>(b == 4 ? 120 : -120)), hwnd);
        break;
      }
      static const UINT kDown[] = {0, WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
      static const WPARAM kMask[] = {0, MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
      if (b < 1 || b > 3) break;
      keys = down ? (keys | kMask[b]) : (keys & ~kMask[b]);
      platform::injectMouse(down ? kDown[b] : kDown[b] + 1, pt, keys, hwnd);
      break;
    }
    case KeyPress:
    case KeyRelease: {
      bool down = e.type == KeyPress;
      UINT scan = e.xkey.keycode >= 8 && e.xkey.keycode <= 255 + 8 ? e.xkey.keycode - 8 : 0;
      std::array<UINT, 2> vks{};
      const int n = virtualKeysOf(p.dpy, e.xkey.keycode, (e.xkey.state & Mod2Mask) != 0, vks);
      // AltGr's Ctrl and Alt go down in that order and up the other way round.
      for (int i = 0; i < n; ++i) platform::injectKey(vks[down ? i : n - 1 - i], down, scan);
      break;
    }
    case FocusOut:
      if ((e.xfocus.mode == NotifyNormal || e.xfocus.mode == NotifyWhileGrabbed) && e.xfocus.detail != NotifyInferior &&
          e.xfocus.detail != NotifyPointer) {
        // Where the keyboard went: to another program (or nowhere), the program is deactivated,
        // as when a person switches to another application.
        ::Window focus = 0;
        int revert;
        XGetInputFocus(p.dpy, &focus, &revert);
        {
          std::lock_guard<std::mutex> hold(p.lock);
          if (focus != 0 && windowOf(p, focus, nullptr)) break;
          if (p.active != hwnd) break;
          p.active = nullptr;
          p.xActive = nullptr;
        }
        postToOwnerThread(hwnd, [hwnd] {
          if (GetActiveWindow() == hwnd) SetActiveWindow(nullptr);
        });
      }
      break;
    case FocusIn:
      // (Focus under the pointer, NotifyPointer, is no choice of a window: while the focus is the
      // pointer root, as when the focused window has just gone, the window under the pointer
      // hears of it, though nobody chose that window.)
      if ((e.xfocus.mode == NotifyNormal || e.xfocus.mode == NotifyWhileGrabbed) && e.xfocus.detail != NotifyPointer) {
        {
          // The echo of a focus change the presenter asked for itself is no news.
          std::lock_guard<std::mutex> hold(p.lock);
          int64_t now = steadyNs();
          bool echo = false;
          for (auto& [h, t] : p.focusAsked) echo |= h == hwnd && h == p.xActive && now - t < 1000000000;
          if (echo || hwnd == p.active) break;
          // The manager's own choice, not a person's: a window the program has just shown, focused
          // as the manager focuses new windows, or the window it falls back to when one of the
          // program's windows has just gone (a dialog ended) or been minimised. Meanwhile the
          // program activated a window of its own choosing (the dialog's owner, a box shown next):
          // that choice stands, and is asked of the manager again.
          auto it = p.shown.find(hwnd);
          bool managersChoice = (it != p.shown.end() && now - it->second.mappedNs < 1000000000) ||
                                now - p.withdrawnNs < 1000000000;
          auto active = p.shown.find(p.active);
          if (managersChoice && active != p.shown.end() && !active->second.minimized) {
            p.xActive = nullptr;
            p.changed = true;
            wake(p);
            break;
          }
          p.xActive = hwnd;
        }
        postToOwnerThread(hwnd, [hwnd] {
          if (GetActiveWindow() != hwnd && IsWindowEnabled(hwnd)) SetActiveWindow(hwnd);
        });
      }
      break;
    case ClientMessage:
      if (e.xclient.message_type == p.wmProtocols && static_cast<Atom>(e.xclient.data.l[0]) == p.wmDeleteWindow) {
        // The window manager's close box: what the platform's own close box sends.
        if (IsWindowEnabled(hwnd)) PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      break;
    case ConfigureNotify:
      followDisplayGeometry(p, hwnd);
      break;
    case ReparentNotify:
      watchFrame(p, hwnd, e.xreparent.window);
      followDisplayGeometry(p, hwnd);
      break;
    case PropertyNotify:
      if (e.xproperty.atom == p.netWmState) readState(p, hwnd, e.xproperty.window);
      if (e.xproperty.atom == p.netFrameExtents) readFrameExtents(p, hwnd, e.xproperty.window);
      break;
    case MapNotify:
    case UnmapNotify: {
      {
        std::lock_guard<std::mutex> hold(p.lock);
        p.shown[hwnd].xViewable = e.type == MapNotify;
        // An activation that waited for the window to be mapped can be asked for now.
        if (e.type == MapNotify && hwnd == p.active && p.xActive != p.active) p.changed = true;
      }
      // Where the window manager placed it, now that it has.
      if (e.type == MapNotify) followDisplayGeometry(p, hwnd);
      break;
    }
    default:
      break;
  }
}

void run(Presenter& p) {
  int xfd = ConnectionNumber(p.dpy);
  int64_t nextPut = 0;
  for (;;) {
    while (XPending(p.dpy)) {
      XEvent e;
      XNextEvent(p.dpy, &e);
      handleEvent(p, e);
    }
    if (p.stopping) return;
    int pasteLeftMs;
    {
      std::lock_guard<std::mutex> hold(p.lock);
      if (p.paste.asked != p.paste.started) startPaste(p);
      pasteLeftMs = checkPasteDeadline(p);
    }
    uint64_t syncTarget;
    bool due;
    std::vector<std::pair<HWND, RECT>> placed;
    {
      std::lock_guard<std::mutex> hold(p.lock);
      syncTarget = p.syncAsked;
      due = p.changed && !p.held && (steadyNs() >= nextPut || p.syncAsked != p.syncDone);
      if (due) {
        int64_t start = steadyNs();
        p.changed = false;
        bool put = apply(p);
        XSync(p.dpy, False);  // the display has the pictures: the images may be written again
        placed.swap(p.placed);
        if (put) {
          p.times.composeNs = p.composeNs;
          p.times.putNs = steadyNs() - start;
          p.times.pixels = p.pixels;
          ++p.times.frames;
          nextPut = start + kFrameNs;
        }
      }
    }
    // The platform windows move where the presenter put them (the core's lock is taken by that).
    for (const auto& place : placed) {
      HWND hwnd = place.first;
      RECT r = place.second;
      postToOwnerThread(hwnd, [hwnd, r] {
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
      });
    }
    if (syncTarget != p.syncDone) {
      XSync(p.dpy, False);  // every event sent before the sync was asked for is queued now
      bool more = XPending(p.dpy) > 0;
      bool changed;
      {
        std::lock_guard<std::mutex> hold(p.lock);
        changed = p.changed && !p.held;
      }
      if (more || changed) continue;
      std::lock_guard<std::mutex> hold(p.lock);
      p.syncDone = syncTarget;
      p.syncCv.notify_all();
    }
    if (XPending(p.dpy)) continue;
    int timeout = -1;
    {
      std::lock_guard<std::mutex> hold(p.lock);
      if (p.changed && !p.held) timeout = static_cast<int>(std::max<int64_t>(0, (nextPut - steadyNs()) / 1000000) + 1);
    }
    if (pasteLeftMs >= 0 && (timeout < 0 || pasteLeftMs < timeout)) timeout = pasteLeftMs;
    pollfd fds[2] = {{xfd, POLLIN, 0}, {p.wakeFd, POLLIN, 0}};
    poll(fds, 2, timeout);
    if (fds[1].revents & POLLIN) {
      uint64_t v;
      [[maybe_unused]] ssize_t n = read(p.wakeFd, &v, sizeof v);
    }
  }
}

void adoptScreen(Presenter& p) {
  int width = DisplayWidth(p.dpy, p.screen), height = DisplayHeight(p.dpy, p.screen);
  RECT work{0, 0, width, height};
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(p.dpy, p.root, p.netWorkarea, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count >= 4) {
    long* v = reinterpret_cast<long*>(data);
    work = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]), static_cast<LONG>(v[1] + v[3])};
  }
  if (data) XFree(data);
  p.work = work;
  if (width == GetSystemMetrics(SM_CXSCREEN) && height == GetSystemMetrics(SM_CYSCREEN) && count < 4) return;
  setSystemMetric(SM_CXSCREEN, width);
  setSystemMetric(SM_CYSCREEN, height);
  setSystemMetric(SM_CXVIRTUALSCREEN, width);
  setSystemMetric(SM_CYVIRTUALSCREEN, height);
  setSystemMetric(SM_CXFULLSCREEN, work.right - work.left);
  setSystemMetric(SM_CYFULLSCREEN, work.bottom - work.top - GetSystemMetrics(SM_CYCAPTION));
  setSystemMetric(SM_CXMAXIMIZED, work.right - work.left + 2 * GetSystemMetrics(SM_CXFRAME));
  setSystemMetric(SM_CYMAXIMIZED, work.bottom - work.top + 2 * GetSystemMetrics(SM_CYFRAME));
  setWorkArea(work);
}

// Why a screen without the one visual the pictures are put in (0x00RRGGBB pixels as they are)
// cannot be used, for a person: what its default visual is, "depth 16 TrueColor", and what is
// needed; the colour masks too where the depth and class are those needed.
std::string visualRefusal(Display* dpy) {
  const int screen = DefaultScreen(dpy);
  const Visual* visual = DefaultVisual(dpy, screen);
  const int depth = DefaultDepth(dpy, screen);
  // The classes in the order of their numbers (StaticGray 0 ... DirectColor 5).
  static constexpr const char* kClasses[] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor",
                                             "DirectColor"};
  const int cls = visual->c_class;
  std::string text = "depth " + std::to_string(depth) + " " +
                     (cls >= 0 && cls < 6 ? kClasses[cls] : "visual class " + std::to_string(cls));
  std::string needed = "a 24-bit TrueColor visual";
  if (depth == 24 && cls == TrueColor) {
    char masks[96];
    std::snprintf(masks, sizeof masks, " with red, green, blue in %lx, %lx, %lx", visual->red_mask, visual->green_mask,
                  visual->blue_mask);
    text += masks;
    needed += " with red, green, blue in ff0000, ff00, ff";
  }
  return "it offers " + text + ", and the program needs " + needed;
}

}  // namespace
}  // namespace platform::detail

namespace platform {

using namespace platform::detail;

bool startPresenter(const char* display, std::string* whyNot) {
  std::lock_guard<std::mutex> start(sStartLock);
  if (sPresenter) return true;
  XInitThreads();  // the test's own connection and ours may live in one process
  Display* dpy = XOpenDisplay(display && *display ? display : nullptr);
  if (!dpy) {
    if (whyNot) *whyNot = "it cannot be opened";
    return false;
  }
  XVisualInfo found{};
  if (!XMatchVisualInfo(dpy, DefaultScreen(dpy), 24, TrueColor, &found) || found.red_mask != 0xFF0000 ||
      found.green_mask != 0xFF00 || found.blue_mask != 0xFF) {
    if (whyNot) *whyNot = visualRefusal(dpy);
    XCloseDisplay(dpy);
    return false;
  }
  auto* p = new Presenter;
  p->dpy = dpy;
  p->screen = DefaultScreen(dpy);
  p->root = RootWindow(dpy, p->screen);
  p->visual = found.visual;
  p->depth = 24;
  XSetErrorHandler(onXError);
  XSetIOErrorHandler(onXIoError);
  int major, minor;
  Bool pixmaps;
  p->useShm = XShmQueryVersion(dpy, &major, &minor, &pixmaps);
  p->gc = XCreateGC(dpy, p->root, 0, nullptr);
  Bool detectable;
  XkbSetDetectableAutoRepeat(dpy, True, &detectable);  // a held key repeats as presses only
  internAtoms(*p);
  adoptScreen(*p);
  int xkbOpcode, xkbError, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
  if (XkbQueryExtension(dpy, &xkbOpcode, &p->xkbEventBase, &xkbError, &xkbMajor, &xkbMinor))
    XkbSelectEvents(dpy, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
  else
    p->xkbEventBase = 0;
  publishKeyboardLayout(*p);
  // The clipboard's window: never mapped, it owns the selection and takes in the time stamps.
  p->selectionWindow = XCreateSimpleWindow(dpy, p->root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(dpy, p->selectionWindow, PropertyChangeMask);
  newPasteWindow(*p);
  long maxRequest = XExtendedMaxRequestSize(dpy) ? XExtendedMaxRequestSize(dpy) : XMaxRequestSize(dpy);
  p->chunk = std::min<size_t>(256 * 1024, static_cast<size_t>(maxRequest) * 4 - 1024);
  p->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  sPresenter = p;
  p->thread = std::thread([p] { run(*p); });
  setIdleHook(takePicture);
  setClipboardChangedHook(publishClipboard);
  setDisplayClipboardReader(readDisplayClipboard);
  // What the clipboard holds already is offered at once.
  if (std::string text; platform::clipboardBitmap() || clipboardTextForDisplay(text)) publishClipboard();
  return true;
}

void stopPresenter() {
  std::lock_guard<std::mutex> start(sStartLock);
  Presenter* p = sPresenter.load();
  if (!p) return;
  setIdleHook(nullptr);
  setClipboardChangedHook(nullptr);
  setDisplayClipboardReader(nullptr);
  setKeyboardLayout(nullptr);
  sPresenter = nullptr;
  while (sPicturesTaking.load() != 0) std::this_thread::yield();
  p->stopping = true;
  wake(*p);
  p->thread.join();
  {
    std::lock_guard<std::mutex> hold(p->lock);
    for (auto& [h, s] : p->shown) {
      freeImage(*p, s);
      if (s.xwin) XDestroyWindow(p->dpy, s.xwin);
    }
  }
  for (auto& [id, c] : p->cursors) XFreeCursor(p->dpy, c);
  XDestroyWindow(p->dpy, p->selectionWindow);
  XDestroyWindow(p->dpy, p->pasteWindow);
  XFreeGC(p->dpy, p->gc);
  XCloseDisplay(p->dpy);
  close(p->wakeFd);
  delete p;
}

bool presenterRunning() { return sPresenter.load() != nullptr; }

void presenterSync() {
  Presenter* p = sPresenter.load();
  if (!p) return;
  std::unique_lock<std::mutex> hold(p->lock);
  uint64_t ticket = ++p->syncAsked;
  wake(*p);
  p->syncCv.wait_for(hold, std::chrono::seconds(10), [&] { return p->syncDone >= ticket; });
}

void presenterHold(bool held) {
  Presenter* p = sPresenter.load();
  if (!p) return;
  std::lock_guard<std::mutex> hold(p->lock);
  p->held = held;
  wake(*p);
}

unsigned long presenterWindowOf(HWND hwnd, RECT* shownPart) {
  Presenter* p = sPresenter.load();
  if (!p) return 0;
  std::lock_guard<std::mutex> hold(p->lock);
  auto it = p->shown.find(hwnd);
  if (it == p->shown.end()) return 0;
  if (shownPart) *shownPart = it->second.part;
  return it->second.xMapped ? it->second.xwin : 0;
}

PresenterTimes presenterTimes() {
  Presenter* p = sPresenter.load();
  if (!p) return {};
  std::lock_guard<std::mutex> hold(p->lock);
  return p->times;
}

}  // namespace platform
