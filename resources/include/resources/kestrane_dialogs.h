// Control ids of the three small modal dialogs of "System Design + Player": "Kestrane_Copy_Speaker"
// (caption "Copy Speaker Control"), "Kestrane_Plots" ("Plot Control") and "Kestrane_Test_Tones"
// ("Test Tones"). Shared by the templates, the dialog procedures and the tests.
#pragma once

namespace copy_speaker_dialog {

// Two groups of nine check boxes, "Copy This Speaker" and "To This Speaker"; box i of a group
// stands for the speaker "Front Left", "Center", "Front Right", "Rear Left", "Subwoofer",
// "Subwoofer 2", "Rear Right", "Side Left", "Side Right" in that order.
inline constexpr int kSpeakerBoxes = 9;
inline constexpr int kCopySourceFirstId = 4950;       // 4950..4958
inline constexpr int kCopyDestinationFirstId = 4960;  // 4960..4968

}  // namespace copy_speaker_dialog

namespace plot_control_dialog {

// "Show Following SPL Plots".
inline constexpr int kSplFilterCheck = 4801;            // "Selected Filter"
inline constexpr int kSplDriverCheck = 4800;            // "Measured Loudspeaker Driver "
inline constexpr int kSplHbtErrorCheck = 4802;          // "Inverted HBT Error "
inline constexpr int kSplHbtErrorFilterCheck = 4811;    // "Inverted HBT Error + Filter"
inline constexpr int kSplCorrectedDriverCheck = 4803;   // "Corrected Loudspeaker Driver"
inline constexpr int kSplCorrectedSystemCheck = 4804;   // "Corrected System"
// "Show Following Phase Plots", the same six in the same order.
inline constexpr int kPhaseFilterCheck = 4806;
inline constexpr int kPhaseDriverCheck = 4805;
inline constexpr int kPhaseHbtErrorCheck = 4807;
inline constexpr int kPhaseHbtErrorFilterCheck = 4812;
inline constexpr int kPhaseCorrectedDriverCheck = 4808;
inline constexpr int kPhaseCorrectedSystemCheck = 4809;

// The check box of each curve family 0..11.
inline constexpr int kCurveFamilyCheckIds[12] = {
    kSplFilterCheck,          kSplDriverCheck,          kSplHbtErrorCheck,       kSplCorrectedDriverCheck,
    kPhaseFilterCheck,        kPhaseDriverCheck,        kPhaseHbtErrorCheck,     kPhaseCorrectedDriverCheck,
    kSplCorrectedSystemCheck, kPhaseCorrectedSystemCheck, kSplHbtErrorFilterCheck, kPhaseHbtErrorFilterCheck};

}  // namespace plot_control_dialog

namespace test_tones_dialog {

inline constexpr int kTestToneFrequencyEdit = 5038;  // Hz, after "Replace Audio with"
inline constexpr int kTestTonePortCombo = 5037;      // "NONE", "Port 1".."Port 16", "ALL"

}  // namespace test_tones_dialog
