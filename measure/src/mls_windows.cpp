// The MLS control dialog, the frequency view and the impulse view: pages, tabs, remembered
// places, titles, scrolling and the impulse view's mouse and keys.
#include "measure/mls_windows.h"

#include <algorithm>

#include "core/app_hooks.h"
#include "core/frame_gdi.h"
#include "core/frame_globals.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "measure/impulse_files.h"
#include "measure/mls_acquire_page.h"
#include "measure/mls_frequency_plot.h"
#include "measure/mls_impulse_view.h"
#include "measure/mls_process_page.h"

// Runs a control dialog with two tabs and two MDI child views, one for frequency and one for
// impulse, which share the window handles and page index kept here. Choosing a control tab
// rebuilds that dialog's page and then drives the frequency view through selectMlsSplPage. A page
// change there, by click or by code, arrives as a tab notification and ends in showSplPage. Moves
// and sizes go into gWindowRects, from which createMdiView takes a view's place when it opens. The
// WM_DESTROY handlers clear the handles, so a null handle means the window is not open and may be
// created again.
HWND gMlsControlTab = nullptr;
HWND gMlsControlPage = nullptr;
HWND gMlsSplTab = nullptr;
HWND gMlsSplPage = nullptr;
// Holds the page last asked for, even one outside the table, because showSplPage stores it before
// checking the range.
int gMlsSplPageIndex = 0;

namespace {

// Slots in gWindowRects. A view must be recorded and created with the same slot, or it reopens at
// another window's place.
constexpr int kControlEntry = 35;
constexpr int kSplEntry = 34;
constexpr int kImpulseEntry = 33;
constexpr const char* kSettingFields = "Setting Internal Fields....";

// One tab of the frequency view. The pages share the dialog template TAB_MLS_Spl and differ only
// in the procedure that runs it.
struct PageSpec {
  const char* label;
  DLGPROC procedure;
};
// Array order is tab order. showControlPage asks for pages 0 and 2 by number, so reordering the
// rows changes what it shows.
constexpr PageSpec kSplPages[kFrequencyPageCount] = {{"SPL + Phase", mlsSplPhasePageDlgProc},
                                                     {"Mike + Preamp", mlsCalibrationPageDlgProc},
                                                     {"Post Processing", mlsPostProcessingPageDlgProc},
                                                     {"Overlaped Curves", mlsOverlapPageDlgProc}};

HWND createTab(HWND parent, int x, int y, int width, int height) {
  return CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, width, height, parent,
                         nullptr, gInstance, nullptr);
}

