// Every dialog template of the program, laid out in its font's dialog units: each text fits its
// control and each group box holds what stands on it. A picture of each goes to the pictures
// folder. The platform's Open and Save As dialogs are checked as they open over a deep folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi_debug.h"
#include "platform/metrics.h"
#include "platform/resources.h"
#include "testkit/testkit.h"

namespace {

INT_PTR CALLBACK plainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

constexpr UINT kOpenFileDialog = WM_APP + 1;  // wParam: save; lParam: the OPENFILENAMEA flags
constexpr UINT kFailureBox = WM_APP + 2;      // a failure box of gBoxText
std::string gFileDialogFolder;
std::string gBoxText;

LRESULT CALLBACK hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kOpenFileDialog) {
    char file[1024] = "a-rather-long-project-name-for-a-three-way-system.hif";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd;
    ofn.lpstrFilter =
        "All Drivers (*.WFR;*.UBA;*.MRD;*.TWE,*.STW)\0*.wfr;*.uba;*.mrd;*.twe;*.stw\0All Files (*.*)\0*.*\0";
    ofn.nFilterIndex = 2;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = gFileDialogFolder.c_str();
    ofn.Flags = static_cast<DWORD>(lParam);
    const BOOL chosen = wParam ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    EXPECT_FALSE(chosen);  // the test cancels
    return 0;
  }
  if (msg == kFailureBox) {
    EXPECT_EQ(MessageBoxA(hwnd, gBoxText.c_str(), "OV Message", MB_OK | MB_ICONHAND), IDOK);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND makeHost(testkit::UiThread& ui) {
  HWND host = nullptr;
  ui.run([&] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = hostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "TextFitHost";
    RegisterClassA(&wc);
    host = CreateWindowExA(0, "TextFitHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1900,
                           1000, nullptr, nullptr, wc.hInstance, nullptr);
  });
  return host;
}

TEST(TextFit, EveryTemplateTextFitsItsControl) {
  testkit::UiThread ui;
  ui.start();
  HWND host = makeHost(ui);
  ASSERT_NE(host, nullptr);

  const std::vector<const platform::DialogTemplate*> templates = platform::dialogTemplates();
  ASSERT_FALSE(templates.empty());
  for (const platform::DialogTemplate* t : templates) {
    SCOPED_TRACE(t->name);
    // The dialog procedures are not run: controls keep the texts of the template.
    platform::DialogTemplate copy = *t;
    copy.style |= DS_NOFAILCREATE;
    copy.style &= ~static_cast<DWORD>(DS_CENTER);
    HWND dialog = nullptr;
    ui.run([&] {
      dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &copy, host, plainDialogProc, 0);
      if (dialog) ShowWindow(dialog, SW_SHOWNORMAL);
    });
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ui.textFitProblems(dialog), std::vector<std::string>{});
    EXPECT_TRUE(ui.writePng(dialog, testkit::pictureFolder() / ("template_" + std::string(t->name) + ".png")));
    ui.run([&] { DestroyWindow(dialog); });
  }
  ui.run([&] { DestroyWindow(host); });
  ui.stop();
}

// The Open dialog with its read-only box and the Save As dialog, listing a folder whose path is
// wider than the dialog and names of every length.
TEST(TextFit, TheFileDialogsFitTheirTexts) {
  testkit::TempDir dir;
  std::filesystem::path deep = dir.path();
  for (const char* part : {"loudspeaker-projects", "three-way-systems", "measurements-and-drivers", "version-2"})
    deep /= part;
  std::filesystem::create_directories(deep / "a folder with a long name of its own, longer than the column");
  for (const char* name : {"w.wfr", "a-driver-file-name-longer-than-the-name-column-of-the-list-view.wfr", "notes.txt",
                           "Tweeter 25mm.TWE"})
    std::ofstream(deep / name) << std::string(123456, 'x');
  gFileDialogFolder = deep.string();

  testkit::UiThread ui;
  ui.start();
  HWND host = makeHost(ui);
  ASSERT_NE(host, nullptr);
  const struct {
    const char* picture;
    bool save;
    DWORD flags;
  } cases[] = {{"file_dialog_open_read_only.png", false, OFN_CREATEPROMPT},
               {"file_dialog_save_as_deep_folder.png", true, OFN_OVERWRITEPROMPT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    ui.expectFileDialogWindow();
    ui.post(host, kOpenFileDialog, c.save, static_cast<LPARAM>(c.flags));
    ui.waitIdle();
    HWND dialog = ui.modalDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ui.listItems(ui.control(dialog, lst1)).size(), 6u);  // "..", the folder, four files
    EXPECT_EQ(ui.textFitProblems(dialog), std::vector<std::string>{});
    EXPECT_TRUE(ui.writePng(dialog, testkit::pictureFolder() / c.picture));
    ui.key(VK_ESCAPE);
    EXPECT_EQ(ui.modalDialog(), nullptr);
  }
  ui.expectScriptsUsed();
  ui.run([&] { DestroyWindow(host); });
  ui.stop();
}

