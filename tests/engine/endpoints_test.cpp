// The endpoint lists: counts, names, the selected endpoint's identifier, list shifts, missing
// positions, the 100-entry and 511-byte limits, and the preferences window's list boxes.
#include "core/window_handles.h"
#include "engine_fixture.h"
#include "testkit/testkit.h"

namespace {

using namespace enginetest;
using platform::virtualEndpoint;

// Gives identifiers such as "{c-1}" for id(L"c", 1). The tests build the same string again to
// remove an endpoint, fail a call on it or check the selection, so flow and position together must
// stay unique.
std::wstring id(const wchar_t* flow, int i) { return std::wstring(L"{") + flow + L"-" + std::to_wstring(i) + L"}"; }

class EndpointLists : public EngineRecords {
 protected:
  // Installs a new list in place of the previous one, captures before renders. A nonzero
  // nameLength affects the captures only: each name becomes one letter repeated, cycling through
  // the alphabet, so names recur after 26 entries while identifiers stay distinct.
  void endpoints(int captures, int renders, std::size_t nameLength = 0) {
    std::vector<platform::VirtualEndpoint> list;
    for (int i = 0; i < captures; ++i) {
      std::wstring name = nameLength ? std::wstring(nameLength, L'a' + i % 26) : L"Capture " + std::to_wstring(i);
      list.push_back(virtualEndpoint(eCapture, id(L"c", i), name));
    }
    for (int i = 0; i < renders; ++i) list.push_back(virtualEndpoint(eRender, id(L"r", i), L"Output " + std::to_wstring(i)));
    platform::setAudioEndpoints(list);
  }
};

TEST_F(EndpointLists, NamesCountsAndTheSelectedIdentifier) {
  endpoints(2, 3);
  // The indexes must be set before the listing, since it is the enumerate call that turns them
  // into identifiers.
  gCaptureEndpointIndex = 1;
  gRenderEndpointIndex = 2;
  enumerateCaptureEndpoints();
  enumerateRenderEndpoints();
  EXPECT_EQ(gCaptureEndpointCount, 2);
  EXPECT_EQ(gRenderEndpointCount, 3);
  EXPECT_STREQ(gCaptureEndpointNames[0], "Capture 0");
  EXPECT_STREQ(gCaptureEndpointNames[1], "Capture 1");
  EXPECT_STREQ(gRenderEndpointNames[2], "Output 2");
  EXPECT_EQ(std::wstring(gCaptureEndpointId.load()), id(L"c", 1));
  EXPECT_EQ(std::wstring(gRenderEndpointId.load()), id(L"r", 2));

  // An endpoint removed: positions shift, and the index selects whatever moved into place.
  const wchar_t* before = gCaptureEndpointId.load();
  ASSERT_TRUE(platform::removeAudioEndpoint(id(L"c", 0)));
  enumerateCaptureEndpoints();
  EXPECT_EQ(gCaptureEndpointCount, 1);
  EXPECT_STREQ(gCaptureEndpointNames[0], "Capture 1");
  EXPECT_EQ(std::wstring(gCaptureEndpointId.load()), id(L"c", 1)) << "index 1 is beyond the list: kept";
  EXPECT_EQ(std::wstring(before), id(L"c", 1)) << "an identifier a thread may be reading stays intact";
  // Index 0 now reaches the one endpoint left, which still carries its own identifier {c-1}
  // although it moved from position 1 to 0.
  gCaptureEndpointIndex = 0;
  enumerateCaptureEndpoints();
  EXPECT_EQ(std::wstring(gCaptureEndpointId.load()), id(L"c", 1));

  // None at all: the count becomes 0 and nothing else changes.
  endpoints(0, 0);
  enumerateCaptureEndpoints();
  EXPECT_EQ(gCaptureEndpointCount, 0);
  // The old name remains in the table, so only the count tells which entries are current.
  EXPECT_STREQ(gCaptureEndpointNames[0], "Capture 1");
}

TEST_F(EndpointLists, AHundredEndpointsAndNamesOf511BytesAtMost) {
  endpoints(103, 1, 600);
  gCaptureEndpointIndex = 100;   // beyond the table: never selected
  const wchar_t* before = gCaptureEndpointId.load();
  enumerateCaptureEndpoints();
  // The count covers the whole list, beyond the 100 names stored, so it is no safe bound for
  // indexing the name table.
  EXPECT_EQ(gCaptureEndpointCount, 103);
  EXPECT_EQ(std::strlen(gCaptureEndpointNames[0]), 511u);
  EXPECT_EQ(std::strlen(gCaptureEndpointNames[99]), 511u);
  EXPECT_EQ(gCaptureEndpointNames[99][0], 'a' + 99 % 26);
  // This compares pointers, not text: even an equal string at another address would fail.
  EXPECT_EQ(gCaptureEndpointId.load(), before);
}

TEST_F(EndpointLists, AFailureInsideTheListingStopsAtThatPosition) {
  endpoints(3, 1);
  gCaptureEndpointIndex = 2;
  enumerateCaptureEndpoints();
  const wchar_t* before = gCaptureEndpointId.load();
  endpoints(3, 1);
  platform::failAudioCall(platform::AudioCall::OpenPropertyStore, E_OUTOFMEMORY, id(L"c", 1));
  // The first listing left "Capture 1" here, so without this marker a rewrite of the slot would go
  // unnoticed.
  std::strcpy(gCaptureEndpointNames[1], "old");
  enumerateCaptureEndpoints();
  EXPECT_EQ(gCaptureEndpointCount, 3);
  EXPECT_STREQ(gCaptureEndpointNames[0], "Capture 0");
  EXPECT_STREQ(gCaptureEndpointNames[1], "old");
  // The selected position 2 lies after the failure at 1 and is not reached, so the earlier
  // selection stands.
  EXPECT_EQ(gCaptureEndpointId.load(), before);
}

TEST_F(EndpointLists, ThePreferencesListBoxesFollowTheListing) {
  testkit::UiThread ui;
  ui.start();
  HWND window = nullptr, list = nullptr;
  // The windows are created on the UI thread because a window's messages are handled by the thread
  // that created it. The "stale" item proves that the listing empties the box before filling it.
  ui.run([&] {
    window = CreateWindowExA(0, "STATIC", "Preferences", WS_OVERLAPPED, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
    list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, window, nullptr, nullptr, nullptr);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
  });
  endpoints(1, 2);
  gRenderEndpointIndex = 1;
  gPreferencesWindow = window;
  gRenderDeviceList = list;
  ui.run([] {
    // COM is initialised per thread, so this has to happen on the UI thread before it enumerates.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    enumerateRenderEndpoints();
  });
  EXPECT_EQ(ui.listItems(list), (std::vector<std::string>{"Output 0", "Output 1"}));
  EXPECT_EQ(ui.listSelection(list), 1);
  // The globals are cleared before the window goes, so that no later listing uses dead handles.
  gPreferencesWindow = nullptr;
  gRenderDeviceList = nullptr;
  // Only the creating thread may destroy a window; the child list box goes with it.
  ui.run([&] { DestroyWindow(window); });
  ui.stop();
}

}  // namespace