void insertTab(HWND tab, int index, const char* label) {
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  // TCITEMA declares the text pointer as non-const, but an insertion only reads it, so casting a
  // literal is harmless.
  item.pszText = const_cast<char*>(label);
  SendMessageA(tab, TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// The message is sent, not posted, so the view's WM_CREATE has finished by the time this returns.
// Without an MDI client the result is null, and a later open call tries again.
HWND createMdiView(const char* className, int entry) {
  if (!gMdiClient) return nullptr;
  const WindowRect& rect = gWindowRects[entry];
  MDICREATESTRUCTA create{className, kSettingFields, gInstance, rect.x, rect.y, rect.width, rect.height, 0, 0};
  return reinterpret_cast<HWND>(SendMessageA(gMdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
}

// ---- Control dialog ------------------------------------------------------------------------------

void showControlPage(int index) {
  if (gMlsControlPage) DestroyWindow(gMlsControlPage);
  // Cleared at once so that nothing uses the destroyed page while the next one is built. An index
  // other than 0 or 1 leaves the tab without a page.
  gMlsControlPage = nullptr;
  if (index == 0) {
    gMlsControlPage = CreateDialogParamA(gInstance, "TAB_MLS_Acquire", gMlsControlTab, mlsAcquirePageDlgProc, 0);
    selectMlsSplPage(0);
  } else if (index == 1) {
    gMlsControlPage = CreateDialogParamA(gInstance, "TAB_MLS_Process", gMlsControlTab, mlsProcessPageDlgProc, 0);
    // The views must be open before the page is chosen, because selectMlsSplPage does nothing
    // without a frequency window.
    openMlsSplView();
    openMlsImpulseView();
    selectMlsSplPage(2);
  }
}

void onControlInit(HWND dialog) {
  // The handle has to be stored before the page is created, since the tab is the page's parent.
  gMlsControlTab = createTab(dialog, 1, 1, 290, 741);
  SendMessageA(gMlsControlTab, WM_SETFONT, reinterpret_cast<WPARAM>(gFontHelv6), TRUE);
  insertTab(gMlsControlTab, 0, "MLS");
  insertTab(gMlsControlTab, 1, "Processing");
  gMlsControlPage = CreateDialogParamA(gInstance, "TAB_MLS_Acquire", gMlsControlTab, mlsAcquirePageDlgProc, 0);
  openMlsSplView();
  openMlsImpulseView();
}

void onControlMove(LPARAM lParam) {
  WindowRect& rect = gWindowRects[kControlEntry];
  // WM_MOVE gives the client area's corner, while the outer corner is stored. With an edge of 2
  // and a caption of 23, a client corner at 103, 126 is stored as 100, 100. The cast to short
  // keeps negative coordinates negative.
  rect.x = static_cast<short>(LOWORD(lParam)) - GetSystemMetrics(SM_CXEDGE) - 1;
  rect.y = static_cast<short>(HIWORD(lParam)) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYEDGE) - 1;
  if (rect.x > gUsableScreenWidth) rect.x = 0;
  if (rect.y > gUsableScreenHeight) rect.y = 0;
}

// ---- Frequency view ------------------------------------------------------------------------------

void placeSplPage() {
  // The page may be null after an index outside the table, and the window is null once the view is
  // destroyed.
  if (!gMlsSplPage || !gMlsSplWindow) return;
  RECT client{};
  GetClientRect(gMlsSplWindow, &client);
  // The top 27 pixels are left to the tab strip. With a client height of 600, a frame of 4 and a
  // caption of 23, the page is 573 high and ends exactly at 600.
  MoveWindow(gMlsSplPage, 3, 27, client.right - GetSystemMetrics(SM_CXFRAME),
             client.bottom - GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION), TRUE);
  InvalidateRect(gMlsSplPage, nullptr, TRUE);
  ShowWindow(gMlsSplPage, SW_SHOW);
}

void showSplPage(int index) {
  gMlsSplPageIndex = index;
  if (gMlsSplPage) DestroyWindow(gMlsSplPage);
  gMlsSplPage = nullptr;
  // TCM_GETCURSEL answers -1 when no tab is selected; that index creates no page, and placeSplPage
  // then returns at once.
  if (index >= 0 && index < kFrequencyPageCount)
    gMlsSplPage = CreateDialogParamA(gInstance, "TAB_MLS_Spl", gMlsSplTab, kSplPages[index].procedure, 0);
  placeSplPage();
}

void recordViewMove(HWND hwnd, int entry, LPARAM lParam) {
  if (!hasNormalPlace(hwnd)) return;  // a title bar or the whole client area is no place to reopen at
  WindowRect& rect = gWindowRects[entry];
  rect.x = static_cast<short>(LOWORD(lParam)) - GetSystemMetrics(SM_CXFRAME);
  rect.y = static_cast<short>(HIWORD(lParam)) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYFRAME);
  if (rect.x > gUsableScreenWidth) rect.x = 0;
  if (rect.y > gUsableScreenHeight) rect.y = 0;
}

// Takes the outer size, not the client size. A corner off the usable screen goes back to 0, and a
// size larger than the screen is cut to it.
void recordViewSize(int entry, int width, int height) {
  WindowRect& rect = gWindowRects[entry];
  rect.width = width;
  rect.height = height;
  if (rect.x < 0 || rect.x > gUsableScreenWidth) rect.x = 0;
  if (rect.y < 0 || rect.y > gUsableScreenHeight) rect.y = 0;
  rect.width = std::min(rect.width, gUsableScreenWidth);
  rect.height = std::min(rect.height, gUsableScreenHeight);
}

// The tab and its page fill the client area; the size is remembered while the view is neither
// minimised nor maximised.
void onSplSize(HWND hwnd, LPARAM lParam) {
  const int cw = LOWORD(lParam), ch = HIWORD(lParam);
  const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
  // Set before the title and the page are refreshed. A client area of 800 by 600 gives a plot of
  // 795 by 567.
  gMlsPlotWidth = cw - 5;
  gMlsPlotHeight = ch - 33;
  // WM_SIZE reports the client area, so both frames and the caption are added back. With a frame
  // of 4 and a caption of 23, 800 by 600 is remembered as 808 by 631.
  if (hasNormalPlace(hwnd)) recordViewSize(kSplEntry, cw + 2 * fx, ch + cap + 2 * fy);
  resetMlsFrequencyTitle();
  if (gMlsSplTab) {
    MoveWindow(gMlsSplTab, 0, 0, cw, ch, TRUE);
    ShowWindow(gMlsSplTab, SW_SHOW);
  }
  placeSplPage();
}

// ---- Impulse view --------------------------------------------------------------------------------

void onImpulseScroll(HWND view, WPARAM wParam) {
  int position = gImpulseScrollPos;
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: position -= 50; break;
    case SB_LINERIGHT: position += 50; break;
    case SB_PAGELEFT: position -= kImpulseViewSamples; break;
    case SB_PAGERIGHT: position += kImpulseViewSamples; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = HIWORD(wParam); break;
    default: break;
  }
  // A line left from 30 gives -20, which becomes 0.
  position = std::clamp(position, 0, kImpulseScrollMax);
  // Requests that change nothing, such as SB_ENDSCROLL or a step beyond either end, stop here
  // without recomputing the curves.
  if (GetScrollPos(view, SB_HORZ) == position) return;
  // Stored before the curves and title are refreshed, so that code reading the global there finds
  // the new position.
  gImpulseScrollPos = position;
  updateImpulseDisplayCurves();
  SetScrollPos(view, SB_HORZ, position, TRUE);
  setImpulseViewTitle(true);
}

}  // namespace

