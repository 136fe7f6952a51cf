// Project files: open and save dialogs, the exact-size reader, applying a project and the writer.
#include "files/project_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/file_image.h"
#include "core/frame_globals.h"
#include "core/record_texts.h"
#include "core/shared.h"
#include "exact_image.h"
#include "file_dialogs.h"

namespace {

// Each filter entry is a label and a pattern, both ending in NUL. The literal's own terminator
// adds the second NUL that closes the list, so the written \0 at the end must stay.
constexpr char kProjectFilter[] = "Project Files (*.HIF)\0*.hif\0";
constexpr const char* kNotRecognized = "This Project File is NOT Recognized";
constexpr int kOutputQueueMax = 4;
constexpr int kIrWindowTypeCount = 10;
constexpr int kIrWindowTypeDefault = 6;  // Hanning
constexpr int kIrWindowLengthDefault = 256;
constexpr int kIrBufferClearedFloats = 262144;
constexpr float kQlmGainFloor = 0.1f;
constexpr float kQlmGainDefault = 0.5f;

// The one open/save dialog description of project files, kept for the program's lifetime.
OPENFILENAMEA sProjectDialog{};

bool inRange(std::int32_t value, int first, int last) { return value >= first && value <= last; }

// One value out of range refuses the whole project, unlike the fields repairSettings() mends.
// Indexes stop at count - 1, while outputQueueBuffers is a count and may equal kOutputQueueMax, so
// 4 passes and 5 fails.
bool settingsUsable(const ProjectSettings& s) {
  return inRange(s.OV_Sampling, 0, kSampleRateCount - 1) && inRange(s.bufferSizeIndex, 0, kBufferSizeCount - 1) &&
         inRange(s.outputMode, 0, kOutputModeCount - 1) && inRange(s.inputMode, 0, kInputModeCount - 1) &&
         inRange(s.bassMode, 0, kBassModeCount - 1) && inRange(s.captureDeviceIndex, 0, kMaxEndpoints - 1) &&
         inRange(s.renderDeviceIndex, 0, kMaxEndpoints - 1) && inRange(s.spareDeviceIndex, 0, kMaxEndpoints - 1) &&
         inRange(s.outputQueueBuffers, 0, kOutputQueueMax);
}

// These are counts, not indexes: 0 is an empty network and a completely full table still passes.
bool blockUsable(const ChannelNetworkBlock& block) {
  return inRange(block.netCount, 0, kMaxNets) && inRange(block.wireCount, 0, kMaxWires) &&
         inRange(block.componentCount, 0, kMaxComponents);
}

// Values that have a harmless default take it instead of refusing the whole project.
void repairSettings(ProjectSettings& s) {
  for (int port = 0; port < kOutputPorts; ++port) {
    IrWindowSetting& window = s.irWindows[port];
    // An unknown type becomes Hanning: 10 fails the 0..9 test and turns into 6.
    if (!inRange(window.windowType, 0, kIrWindowTypeCount - 1)) window.windowType = kIrWindowTypeDefault;
    if (window.windowLength <= 0) window.windowLength = kIrWindowLengthDefault;
  }
  if (!inRange(s.irOptimizationMethod(), 0, 1)) s.irOptimizationMethod() = 0;
  // A gain below the floor takes the default rather than the floor: 0.05 becomes 0.5, not 0.1.
  if (!(s.qlmGain >= kQlmGainFloor)) s.qlmGain = kQlmGainDefault;  // also when not a number
}

// Ties the hourglass to a scope, so every early return brings the arrow back.
class WaitCursor {
 public:
  WaitCursor() { SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }
  ~WaitCursor() { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }
};

}  // namespace

// ---- Dialogs -------------------------------------------------------------------------------------

void initProjectFileDialog(HWND owner) { initFileDialog(sProjectDialog, owner, kProjectFilter, "hif"); }

// Returns 0 both when no file was chosen and when the chosen one was refused, 1 once the project
// is applied.
int openProjectFile(HWND owner, char* path, char* title) {
  if (!runFileDialog(sProjectDialog, FileDialogKind::Open, owner, path, title)) return 0;
  return readProjectFile(owner, path);
}

int saveProjectFileAs(HWND owner, char* path, char* title) {
  if (!runFileDialog(sProjectDialog, FileDialogKind::Save, owner, path, title)) return 0;
  return writeProjectFile(owner, path);
}

// ---- Reading and applying ------------------------------------------------------------------------

