// Control ids of the dialog "ExportImpulseResponse" ("Optimize / Export Impulse Response"), shared
// by its template, its procedure and the tests.
#pragma once

enum ExportImpulseResponseControl : int {
  kIrOutputList = 6502,           // "1. Select Transfer Function to:" the 16 output names
  kIrWindowTypeList = 6505,       // "2. Select FFT Window:" the 10 window types
  kIrOptimizeButton = 6503,       // "3. IR Optimization"
  kIrMethod1Check = 6516,
  kIrMethod2Check = 6517,
  kIrOptList = 6506,              // the 49 "Opt = %d" entries
  kIrSummaryList = 6513,          // "4. IR Windows summary:" one line per output
  kIrHidePhaseList = 6515,        // "Hide Phase Below:"
  kIrShowReferenceCheck = 6514,   // "Show Reference SPL"
  kIrLongerFftCheck = 6512,       // "Use Longer FFT"
  kIrClearSplButton = 6504,       // "Clear SPL Response"
  kIrGainScroll = 6511,
  kIrGainText = 70,               // "IR Mag. Gain = %d"
  kIrTimeScroll = 6510,
  kIrTimeText = 60,               // "IR Time Scale = %d"
  kIrFormatList = 6501,           // "5. Select File Format:"
  kIrSaveButton = 6500,           // "Save Impulse Response"
  kIrSecondOutputList = 6526,     // "Second Transfer Function"
  kIrTemporalMaskCheck = 6518,    // option 4
  kIrConvolveDriverCheck = 6520,  // option 8
  kIrLogScaleCheck = 6521,        // option 7
  kIrMinimumPhaseCheck = 6519,    // option 5
  kIrFromMlsCheck = 6522,         // option 9
  kIrFineTimeScaleCheck = 6523,   // option 10
  kIrSumButton = 6525,            // "IR1 + IR2 Advanced by"
  kIrOffsetEdit = 6524,           // offset in samples
};
