// Edit fields holding a long text: a click, Shift+End and a repaint in a field of 32,767
// characters (an edit's default text limit), single-line and multi-line, each with the repaint
// it causes. Each should cost a few passes over the text's character widths; the reference is
// one such pass, a single GetTextExtentPoint32A of the whole text.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/input.h"
#include "platform/win32.h"

namespace {

constexpr int kLength = 32767;

void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

std::string digits() {
  std::string text;
  for (int i = 0; i < kLength; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

// A frame with one field that holds the long text, its caret at the end (a single-line field is
// scrolled there). The text of a multi-line field is one line.
class Field {
 public:
  explicit Field(DWORD style) {
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "EditBenchHost";
      return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    host_ = CreateWindowExA(0, "EditBenchHost", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 640, 240, nullptr,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    edit_ = CreateWindowExA(0, "edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | style, 10, 10, 400,
                            (style & ES_MULTILINE) ? 120 : 22, host_, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetWindowTextA(edit_, digits().c_str());
    SetFocus(edit_);
    key(VK_END);
  }
  ~Field() {
    DestroyWindow(host_);
    pump();
  }
  HWND edit() const { return edit_; }

  void click(int x, int y) const {
    POINT pt{x, y};
    ClientToScreen(edit_, &pt);
    platform::injectMouse(WM_LBUTTONDOWN, pt, MK_LBUTTON);
    platform::injectMouse(WM_LBUTTONUP, pt, 0);
    pump();
  }
  static void key(UINT vk) {
    platform::injectKey(vk, true);
    platform::injectKey(vk, false);
    pump();
  }

 private:
  HWND host_ = nullptr;
  HWND edit_ = nullptr;
};

const DWORD kSingleLine = ES_AUTOHSCROLL;
const DWORD kMultiLine = ES_MULTILINE | ES_AUTOVSCROLL;

void BM_EditClick(benchmark::State& state, DWORD style) {
  Field field(style);
  int x = 100;
  for (auto _ : state) {
    field.click(x, 8);
    x = x == 100 ? 300 : 100;  // two places, so no click repeats the last one
  }
  state.SetItemsProcessed(state.iterations() * kLength);
}
BENCHMARK_CAPTURE(BM_EditClick, single_line, kSingleLine)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditClick, multi_line, kMultiLine)->Unit(benchmark::kMillisecond);

void BM_EditShiftEnd(benchmark::State& state, DWORD style) {
  Field field(style);
  for (auto _ : state) {
    state.PauseTiming();
    Field::key(VK_HOME);
    platform::injectKey(VK_SHIFT, true);
    pump();
    state.ResumeTiming();
    Field::key(VK_END);
    state.PauseTiming();
    platform::injectKey(VK_SHIFT, false);
    pump();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLength);
}
BENCHMARK_CAPTURE(BM_EditShiftEnd, single_line, kSingleLine)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditShiftEnd, multi_line, kMultiLine)->Unit(benchmark::kMillisecond);

void BM_EditRepaint(benchmark::State& state, DWORD style) {
  Field field(style);
  SendMessageA(field.edit(), EM_SETSEL, 100, -1);  // the selection drawn too
  for (auto _ : state) {
    InvalidateRect(field.edit(), nullptr, TRUE);
    UpdateWindow(field.edit());
  }
  state.SetItemsProcessed(state.iterations() * kLength);
}
BENCHMARK_CAPTURE(BM_EditRepaint, single_line, kSingleLine)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditRepaint, multi_line, kMultiLine)->Unit(benchmark::kMillisecond);

// The reference: one measurement of the whole text in the field's font.
void BM_MeasureTextOnce(benchmark::State& state) {
  Field field(kSingleLine);
  const std::string text = digits();
  HDC dc = GetDC(field.edit());
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  for (auto _ : state) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    benchmark::DoNotOptimize(size);
  }
  ReleaseDC(field.edit(), dc);
  state.SetItemsProcessed(state.iterations() * kLength);
}
BENCHMARK(BM_MeasureTextOnce)->Unit(benchmark::kMillisecond);

}  // namespace
