// Whether the texts of a window and its controls fit where they are drawn, judged from the log of
// drawn texts after one full repaint.
#include <strings.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <tuple>

#include "platform/gdi_debug.h"
#include "testkit/testkit.h"

namespace testkit {
namespace {

enum class Kind { Edit, List, Label, GroupBox, Drawn };

Kind kindOf(HWND hwnd) {
  char name[64] = "";
  GetClassNameA(hwnd, name, sizeof name);
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  if (strcasecmp(name, "Edit") == 0) return Kind::Edit;
  if (strcasecmp(name, "ListBox") == 0 || strcasecmp(name, "ComboLBox") == 0 ||
      strcasecmp(name, "ComboBox") == 0 || strcasecmp(name, "SysListView32") == 0)
    return Kind::List;
  if (strcasecmp(name, "Button") == 0) return (style & 0xF) == BS_GROUPBOX ? Kind::GroupBox : Kind::Label;
  if (strcasecmp(name, "Static") == 0) {
    const DWORD type = style & SS_TYPEMASK;
    return type == SS_OWNERDRAW ? Kind::Drawn : Kind::Label;
  }
  return Kind::Drawn;
}

std::string describe(HWND hwnd) {
  char name[64] = "";
  GetClassNameA(hwnd, name, sizeof name);
  char text[128] = "";
  GetWindowTextA(hwnd, text, sizeof text);
  std::ostringstream out;
  out << name << ' ' << GetDlgCtrlID(hwnd);
  if (text[0]) out << " \"" << text << '"';
  return out.str();
}

std::string boxText(const RECT& r) {
  std::ostringstream out;
  out << '(' << r.left << ',' << r.top << ")-(" << r.right << ',' << r.bottom << ')';
  return out.str();
}

bool inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

bool overlap(const RECT& a, const RECT& b) {
  RECT common{};
  return IntersectRect(&common, &a, &b) != FALSE;
}

struct Drawn {
  std::string text;
  RECT box;  // the cell: what a control must hold
  RECT ink;  // the glyphs' pixels: what must not collide in a drawn window
};

// The distinct texts drawn into hwnd (a repaint draws many twice).
std::vector<Drawn> textsOf(HWND hwnd) {
  std::set<std::tuple<std::string, LONG, LONG, LONG, LONG>> seen;
  std::vector<Drawn> out;
  for (const platform::TextRecord& r : platform::recordedTexts(hwnd)) {
    if (r.wholeWindow || r.text.find_first_not_of(' ') == std::string::npos) continue;
    if (!seen.insert({r.text, r.box.left, r.box.top, r.box.right, r.box.bottom}).second) continue;
    out.push_back({r.text, r.box, r.ink});
  }
  return out;
}

// The distinct frames drawn into hwnd.
std::vector<RECT> framesOf(HWND hwnd) {
  std::set<std::tuple<LONG, LONG, LONG, LONG>> seen;
  std::vector<RECT> out;
  for (const platform::FrameRecord& f : platform::recordedFrames(hwnd))
    if (!f.wholeWindow && seen.insert({f.box.left, f.box.top, f.box.right, f.box.bottom}).second) out.push_back(f.box);
  return out;
}

// The rectangle of a child in its parent's client coordinates.
RECT placeOf(HWND child, HWND parent) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int lineHeightOf(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return tm.tmHeight;
}

struct Checker {
  std::vector<std::string> problems;
  int textGap = 0;  // blank pixels two texts of a drawn window keep between their glyphs

  void report(const std::string& what) { problems.push_back(what); }

  // A group box's label lies on its top edge, clear of the corners; what stands on the group
  // box lies inside its frame and below its label.
  void checkGroupBox(HWND group, HWND parent, const std::vector<std::pair<HWND, RECT>>& children,
                     const std::vector<Drawn>& parentTexts) {
    RECT client{};
    GetClientRect(group, &client);
    const RECT place = placeOf(group, parent);
    const int line = lineHeightOf(group);
    RECT label{place.left, place.top, place.left, place.top};
    for (const Drawn& d : textsOf(group)) {
      if (d.box.left < client.left + 4 || d.box.right > client.right - 4 || d.box.bottom > client.bottom)
        report(describe(group) + ": label " + boxText(d.box) + " runs past the frame " + boxText(client));
      RECT r = d.box;
      OffsetRect(&r, place.left, place.top);
      UnionRect(&label, &label, &r);
    }
    const RECT frame{place.left + 2, place.top + line / 2 + 2, place.right - 2, place.bottom - 2};
    auto contained = [&](const RECT& r, const std::string& what) {
      if (!overlap(r, place)) return;
      if (!inside(r, frame) || overlap(r, label))
        report(what + " " + boxText(r) + " crosses the frame or label of " + describe(group) + ' ' + boxText(place));
    };
    for (const auto& [child, r] : children) {
      if (child == group) continue;
      if (kindOf(child) == Kind::GroupBox && inside(place, r)) continue;  // the group box stands in that one
      contained(r, describe(child));
    }
    for (const Drawn& d : parentTexts) contained(d.ink, '"' + d.text + '"');
  }

