// GDI used from several threads at once: objects made and deleted, text through the shared font
// caches, drawing through window DCs into one window's surface, and window DCs held by drawing
// threads while the window's own thread destroys it and makes it again.
#include <atomic>
#include <chrono>
#include <thread>

#include "gdi_fixture.h"

namespace {

// Draws the same picture every time: text in a thread-specific font, a wide line, an ellipse.
void drawScene(HDC dc, int variant) {
  static const char* faces[] = {"Arial", "Times New Roman", "Courier New", "Helv"};
  // Size, width and weight follow the variant: 0 gives height 10, default width and weight 400,
  // while 3 gives height 16, width 3 and weight 700, so each variant asks for a different font.
  HFONT font = CreateFontA(10 + 2 * variant, variant, 0, 0, variant % 2 ? 700 : 400, 0, 0, 0, 0, 0, 0, 0, 0,
                           faces[variant % 4]);
  HPEN pen = CreatePen(PS_SOLID, 1 + variant, RGB(40 * variant, 0, 200));
  HBRUSH brush = CreateSolidBrush(RGB(0, 50 * variant, 100));
  HGDIOBJ of = SelectObject(dc, font), op = SelectObject(dc, pen), ob = SelectObject(dc, brush);
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, 4, 4, "Thread text 0123", 16);
  MoveToEx(dc, 5, 50, nullptr);
  LineTo(dc, 110, 70);
  Ellipse(dc, 60, 20, 110, 45);
  // The old objects go back first, because a pen or brush still selected into a DC cannot be
  // deleted and would stay in the live object count compared afterwards.
  SelectObject(dc, of);
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(font);
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST(GdiThreads, ConcurrentDrawingIntoMemoryDcsMatchesSerialDrawing) {
  constexpr int kThreads = 4;
  int base = platform::liveGdiObjects();
  std::vector<std::vector<uint32_t>> reference;
  // The references are drawn one after another before any thread starts and are only read from
  // then on, so the threads can share the vector without a lock.
  for (int t = 0; t < kThreads; ++t) {
    DibCanvas cv(120, 80);
    drawScene(cv.dc, t);
    reference.push_back(cv.snapshot());
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &reference, &mismatches] {
      DibCanvas cv(120, 80);
      for (int i = 0; i < 30; ++i) {
        // The text background is transparent, so pixels left from the last pass would show through
        // and break the comparison.
        cv.clear(0xFFFFFF);
        drawScene(cv.dc, t);
        if (cv.snapshot() != reference[size_t(t)]) ++mismatches;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(platform::liveGdiObjects(), base);
}

LRESULT CALLBACK plainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(hwnd, msg, wp, lp); }

TEST(GdiThreads, WindowDcsFromSeveralThreadsShareOneSurfaceSafely) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = plainProc;
  wc.lpszClassName = "GdiThreadProbe";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowExA(0, "GdiThreadProbe", "", WS_POPUP | WS_VISIBLE, 40, 40, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  // Counted with the window already present and compared before it is destroyed, so whatever the
  // window itself holds is in both numbers.
  int base = platform::liveGdiObjects();
  constexpr int kThreads = 4;
  const COLORREF colours[kThreads] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(200, 200, 0)};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      HBRUSH brush = CreateSolidBrush(colours[t]);
      for (int i = 0; i < 50; ++i) {
        HDC dc = GetDC(hwnd);
        ASSERT_NE(dc, nullptr);
        // The bands are 25 rows high and do not overlap, so the final colours do not depend on
        // which thread finishes last; t = 3 covers rows 75 to 99.
        RECT band{0, t * 25, 200, t * 25 + 25};
        FillRect(dc, &band, brush);
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, 80, t * 25 + 4, "busy", 4);
        ReleaseDC(hwnd, dc);
      }
      DeleteObject(brush);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(platform::liveGdiObjects(), base);
  HDC dc = GetDC(hwnd);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(GetPixel(dc, 5, t * 25 + 2), colours[t]) << "band " << t;
    EXPECT_EQ(GetPixel(dc, 195, t * 25 + 22), colours[t]) << "band " << t;
  }
  ReleaseDC(hwnd, dc);
  DestroyWindow(hwnd);
}

TEST(GdiThreads, WindowDcsHeldWhileTheirWindowIsDestroyedAndMadeAgainStayTheirHolders) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = plainProc;
  wc.lpszClassName = "GdiThreadRemade";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassA(&wc);
  // Called only on the test's own thread, since a window can be destroyed only by the thread that
  // created it.
  auto make = [] {
    return CreateWindowExA(0, "GdiThreadRemade", "", WS_POPUP | WS_VISIBLE, 60, 60, 200, 90, nullptr, nullptr, nullptr,
                           nullptr);
  };
  // Counted before the first window exists, so the matching check has to wait until the last
  // window is destroyed.
  const int base = platform::liveGdiObjects();
  std::atomic<HWND> current{make()};
  ASSERT_NE(current.load(), nullptr);
  std::atomic<bool> done{false};
  std::atomic<int> drawn{0};
  std::atomic<int> refused{0};  // ReleaseDC calls that did not release the DC they were given
  constexpr int kThreads = 3;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      HBRUSH brush = CreateSolidBrush(RGB(60 * t, 0, 255 - 60 * t));
      while (!done.load()) {
        // One copy of the handle serves the whole pass, because the current window may be replaced
        // before the DC is released.
        HWND hwnd = current.load();
        HDC dc = GetDC(hwnd);
        if (!dc) continue;  // between a window and the next
        RECT band{0, t * 30, 200, t * 30 + 30};
        FillRect(dc, &band, brush);
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, 10, t * 30 + 6, "Level 12.5 dB", 13);
        if (ReleaseDC(hwnd, dc) != 1) ++refused;
        ++drawn;
      }
      DeleteObject(brush);
    });
  for (int round = 0; round < 300; ++round) {
    // Each window goes while the threads are drawing into it.
    const int seen = drawn.load();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (drawn.load() < seen + kThreads && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    HWND old = current.load();
    DestroyWindow(old);
    // Until this store the threads still load the destroyed handle and go round again when GetDC
    // gives them nothing.
    current.store(make());
  }
  done.store(true);
  for (auto& th : threads) th.join();
  // Holds if no round ran into its time limit: 300 rounds of at least 3 passes make 900.
  EXPECT_GE(drawn.load(), 300 * kThreads);
  EXPECT_EQ(refused.load(), 0) << "a DC held past its window is released by its holder";
  DestroyWindow(current.load());
  EXPECT_EQ(platform::liveGdiObjects(), base);
}

}  // namespace