// Does nothing when the view is already open. WM_CREATE also sets the handle, because the view's
// own setup needs it before this assignment happens.
void openMlsSplView() {
  if (!gMlsSplWindow) gMlsSplWindow = createMdiView("MLS_SPL_Child", kSplEntry);
}

void openMlsImpulseView() {
  if (!gMlsImpulseWindow) gMlsImpulseWindow = createMdiView("MLS_IMP_Child", kImpulseEntry);
}

void selectMlsSplPage(int n) {
  if (!gMlsSplWindow) return;
  if (gMlsSplTab) SendMessageA(gMlsSplTab, TCM_SETCURSEL, static_cast<WPARAM>(n), 0);
  // TCM_SETCURSEL raises no TCN_SELCHANGE, so one is sent by hand. Its null hwndFrom tells the
  // view to take the page from wParam instead of asking the tab.
  NMHDR notice{nullptr, 0, static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageA(gMlsSplWindow, WM_NOTIFY, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&notice));
}

INT_PTR CALLBACK mlsControlDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      gMlsControlDialog = dialog;
      onControlInit(dialog);
      break;
    case WM_NOTIFY: {
      const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
      if (notice && notice->code == static_cast<UINT>(TCN_SELCHANGE))
        showControlPage(static_cast<int>(SendMessageA(notice->hwndFrom, TCM_GETCURSEL, 0, 0)));
      break;
    }
    case WM_MOVE:
      onControlMove(lParam);
      break;
    case WM_SYSCOMMAND:
      // The low four bits of wParam are used internally by the system and must be masked off
      // before comparing.
      if ((wParam & 0xFFF0) == SC_CLOSE) DestroyWindow(dialog);
      break;
    case WM_DESTROY:
      if (gMlsControlDialog == dialog) gMlsControlDialog = nullptr;
      // Page and tab are child windows that the system destroys with the dialog, so only the
      // handles are dropped.
      gMlsControlPage = nullptr;
      gMlsControlTab = nullptr;
      // After a run or a load the driver's curves hold SPL.
      if (gMlsCaptureValid == 1 && gCurrentDriver) gCurrentDriver->impedanceMode = 0;
      break;
  }
  return 0;
}

