// The frame's menu commands: driver and project files, converters, exports, tool windows,
// player modes and help.
#include "frame_commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/channel_network.h"
#include "app/frame.h"
#include "core/paths.h"
#include "core/shared.h"
#include "app/window_management.h"
#include "design/driver_curves.h"
#include "files/driver_file.h"
#include "files/import_converters.h"
#include "files/ir_export.h"
#include "files/profiles.h"
#include "files/project_file.h"
#include "files/spl_phase_export.h"
#include "player/player_dialogs.h"
#include "network/layouts.h"
#include "resources/system_design_dialog.h"

namespace {

constexpr const char* kBlockSizeTexts[kBufferSizeCount] = {"0512", "1024", "2048", "4096"};
constexpr const char* kRateTexts[kSampleRateCount] = {"44", "48", "96"};

// Beeps and asks a Yes/No question; true on Yes.
bool confirm(HWND frame, const char* question, const char* caption) {
  MessageBeep(MB_ICONWARNING);
  return MessageBoxA(frame, question, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Replaces a File-menu item's text by a remembered path, keeping its command id.
void setMenuPath(UINT commandId, const char* path) {
  ModifyMenuA(gFileMenu, commandId, MF_BYCOMMAND | MF_STRING, commandId, path);
}

void setCheck(HWND dialog, int id, bool on) {
  CheckDlgButton(dialog, id, BST_UNCHECKED);
  if (on) CheckDlgButton(dialog, id, BST_CHECKED);
}

// Shows the HBT editor window and dialog over a new driver.
void showNewDriver(HWND frame) {
  prepareDriverCurves();
  createHbtEditorWindow();
  openToolDialog(ToolDialog::HbtEditor, frame);
}

// Runs a modal dialog with the players' keyboard shortcuts held off.
void runModal(HWND frame, const char* templateName, DLGPROC procedure) {
  gModalDialogOpen = 1;
  DialogBoxParamA(gInstance, templateName, frame, procedure, 0);
  gModalDialogOpen = 0;
}

}  // namespace

// ---- Driver files --------------------------------------------------------------------------------

void proposeDriverFileName(char* text, std::size_t size) {
  const std::string suffix = std::string("_") + kBlockSizeTexts[std::clamp(OV_Buffer_Size, 0, kBufferSizeCount - 1)] +
                             "b_" + kRateTexts[std::clamp(pr_file->settings.OV_Sampling, 0, kSampleRateCount - 1)] + "k";
  const std::size_t nameStart = static_cast<std::size_t>(fileNamePart(text) - text);
  const std::string whole(text);
  const std::string name = whole.substr(nameStart);
  // The extension's dot is looked for down to the name's second character, so ".wfr" alone is a
  // name without an extension.
  const std::size_t dot = name.size() > 1 ? name.rfind('.') : std::string::npos;
  const bool hasExtension = dot != std::string::npos && dot >= 1;
  std::string stem = whole.substr(0, nameStart) + (hasExtension ? name.substr(0, dot) : std::string());
  // A name proposed before (a cancelled Save Driver As leaves it) ends in a suffix already: it is
  // replaced, so the name says the current format once.
  for (const char* block : kBlockSizeTexts)
    for (const char* rate : kRateTexts) {
      const std::string earlier = std::string("_") + block + "b_" + rate + "k";
      if (stem.size() - nameStart >= earlier.size() && stem.ends_with(earlier)) stem.resize(stem.size() - earlier.size());
    }
  const std::string tail = suffix + (hasExtension ? name.substr(dot) : std::string());
  if (stem.size() + tail.size() + 1 > size) stem.resize(size > tail.size() + 1 ? size - tail.size() - 1 : 0);
  copyBounded(text, size, (stem + tail).c_str());
}

void openDriverFlow(HWND frame) {
  if (!confirm(frame, "Last chance to save current data !\n\nDO YOU WISH TO LOAD NEW DRIVER ?", "OV MEssage")) return;
  gModalDialogOpen = 1;
  initDriverFileDialog(frame);
  const int result = openDriverFile(frame, gDriverFilePath, gDriverFileTitle);
  UpdateWindow(frame);
  gModalDialogOpen = 0;
  if (result != 1) return;
  closeToolWindows();
  closeSettingsWindows();
  closeDesignAndPlayerWindows();
  showNewDriver(frame);
  setFrameTitleWithPath(gDriverFilePath);
  copyBounded(gPreferences->lastDriverPath, kPathSize, gDriverFilePath);
  setMenuPath(kCmdLastDriver, gPreferences->lastDriverPath);
}

void saveDriverFlow(HWND frame) {
  gModalDialogOpen = 1;
  initDriverFileDialog(frame);
  proposeDriverFileName(gDriverFileTitle, kPathSize);
  proposeDriverFileName(gDriverFilePath, kPathSize);
  const int result = saveDriverFileAs(frame, gDriverFilePath, gDriverFileTitle);
  UpdateWindow(frame);
  gModalDialogOpen = 0;
  if (result == 1) setFrameTitleWithPath(gDriverFilePath);
}

// ---- Project files -------------------------------------------------------------------------------

void openProjectFlow(HWND frame) {
  if (!confirm(frame, "Last chance to save current data !\n\nDO YOU WISH TO LOAD NEW PROJECT ?", kMessageCaption))
    return;
  closeSettingsWindows();
  // The project in memory stays whole until a file has been read and accepted: a cancelled
  // dialog or a refused file leaves the networks, the panes that draw them and a later save as
  // they were. An accepted file replaces the nine blocks whole; only the working network, which
  // still holds a channel of the old project, is cleared.
  gModalDialogOpen = 1;
  initProjectFileDialog(frame);
  const int result = openProjectFile(frame, gProjectFilePath, gProjectFileTitle);
  UpdateWindow(frame);
  gModalDialogOpen = 0;
  if (result == 0) return;
  resetWorkingNetwork();
  closeToolWindows();
  closeDesignAndPlayerWindows();
  createConfigurationWindow(pr_file->settings.systemConfiguration);
  if (HWND design = openToolDialog(ToolDialog::SystemDesign, frame)) {
    setCheck(design, system_design_dialog::kSplOnlyEqCheck, pr_file->settings.splOnlyEq == 1);
    setCheck(design, system_design_dialog::kWideWindowCheck, gWideWindow == 1);
  }
  setFrameTitleWithPath(gProjectFilePath);
  copyBounded(pr_file->settings.projectPath, kPathSize, gProjectFilePath);
  copyBounded(gPreferences->lastProjectPath, kPathSize, gProjectFilePath);
  setMenuPath(kCmdLastProject, gPreferences->lastProjectPath);
  if (gPreferences->autostart == 1) SetTimer(frame, kAutostartStepTimerId, 500, nullptr);
}

void saveProjectFlow(HWND frame) {
  gModalDialogOpen = 1;
  initProjectFileDialog(frame);
  const int result = saveProjectFileAs(frame, gProjectFilePath, gProjectFileTitle);
  UpdateWindow(frame);
  gModalDialogOpen = 0;
  if (result == 1) setFrameTitleWithPath(gProjectFilePath);
}

// ---- Converters and exports ----------------------------------------------------------------------

void importFlow(HWND frame, UINT commandId) {
  int result = 0;
  gModalDialogOpen = 1;
  switch (commandId) {
    case kCmdImportImp:
      initImpImportDialog(frame);
      result = chooseImpImportFile(frame, gImpImportPath, gImpImportTitle);
      break;
    case kCmdImportLms:
    case kCmdImportLmsHidden:
      initLmsImportDialog(frame);
      result = chooseLmsImportFile(frame, gLmsImportPath, gLmsImportTitle);
      break;
    default:
      initClioImportDialog(frame);
      result = chooseClioImportFile(frame, gClioImportPath, gClioImportTitle);
      break;
  }
  gModalDialogOpen = 0;
  if (result != 1) {
    UpdateWindow(frame);
    return;
  }
  mdiDestroy(gPreferencesWindow);
  closeToolWindows();
  closeDesignAndPlayerWindows();
  showNewDriver(frame);
}

void exportSplPhase(HWND frame) {
  gModalDialogOpen = 1;
  initSplPhaseExportDialog(frame);
  exportDriverSplPhase(frame, gSplPhaseExportPath, gSplPhaseExportTitle);
  gModalDialogOpen = 0;
}

void exportImpulseResponse(HWND frame) {
  closeSettingsWindows();
  closeToolWindows();
  createIrWindow();
  createIrSplWindow();
  runModal(frame, "ExportImpulseResponse", exportImpulseResponseDlgProc);
  for (HWND window : {gIrWindow, gIrSplWindow})
    if (window != nullptr) SendMessageA(gMdiClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(window), 0);
}

void positionIrWindows() {
  if (gIrWindow == nullptr) createIrWindow();
  if (gIrSplWindow == nullptr) createIrSplWindow();
}

// ---- Tool and settings windows -------------------------------------------------------------------

// The two settings windows share their control handles, so they are never open together.
void openPreferences() {
  closeDesignAndPlayerWindows();
  closeToolWindows();
  if (gPreferencesWindow == nullptr && gPenColourWindow == nullptr) createPreferencesWindow();
}

void openPenColours(HWND frame) {
  if (gPreferencesWindow != nullptr || gPenColourWindow != nullptr) return;
  createPenColourWindow();
  UpdateWindow(frame);
}

void openDiffractionModel(HWND frame) {
  closeDesignAndPlayerWindows();
  closeSettingsWindows();
  closeToolWindows();
  createDiffractionWindow();
  openToolDialog(ToolDialog::Diffraction, frame);
}

void openFileEditor(HWND frame) {
  closeDesignAndPlayerWindows();
  closeSettingsWindows();
  closeToolWindows();
  createHbtEditorWindow();
  openToolDialog(ToolDialog::HbtEditor, frame);
}

void assignProfiles(HWND frame) {
  runModal(frame, "ProjectFile", profileFilesDlgProc);
  UpdateWindow(frame);
}

void openPlayerMode(HWND frame) {
  closeSettingsWindows();
  closeToolWindows();
  closeDesignAndPlayerWindows();
  openToolDialog(ToolDialog::Player, frame);
}

void openWavePlayerMode(HWND frame) {
  closeSettingsWindows();
  closeToolWindows();
  closeDesignAndPlayerWindows();
  openToolDialog(ToolDialog::Playlist, frame);
  openToolDialog(ToolDialog::WavePlayer, frame);
}

void openMlsMeasurements(HWND frame) {
  closeSettingsWindows();
  closeDesignAndPlayerWindows();
  mdiDestroy(gDiffractionWindow);
  destroyDialog(gDiffractionDialog);
  mdiDestroy(gHbtEditorWindow);
  destroyDialog(gHbtDialog);
  openToolDialog(ToolDialog::MlsControl, frame);
}

// ---- Help and About ------------------------------------------------------------------------------

void showHelp(HWND frame) {
  closeDesignAndPlayerWindows();
  const bool fits = buildFullPath("Orvanta_Help.CHM");
  const INT_PTR result =
      fits ? reinterpret_cast<INT_PTR>(ShellExecuteA(gFrameWindow, "open", gFullPath, nullptr, nullptr, SW_SHOWNORMAL)) : 0;
  if (result <= 32) MessageBoxA(gFrameWindow, "Unable To Locate Orvanta_Help.CHM File", kMessageCaption, MB_OK);
}

void showAbout(HWND frame) {
  MessageBoxA(frame,
              "Orvanta V10.0 - DIGITAL - 8P\n\nReal-time crossover, loudspeaker and room equaliser\n"
              "Linux edition",
              kFrameTitle, MB_OK | MB_ICONINFORMATION);
}