bool projectIsUsable(const ProjectRecord& project) {
  return settingsUsable(project.settings) &&
         std::all_of(std::begin(project.channels), std::end(project.channels), blockUsable);
}

int readProjectFile(HWND owner, const char* path) {
  WaitCursor wait;
  // The block area of pr_file is only a transfer area (the live networks are gChannelNetworks),
  // so the blocks may be read straight into it; the live tail waits until the file proved good.
  ProjectSettings tail{};
  const auto blocks = std::as_writable_bytes(std::span(pr_file->channels));
  // The two destinations stand in file order, channel blocks first and settings after them,
  // matching the single record writeProjectFile() saves.
  switch (readExactImage(path, {blocks, recordBytes(tail)})) {
    case ExactReadResult::NotOpened:
      warnFileProblem(owner, path, errno);
      return 0;
    case ExactReadResult::WrongSize:
    case ExactReadResult::Truncated:
      warnFileProblem(owner, kNotRecognized);
      return 0;
    case ExactReadResult::Complete:
      break;
  }
  // Texts from a file may lack their NUL, so they are terminated before anything is applied.
  for (ChannelNetworkBlock& block : pr_file->channels) terminateTexts(block);
  terminateTexts(tail);
  if (!settingsUsable(tail) || !std::all_of(std::begin(pr_file->channels), std::end(pr_file->channels), blockUsable)) {
    warnFileProblem(owner, kNotRecognized);
    return 0;
  }
  pr_file->settings = tail;
  applyProjectFile();
  return 1;
}

// Copies pr_file into the live networks and globals. The result runs opposite to the reader and
// writer: 0 means applied, 1 means refused with nothing changed.
int applyProjectFile() {
  ProjectRecord& project = *pr_file;
  if (!projectIsUsable(project)) return 1;
  ProjectSettings& s = project.settings;
  // Works on pr_file itself, so the globals set below and a later save both get the repaired
  // values.
  repairSettings(s);
  for (int channel = 0; channel < kChannelCount; ++channel)
    std::memcpy(gChannelNetworks[channel], &project.channels[channel], sizeof(ChannelNetworkBlock));
  gBassMode = s.bassMode;
  OV_Buffer_Size = s.bufferSizeIndex;
  // Every buffer in gIrBuffers must hold at least 262,144 floats.
  for (float* buffer : gIrBuffers) std::fill_n(buffer, kIrBufferClearedFloats, 0.0f);
  gIrOptimizationMethod = s.irOptimizationMethod();
  gOutputMode = s.outputMode;
  gInputMode = s.inputMode;
  gWideWindow = s.wideWindow;
  gCapture24Bit = s.capture24Bit;
  gCaptureEndpointIndex = s.captureDeviceIndex;
  gRenderEndpointIndex = s.renderDeviceIndex;
  gSpareDeviceIndex = s.spareDeviceIndex;
  return 0;
}

// ---- Writing -------------------------------------------------------------------------------------

int writeProjectFile(HWND owner, const char* path) {
  WaitCursor wait;
  // Gathers the live state into pr_file first, which stays updated even if the write then fails.
  ProjectRecord& project = *pr_file;
  for (int channel = 0; channel < kChannelCount; ++channel)
    std::memcpy(&project.channels[channel], gChannelNetworks[channel], sizeof(ChannelNetworkBlock));
  // Settings not assigned below, such as irWindows, qlmGain and OV_Sampling, are saved as pr_file
  // already holds them. A setting that applyProjectFile() copies to a global needs its counterpart
  // here, or changes to that global are lost on saving.
  ProjectSettings& s = project.settings;
  s.irOptimizationMethod() = gIrOptimizationMethod;
  s.bassMode = gBassMode;
  s.capture24Bit = gCapture24Bit;
  s.bufferSizeIndex = OV_Buffer_Size;
  s.outputMode = gOutputMode;
  s.inputMode = gInputMode;
  s.wideWindow = gWideWindow;
  s.captureDeviceIndex = gCaptureEndpointIndex;
  // Clears whatever a previously loaded project left in the reserved fields.
  std::fill(std::begin(s.reserved5308), std::end(s.reserved5308), 0);
  s.renderDeviceIndex = gRenderEndpointIndex;
  s.spareDeviceIndex = gSpareDeviceIndex;
  std::fill(std::begin(s.reserved5344), std::end(s.reserved5344), 0);
  if (!writeFileImageAtomically(path, recordBytes(project))) {
    // errno is read directly after the failed write, since another call in between could replace
    // the reason.
    warnFileProblem(owner, path, errno);
    return 0;
  }
  return 1;
}
