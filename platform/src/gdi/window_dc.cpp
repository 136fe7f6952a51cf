// Window DCs for the window core (GetDC, GetWindowDC, BeginPaint) and the screen DC of GetDC(NULL).
// This unit refers to the window core and the compositor directly, so any program that makes a
// window DC links them in; the rest of GDI reaches them only when they are present.
//
// A window DC is its holder's until it is released: the window going does not free it (the window
// core empties the window's surface, so drawing through the DC reaches nothing), and one never
// released goes when the thread that got it ends.
#include "gdi/gdi_internal.h"
#include "internal/gdi_dc.h"

namespace platform::detail {
namespace {
// Keeps the compositor linked in with the window core: window DCs read through it.
__attribute__((used)) bool (*const kComposeWindowArea)(HWND, bool, const RECT&, uint32_t*) = &composeWindowArea;
__attribute__((used)) void (*const kComposeScreen)(Surface&) = &composeScreen;

// The window DCs a thread got: numbered per thread (never reused), freed when the thread ends if
// they were never released.
std::atomic<uint64_t> sNextHolder{1};

struct HeldWindowDcs {
  uint64_t id = sNextHolder.fetch_add(1, std::memory_order_relaxed);
  ~HeldWindowDcs() {
    std::vector<gdi::Dc*> left;
    {
      std::lock_guard<std::mutex> hold(gdi::tableLock());
      gdi::forEachObject([&](gdi::GdiObject* o) {
        if (o->type == OBJ_DC && static_cast<gdi::Dc*>(o)->holder == id) left.push_back(static_cast<gdi::Dc*>(o));
      });
    }
    for (gdi::Dc* dc : left) gdi::destroyDc(dc);
  }
};
thread_local HeldWindowDcs tHeld;

}  // namespace

using namespace gdi;

HDC createWindowDC(HWND hwnd, bool wholeWindow) {
  Dc* dc;
  if (!hwnd) {
    dc = new Dc(DcKind::Display);
  } else {
    WindowTarget target;
    if (!windowTarget(hwnd, wholeWindow, target) || !target.surface) return nullptr;
    dc = new Dc(DcKind::Window);
    dc->hwnd = hwnd;
    dc->wholeWindow = wholeWindow;
    dc->target = std::move(target);
  }
  dc->holder = tHeld.id;
  initDcState(dc);
  registerObject(dc);
  return dcHandle(dc);
}

bool releaseWindowDC(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  if (!dc || (dc->kind != DcKind::Window && dc->kind != DcKind::Display)) return false;
  destroyDc(dc);
  return true;
}

HWND windowOfDC(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  return dc && dc->kind == DcKind::Window ? dc->hwnd : nullptr;
}

void limitWindowDC(HDC hdc, const RECT& rect) {
  Dc* dc = lookupDc(hdc);
  if (!dc || dc->kind != DcKind::Window) return;
  dc->limit = dc->hasLimit ? intersect(dc->limit, rect) : rect;
  dc->hasLimit = true;
}

}  // namespace platform::detail
