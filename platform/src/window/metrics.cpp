// System metrics, the work area, cursors and icons.
#include <map>
#include <mutex>
#include <string>

#include "platform/metrics.h"
#include "platform/resources.h"
#include "window/core.h"

namespace {

// One set of values shared by the whole process, reached through metrics(). The map holds just the
// indices that have been given a value.
struct Metrics {
  std::map<int, int> values;
  RECT workArea{};
  UINT doubleClickMs = 500;
};

// Guards the object behind metrics(). That function hands out a bare reference, so take this lock
// before calling it and keep it while using the result. The mutex is not recursive: fillDefaults
// and metrics must not lock it themselves.
std::mutex sMetricsLock;

// Replaces the whole map rather than merging, so a reset also drops indices that setSystemMetric
// added. The caller holds sMetricsLock, except while the object is first built.
void fillDefaults(Metrics& m) {
  m.values = {
      {SM_CXSCREEN, 1920},     {SM_CYSCREEN, 1080},     {SM_CXVSCROLL, 17},      {SM_CYHSCROLL, 17},
      {SM_CYCAPTION, 23},      {SM_CXBORDER, 1},        {SM_CYBORDER, 1},        {SM_CXDLGFRAME, 3},
      {SM_CYDLGFRAME, 3},      {SM_CYVTHUMB, 17},       {SM_CXHTHUMB, 17},       {SM_CXICON, 32},
      {SM_CYICON, 32},         {SM_CXCURSOR, 32},       {SM_CYCURSOR, 32},       {SM_CYMENU, 20},
      {SM_CXFULLSCREEN, 1920}, {SM_CYFULLSCREEN, 1017}, {SM_CYVSCROLL, 17},      {SM_CXHSCROLL, 17},
      {SM_CXMIN, 112},         {SM_CYMIN, 27},          {SM_CXSIZE, 18},         {SM_CYSIZE, 22},
      {SM_CXFRAME, 4},         {SM_CYFRAME, 4},         {SM_CXDOUBLECLK, 4},     {SM_CYDOUBLECLK, 4},
      {SM_CXEDGE, 2},          {SM_CYEDGE, 2},          {SM_CXSMICON, 16},       {SM_CYSMICON, 16},
      {SM_CYSMCAPTION, 19},    {SM_CXMAXIMIZED, 1928},  {SM_CYMAXIMIZED, 1048},  {SM_CXVIRTUALSCREEN, 1920},
      {SM_CYVIRTUALSCREEN, 1080}, {SM_CMONITORS, 1},
      // The smallest a window with a caption is sized by its border: its frame, caption buttons
      // and some of its title; as tall as its caption and frame.
      {SM_CXMINTRACK, 112},    {SM_CYMINTRACK, 31},
  };
  // Kept apart from the map, so changing SM_CYSCREEN does not move it. The height of 1040 less the
  // 23 of SM_CYCAPTION gives the 1017 of SM_CYFULLSCREEN above; keep them in step.
  m.workArea = RECT{0, 0, 1920, 1040};
  m.doubleClickMs = 500;
}

// Built on first use, so a call made during static initialisation in another source file still
// finds the defaults filled in.
Metrics& metrics() {
  static Metrics m = [] {
    Metrics x;
    fillDefaults(x);
    return x;
  }();
  return m;
}

}  // namespace

namespace platform {

void setSystemMetric(int index, int value) {
  std::lock_guard<std::mutex> hold(sMetricsLock);
  metrics().values[index] = value;
}

void setWorkArea(const RECT& area) {
  std::lock_guard<std::mutex> hold(sMetricsLock);
  metrics().workArea = area;
}

void setDoubleClickTime(UINT ms) {
  std::lock_guard<std::mutex> hold(sMetricsLock);
  metrics().doubleClickMs = ms;
}

void resetSystemMetrics() {
  std::lock_guard<std::mutex> hold(sMetricsLock);
  fillDefaults(metrics());
}

}  // namespace platform

