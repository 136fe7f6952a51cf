// "EnterBehringer": the lists and texts at opening, the Linkwitz and Keele rules, the limits of
// gain, Q/R and frequency, Cancel returning the opening values; and, for all three component
// dialogs, the modeless tool dialogs kept out of the way and a layout a person can read.
#include <strings.h>

#include <filesystem>

#include "core/window_handles.h"
#include "component_dialog_fixture.h"
#include "platform/resources.h"
#include "resources/network_dialogs.h"
#include "testkit/testkit.h"

namespace {

using dialogtest::ComponentDialog;
using dialogtest::kFilterDialog;

using namespace filter_element_dialog;

constexpr const char* kLinkwitz = "Option NOT Applicable To Linkwitz Filters";
constexpr const char* kWideKeele = "Option NOT Applicable To Wide Keele Filters <2.0 - 4.0>, Setting R = 3.0";
constexpr const char* kNarrowKeele = "Option NOT Applicable To Narrow Keele Filters <1.1 -- 3.0>, Setting R = 2.0";
constexpr const char* kFrequency = "Element Frequency Is Out Of Range, It Must Be Above 0 Hz";

class FilterDialog : public ComponentDialog {
 protected:
  void SetUp() override
  {
    ComponentDialog::SetUp();
    ComponentValues& v = slot();
    v.filterType = kFilterButterworth;
    v.filterSlope = kSlopeHp24;
    v.frequencyHz = 2500.0f;
    v.gainDb = -6.0f;
    v.qOrR = 0.7f;
    v.bypass = 0.0f;
  }

  // Chooses type and slope, types R, presses Done; returns whether the dialog closed.
  bool done(HWND dialog, int filterType, int slope, const char* r)
  {
    ui.chooseListItem(ui.control(dialog, kTypeList), filterType);
    ui.chooseListItem(ui.control(dialog, kSlopeList), slope);
    type(dialog, kQEdit, r);
    press(dialog, IDOK);
    return !isOpen();
  }
};

TEST_F(FilterDialog, ShowsTheFilterAtOpening)
{
  slot().bypass = 1.0f;
  HWND dialog = open(kFilterDialog);
  EXPECT_EQ(ui.text(dialog), "Filter And Voicing Element Data");
  const auto types = ui.listItems(ui.control(dialog, kTypeList));
  const auto slopes = ui.listItems(ui.control(dialog, kSlopeList));
  ASSERT_EQ(types.size(), 12u);
  ASSERT_EQ(slopes.size(), 10u);
  EXPECT_EQ(types[2], "Linkwitz");
  EXPECT_EQ(types[11], "Keele TWE");
  EXPECT_EQ(slopes[0], "LP -6dB/oct");
  EXPECT_EQ(slopes[9], "HP +48dB/oct");
  EXPECT_EQ(ui.listSelection(ui.control(dialog, kTypeList)), kFilterButterworth);
  EXPECT_EQ(ui.listSelection(ui.control(dialog, kSlopeList)), kSlopeHp24);
  EXPECT_EQ(ui.text(dialog, kFrequencyEdit), "2500.0");
  EXPECT_EQ(ui.text(dialog, kGainEdit), "-6.000000");
  EXPECT_EQ(ui.text(dialog, kQEdit), "0.700000");
  EXPECT_TRUE(ui.checked(dialog, kBypassCheck));
  press(dialog, kBypassCheck);
  EXPECT_EQ(slot().bypass, 0.0f);
  type(dialog, kFrequencyEdit, "120.5");
  press(dialog, IDOK);
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(slot().frequencyHz, 120.5f);
  EXPECT_EQ(slot().qOrR, 0.7f);
}

// Linkwitz-Riley filters exist for even orders only.
TEST_F(FilterDialog, LinkwitzTakesEvenOrdersOnly)
{
  for (int slope = 0; slope < kFilterSlopeCount; ++slope) {
    SCOPED_TRACE(kFilterSlopeNames[slope]);
    const bool odd = kFilterSlopeOrders[slope] % 2 == 1;
    HWND dialog = open(kFilterDialog);
    if (odd) ui.expectMessageBox(IDOK, kLinkwitz);
    EXPECT_EQ(done(dialog, kFilterLinkwitz, slope, "0.7"), !odd);
    EXPECT_EQ(slot().filterSlope, static_cast<float>(slope));
    if (odd) press(dialog, IDCANCEL);
  }
}

// A Keele R outside its range is replaced and shown; the second Done takes it. Other types take
// any R.
TEST_F(FilterDialog, KeeleRangesReplaceR)
{
  struct Case {
    int type;
    const char* r;
    const char* box;  // nullptr: accepted at once
    float storedR;
  };
  const Case cases[] = {
      {kFilterKeeleLpW, "2.0", nullptr, 2.0f},      {kFilterKeeleHpN, "4.0", nullptr, 4.0f},
      {kFilterKeeleLpW, "1.9", kWideKeele, 3.0f},   {kFilterKeeleHpN, "4.1", kWideKeele, 3.0f},
      {kFilterKeeleLpN, "1.1", nullptr, 1.1f},      {kFilterKeeleTwe, "3.0", nullptr, 3.0f},
      {kFilterKeeleLpN, "3.5", kNarrowKeele, 2.0f}, {kFilterKeeleTwe, "1.0", kNarrowKeele, 2.0f},
      {kFilterBessel, "9.5", nullptr, 9.5f},        {kFilterQParametric, "-4", nullptr, -4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kFilterTypeNames[c.type]) + " R " + c.r);
    HWND dialog = open(kFilterDialog);
    if (c.box != nullptr) ui.expectMessageBox(IDOK, c.box);
    EXPECT_EQ(done(dialog, c.type, kSlopeLp12, c.r), c.box == nullptr);
    EXPECT_EQ(slot().qOrR, c.storedR);
    if (c.box != nullptr) {
      EXPECT_EQ(ui.text(dialog, kQEdit), c.storedR == 3.0f ? "3.000000" : "2.000000");
      press(dialog, IDOK);
      EXPECT_FALSE(isOpen());
    }
  }
}