  // A frame the program draws holds what it overlaps: a text's glyphs keep a pixel clear of the
  // outline on the inside, a control stands inside the outline.
  void checkFrames(HWND hwnd, const std::vector<Drawn>& texts, const std::vector<std::pair<HWND, RECT>>& children) {
    for (const RECT& frame : framesOf(hwnd)) {
      const RECT forText{frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2};
      const RECT forControl{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
      for (const Drawn& d : texts)
        if (overlap(d.ink, frame) && !inside(d.ink, forText))
          report(describe(hwnd) + ": \"" + d.text + "\" " + boxText(d.ink) + " crosses the frame " + boxText(frame));
      for (const auto& [child, r] : children)
        if (overlap(r, frame) && !inside(r, forControl))
          report(describe(child) + ' ' + boxText(r) + " crosses the frame " + boxText(frame) + " drawn in " +
                 describe(hwnd));
    }
  }

  void check(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const Kind kind = kindOf(hwnd);
    const std::vector<Drawn> texts = textsOf(hwnd);
    std::vector<std::pair<HWND, RECT>> children;
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (IsWindowVisible(c)) children.emplace_back(c, placeOf(c, hwnd));

    switch (kind) {
      case Kind::Edit:  // an edit scrolls its text
        break;
      case Kind::List:  // rows scroll up and down, but must be as narrow as the list
        for (const Drawn& d : texts)
          if (d.box.left < client.left || d.box.right > client.right)
            report(describe(hwnd) + ": row \"" + d.text + "\" " + boxText(d.box) + " wider than " + boxText(client));
        break;
      case Kind::Label:
        for (const Drawn& d : texts)
          if (!inside(d.box, client))
            report(describe(hwnd) + ": \"" + d.text + "\" " + boxText(d.box) + " outside " + boxText(client));
        break;
      case Kind::GroupBox:  // checked with its parent
        break;
      case Kind::Drawn:  // judged by the glyphs' pixels
        for (std::size_t i = 0; i < texts.size(); ++i) {
          const Drawn& d = texts[i];
          if (!inside(d.ink, client))
            report(describe(hwnd) + ": \"" + d.text + "\" " + boxText(d.ink) + " outside " + boxText(client));
          RECT spaced = d.ink;
          InflateRect(&spaced, textGap, textGap);
          for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (overlap(spaced, texts[j].ink))
              report(describe(hwnd) + ": \"" + d.text + "\" " + boxText(d.ink) + " and \"" + texts[j].text + "\" " +
                     boxText(texts[j].ink) + (textGap > 0 ? " run together" : " overlap"));
          // A text drawn beside a control keeps at least a pixel clear of it.
          RECT around = d.ink;
          InflateRect(&around, 1, 1);
          for (const auto& [child, r] : children)
            if (kindOf(child) != Kind::GroupBox && overlap(around, r))
              report(describe(hwnd) + ": \"" + d.text + "\" " + boxText(d.ink) + " touches " + describe(child) + ' ' +
                     boxText(r));
        }
        checkFrames(hwnd, texts, children);
        break;
    }
    for (const auto& [child, r] : children)
      if (kindOf(child) == Kind::GroupBox) checkGroupBox(child, hwnd, children, kind == Kind::Drawn ? texts : std::vector<Drawn>{});
    for (const auto& entry : children) check(entry.first);
  }
};

}  // namespace

std::vector<std::string> UiThread::textFitProblems(HWND window, int textGap) {
  std::vector<std::string> problems;
  run([&] {
    platform::clearRecordedTexts();
    platform::clearRecordedFrames();
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Checker checker;
    checker.textGap = textGap;
    checker.check(window);
    problems = std::move(checker.problems);
  });
  return problems;
}

}  // namespace testkit