int GetSystemMetrics(int index) {
  std::lock_guard<std::mutex> hold(sMetricsLock);
  auto& v = metrics().values;
  // find rather than operator[], so asking for an unknown index gives 0 without adding an entry.
  auto it = v.find(index);
  return it == v.end() ? 0 : it->second;
}

BOOL SystemParametersInfoA(UINT action, UINT, PVOID data, UINT) {
  // Any other action, or a null data pointer, gives FALSE and writes nothing.
  if (action == SPI_GETWORKAREA && data) {
    std::lock_guard<std::mutex> hold(sMetricsLock);
    *static_cast<RECT*>(data) = metrics().workArea;
    return TRUE;
  }
  return FALSE;
}

UINT GetDoubleClickTime() {
  std::lock_guard<std::mutex> hold(sMetricsLock);
  return metrics().doubleClickMs;
}

// Cursors and icons: stable handles per resource name. ----------------------------------------

namespace {

// Guards the handle map, the current cursor and the show count.
std::mutex sIconLock;
// The address of each int is the handle. Entries are not erased here, so a handle stays valid and
// unique for the life of the process.
std::map<std::string, std::unique_ptr<int>> sIcons;
HCURSOR sCursor = nullptr;
int sCursorCount = 0;

// LoadCursorA(nullptr, 32512) gives "cursor:system:#32512". Only whether instance is null counts,
// so two modules asking for the same name share one handle.
std::string resourceKey(const char* kind, HINSTANCE instance, LPCSTR name) {
  std::string key = kind;
  key += instance ? "app:" : "system:";
  if (IS_INTRESOURCE(name))
    key.append("#").append(std::to_string(reinterpret_cast<uintptr_t>(name)));
  else
    key += name;
  return key;
}

HICON handleFor(const std::string& key) {
  std::lock_guard<std::mutex> hold(sIconLock);
  auto& slot = sIcons[key];
  if (!slot) slot = std::make_unique<int>(0);
  return reinterpret_cast<HICON>(slot.get());
}

bool standardCursor(uintptr_t id) {
  return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!name) return nullptr;
  if (!instance && (!IS_INTRESOURCE(name) || !standardCursor(reinterpret_cast<uintptr_t>(name)))) return nullptr;
  return handleFor(resourceKey("cursor:", instance, name));
}

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard<std::mutex> hold(sIconLock);
  HCURSOR old = sCursor;
  sCursor = cursor;
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> hold(sIconLock);
  return sCursor;
}

// The count may go below zero: a first call with FALSE returns -1.
int ShowCursor(BOOL show) {
  std::lock_guard<std::mutex> hold(sIconLock);
  sCursorCount += show ? 1 : -1;
  return sCursorCount;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (!name) return nullptr;
  if (!instance && (!IS_INTRESOURCE(name) || reinterpret_cast<uintptr_t>(name) < 32512 ||
                    reinterpret_cast<uintptr_t>(name) > 32518))
    return nullptr;
  return handleFor(resourceKey("icon:", instance, name));
}

// Searches backwards from handle to name. System icons, numeric ids and cursors all give nullptr,
// since only keys starting "icon:app:" without a '#' match.
const std::vector<platform::IconImage>* platform::iconImages(HICON icon) {
  if (!icon) return nullptr;
  static const std::string kAppIcon = "icon:app:";
  std::string name;
  {
    std::lock_guard<std::mutex> hold(sIconLock);
    for (auto& [key, slot] : sIcons)
      if (reinterpret_cast<HICON>(slot.get()) == icon && key.compare(0, kAppIcon.size(), kAppIcon) == 0 &&
          key[kAppIcon.size()] != '#')
        name = key.substr(kAppIcon.size());
  }
  return name.empty() ? nullptr : findIconImages(name.c_str());
}

// Handles are shared by name, so the entry stays and a later load returns the same handle.
BOOL DestroyIcon(HICON icon) { return icon ? TRUE : FALSE; }
BOOL DestroyCursor(HCURSOR cursor) { return cursor ? TRUE : FALSE; }