// Gain and Q/R are limited from above silently (the edit keeps what was typed); a frequency that
// is not above 0 Hz is refused.
TEST_F(FilterDialog, GainQAndFrequencyLimits)
{
  HWND dialog = open(kFilterDialog);
  type(dialog, kGainEdit, "150");
  type(dialog, kQEdit, "5000");
  for (const char* frequency : {"0", "-5", "nan", ""}) {
    SCOPED_TRACE(frequency);
    type(dialog, kFrequencyEdit, frequency);
    ui.expectMessageBox(IDOK, kFrequency);
    press(dialog, IDOK);
    ASSERT_TRUE(isOpen());
  }
  EXPECT_EQ(ui.text(dialog, kGainEdit), "150");
  type(dialog, kFrequencyEdit, "0.5");
  press(dialog, IDOK);
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(slot().gainDb, 100.0f);
  EXPECT_EQ(slot().qOrR, 1000.0f);
  EXPECT_EQ(slot().frequencyHz, 0.5f);

  dialog = open(kFilterDialog);
  type(dialog, kGainEdit, "-200");
  press(dialog, IDOK);
  EXPECT_EQ(slot().gainDb, -200.0f);
}

// Cancel, Escape and the close box return type, slope, frequency, gain and Q/R to the opening
// values, also after a refused Done had written them; the by-pass stays as toggled.
TEST_F(FilterDialog, CancelRestoresTheOpeningValues)
{
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    slot().bypass = 0.0f;
    HWND dialog = open(kFilterDialog);
    type(dialog, kGainEdit, "150");
    type(dialog, kFrequencyEdit, "99");
    press(dialog, kBypassCheck);
    ui.expectMessageBox(IDOK, kLinkwitz);
    EXPECT_FALSE(done(dialog, kFilterLinkwitz, kSlopeLp18, "5000"));
    EXPECT_EQ(slot().gainDb, 100.0f);
    if (way == 0) press(dialog, IDCANCEL);
    if (way == 1) ui.key(VK_ESCAPE);
    if (way == 2) ui.post(dialog, WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(dialogtest::gDialogResult, IDCANCEL);
    EXPECT_EQ(slot().filterType, static_cast<float>(kFilterButterworth));
    EXPECT_EQ(slot().filterSlope, static_cast<float>(kSlopeHp24));
    EXPECT_EQ(slot().frequencyHz, 2500.0f);
    EXPECT_EQ(slot().gainDb, -6.0f);
    EXPECT_EQ(slot().qOrR, 0.7f);
    EXPECT_EQ(slot().bypass, 1.0f);
  }
}