// The failure box for a path too long for a line, on a screen 1,280 pixels wide, and a box of more
// lines than a small screen holds: the box, frame and title bar included, lies within the work
// area; the path is broken within itself between lines that fit, every character of it drawn.
TEST(TextFit, AFailureBoxStaysWithinTheWorkArea) {
  const std::string file = "/tweeter-left-copy.wfr";
  std::string path = "/home/listener";
  while (path.size() < 282) path += "/measurements-of-the-living-room";
  path.resize(282 - file.size());
  path += file;
  std::string manyLines = "Unable To OPEN Driver File";
  for (int i = 0; i < 60; ++i) manyLines.append("\n").append(path, 0, 40);
  std::string failure = "Unable To OPEN Driver File\n\n";
  failure.append(path).append(": No such file or directory");
  std::string failureDrawn = "UnableToOPENDriverFile";
  failureDrawn.append(path).append(":Nosuchfileordirectory");
  const struct {
    const char* picture;
    RECT screen;
    RECT work;
    std::string text;
    std::string drawn;  // what the lines drawn read when joined, blanks left out
  } cases[] = {
      {"message_box_long_path.png", {0, 0, 1280, 1024}, {0, 0, 1280, 1000},
       failure, failureDrawn},
      {"message_box_many_lines.png", {0, 0, 800, 600}, {0, 24, 800, 600}, manyLines, ""},
  };
  testkit::UiThread ui;
  ui.start();
  HWND host = makeHost(ui);
  ASSERT_NE(host, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    platform::setSystemMetric(SM_CXSCREEN, c.screen.right);
    platform::setSystemMetric(SM_CYSCREEN, c.screen.bottom);
    platform::setWorkArea(c.work);
    gBoxText = c.text;
    ui.expectMessageBoxWindow("Unable To OPEN Driver File");
    ui.post(host, kFailureBox);
    ui.waitIdle();
    HWND box = ui.modalDialog();
    ASSERT_NE(box, nullptr);
    RECT outer{};
    GetWindowRect(box, &outer);
    EXPECT_GE(outer.left, c.work.left);
    EXPECT_GE(outer.top, c.work.top);
    EXPECT_LE(outer.right, c.work.right);
    EXPECT_LE(outer.bottom, c.work.bottom);
    EXPECT_EQ(ui.textFitProblems(box), std::vector<std::string>{});
    if (!c.drawn.empty()) {
      std::string drawn;
      int lines = 0;
      for (const platform::TextRecord& t : platform::recordedTexts(box)) {
        if (t.wholeWindow || t.text == "OK" || t.text == "X") continue;
        for (char ch : t.text)
          if (ch != ' ') drawn += ch;
        ++lines;
      }
      EXPECT_EQ(drawn, c.drawn);
      EXPECT_GE(lines, 4) << "the path is broken into lines";
    }
    EXPECT_TRUE(ui.writePng(box, testkit::pictureFolder() / c.picture));
    ui.clickControl(box, IDOK);
    EXPECT_EQ(ui.modalDialog(), nullptr);
  }
  platform::resetSystemMetrics();
  ui.expectScriptsUsed();
  ui.run([&] { DestroyWindow(host); });
  ui.stop();
}

}  // namespace
