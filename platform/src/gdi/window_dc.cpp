// Window DCs for the window core (GetDC, GetWindowDC, BeginPaint) and the screen DC of GetDC(NULL).
// This unit refers to the window core and the compositor directly, so any program that makes a
// window DC links them in; the rest of GDI reaches them only when they are present.
#include "gdi/gdi_internal.h"
#include "internal/gdi_dc.h"

namespace platform::detail {
namespace {
// Keeps the compositor linked in with the window core: window DCs read through it.
__attribute__((used)) bool (*const kComposeWindowArea)(HWND, bool, const RECT&, uint32_t*) = &composeWindowArea;
__attribute__((used)) void (*const kComposeScreen)(Surface&) = &composeScreen;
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
  initDcState(dc);
  registerObject(dc);
  return reinterpret_cast<HDC>(static_cast<GdiObject*>(dc));
}

bool releaseWindowDC(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  if (!dc || (dc->kind != DcKind::Window && dc->kind != DcKind::Display)) return false;
  destroyDc(dc);
  return true;
}

void releaseWindowDCsOf(HWND hwnd) {
  std::vector<Dc*> left;
  {
    std::lock_guard<std::mutex> hold(tableLock());
    forEachObject([&](GdiObject* o) {
      if (o->type == OBJ_DC && static_cast<Dc*>(o)->kind == DcKind::Window && static_cast<Dc*>(o)->hwnd == hwnd)
        left.push_back(static_cast<Dc*>(o));
    });
  }
  for (Dc* dc : left) destroyDc(dc);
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