// While a component dialog is open the modeless tool dialogs are disabled, so their channel
// buttons cannot load another channel under it; afterwards those that were enabled are enabled
// again and one that was disabled before stays disabled.
TEST_F(ComponentDialog, ToolDialogsAreDisabledWhileAComponentDialogIsOpen)
{
  ui.run([this] {
    platform::registerDialogTemplate({"ToolStandIn", "Tool", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 300, 0, 80, 40,
                                      nullptr, 0, {platform::pushButton("Play", 11, 5, 5, 60, 14)}});
    gSystemDesignDialog = CreateDialogParamA(GetModuleHandleA(nullptr), "ToolStandIn", host, nullptr, 0);
    gPlayerDialog = CreateDialogParamA(GetModuleHandleA(nullptr), "ToolStandIn", host, nullptr, 0);
    EnableWindow(gPlayerDialog, FALSE);
  });
  for (const auto index : {dialogtest::kInputPortDialog, dialogtest::kOutputPortDialog, dialogtest::kFilterDialog}) {
    SCOPED_TRACE(dialogtest::kDialogs[index].templateName);
    open(index);
    EXPECT_FALSE(IsWindowEnabled(gSystemDesignDialog));
    ui.key(VK_ESCAPE);
    ASSERT_FALSE(isOpen());
    EXPECT_TRUE(IsWindowEnabled(gSystemDesignDialog));
    EXPECT_FALSE(IsWindowEnabled(gPlayerDialog));
  }
  ui.run([] {
    DestroyWindow(gSystemDesignDialog);
    DestroyWindow(gPlayerDialog);
    gSystemDesignDialog = gPlayerDialog = nullptr;
  });
}

// Every control lies inside the dialog and no two controls other than group boxes overlap; each
// group box holds whole controls. A PNG of each dialog is written for a person to look at.
TEST_F(ComponentDialog, LayoutsAreTidy)
{
  const std::filesystem::path folder = testkit::pictureFolder();
  for (const auto index : {dialogtest::kInputPortDialog, dialogtest::kOutputPortDialog, dialogtest::kFilterDialog}) {
    const char* name = dialogtest::kDialogs[index].templateName;
    SCOPED_TRACE(name);
    HWND dialog = open(index);
    RECT client{};
    GetClientRect(dialog, &client);
    struct Placed {
      RECT r;
      bool group;
      std::string text;
    };
    std::vector<Placed> placed;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      char className[32] = "";
      GetClassNameA(child, className, sizeof className);
      const bool group = strcasecmp(className, "Button") == 0 && (GetWindowLongA(child, GWL_STYLE) & 0xF) == BS_GROUPBOX;
      placed.push_back({r, group, ui.text(child)});
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom) << ui.text(child);
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
      for (std::size_t j = i + 1; j < placed.size(); ++j) {
        RECT overlap{};
        const Placed& a = placed[i];
        const Placed& b = placed[j];
        if (a.group != b.group) {
          // A control that touches a group box lies wholly inside it.
          const Placed& box = a.group ? a : b;
          const Placed& inner = a.group ? b : a;
          if (IntersectRect(&overlap, &box.r, &inner.r)) {
            EXPECT_TRUE(EqualRect(&overlap, &inner.r)) << '"' << inner.text << "\" in \"" << box.text << '"';
          }
          continue;
        }
        if (a.group) continue;
        EXPECT_FALSE(IntersectRect(&overlap, &a.r, &b.r)) << '"' << a.text << "\" and \"" << b.text << '"';
      }
    EXPECT_EQ(ui.textFitProblems(dialog), std::vector<std::string>{});
    EXPECT_TRUE(ui.writePng(dialog, folder / (std::string(name) + ".png")));
    ui.key(VK_ESCAPE);
  }
}

}  // namespace