LRESULT CALLBACK mlsSplChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      RECT client{};
      GetClientRect(hwnd, &client);
      // Must come before placeSplPage, which returns early while this handle is null.
      gMlsSplWindow = hwnd;
      gMlsSplTab = createTab(hwnd, 0, 0, client.right, client.bottom);
      for (int i = 0; i < kFrequencyPageCount; ++i) insertTab(gMlsSplTab, i, kSplPages[i].label);
      gMlsSplPageIndex = 0;
      gMlsSplPage = CreateDialogParamA(gInstance, "TAB_MLS_Spl", gMlsSplTab, kSplPages[0].procedure, 0);
      placeSplPage();
      break;
    }
    case WM_NOTIFY: {
      const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
      if (!notice || notice->code != static_cast<UINT>(TCN_SELCHANGE)) break;
      // A real click carries the tab's handle and the tab is asked for its selection; the notice
      // from selectMlsSplPage carries the page in wParam.
      const int index = notice->hwndFrom == gMlsSplTab && gMlsSplTab
                            ? static_cast<int>(SendMessageA(gMlsSplTab, TCM_GETCURSEL, 0, 0))
                            : static_cast<int>(LOWORD(wParam));
      showSplPage(index);
      return 0;
    }
    case WM_MOVE:
      recordViewMove(hwnd, kSplEntry, lParam);
      resetMlsFrequencyTitle();
      break;
    case WM_SIZE:
      // Breaking rather than returning passes the message on to DefMDIChildProc, which needs
      // WM_SIZE to maximise and restore a child properly.
      if (!IsIconic(hwnd)) onSplSize(hwnd, lParam);  // a title bar has nothing to lay out
      break;
    case WM_DESTROY:
      if (gMlsSplWindow == hwnd) gMlsSplWindow = nullptr;
      gMlsSplTab = nullptr;
      gMlsSplPage = nullptr;
      break;
  }
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK mlsImpChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      gMlsImpulseWindow = hwnd;
      // The range goes first because a scroll position is limited to the current range. The
      // position is a global, so a reopened view starts where the last one stood.
      SetScrollRange(hwnd, SB_HORZ, 0, kImpulseScrollMax, FALSE);
      SetScrollPos(hwnd, SB_HORZ, gImpulseScrollPos, TRUE);
      break;
    case WM_HSCROLL:
      onImpulseScroll(hwnd, wParam);
      return 0;
    case WM_PAINT: {
      // Widens the update region to the whole client area before BeginPaint, so the plot is erased
      // and redrawn entire even if only a strip was uncovered.
      InvalidateRect(hwnd, nullptr, TRUE);
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      drawImpulsePlot(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_KEYDOWN:
      onImpulseViewArrowKey(hwnd, wParam);
      break;
    case WM_LBUTTONDOWN:
      onImpulseViewClick(hwnd, lParam);
      return 0;
    case WM_LBUTTONUP:
      return 0;
    case WM_MOUSEMOVE:
      if (gUseSavedBuffer == 1 && gAudioRunning.load() == 1) SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      return 0;
    case WM_RBUTTONDOWN:
      if (gFrameWindow && gAppHooks.copyWindowToClipboard) gAppHooks.copyWindowToClipboard(gFrameWindow);
      break;
    case WM_MOVE:
      recordViewMove(hwnd, kImpulseEntry, lParam);
      setImpulseViewTitle(true);
      break;
    case WM_SIZE: {
      if (IsIconic(hwnd)) break;  // a minimised view keeps its size to reopen at
      // Kept for a maximised view too, as the current client size; only the remembered place is
      // guarded below.
      gImpulseViewWidth = LOWORD(lParam);
      gImpulseViewHeight = HIWORD(lParam);
      const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
      if (hasNormalPlace(hwnd))   // nor does a maximised one take that size
        recordViewSize(kImpulseEntry, gImpulseViewWidth + 2 * fx,
                       gImpulseViewHeight + GetSystemMetrics(SM_CYCAPTION) + 2 * fy + GetSystemMetrics(SM_CYHSCROLL));
      setImpulseViewTitle(true);
      break;
    }
    case WM_DESTROY:
      if (gMlsImpulseWindow == hwnd) gMlsImpulseWindow = nullptr;
      break;
  }
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}
