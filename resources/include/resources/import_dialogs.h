// Control ids of the three import converter dialogs "ImportImpBox", "ImportLmsBox" and
// "ImportClioBox", which share one layout.
#pragma once

namespace import_dialogs {

inline constexpr int kPreview = 7050;     // the file's first lines, drawn by the procedure
inline constexpr int kLengthText = 9000;  // the statistics read-outs
inline constexpr int kFrequencyText = 9001;
inline constexpr int kAmplitudeText = 9002;
inline constexpr int kPhaseText = 9003;
inline constexpr int kDelayEdit = 9005;  // the corrections
inline constexpr int kScaleEdit = 9006;
inline constexpr int kEfficiencyEdit = 9007;
inline constexpr int kEraseLinesEdit = 7051;
inline constexpr int kColumnChecks = 5;         // "Include Column:" 1..5
inline constexpr int kFirstColumnCheck = 7052;  // column n (0-based) is kFirstColumnCheck + n
inline constexpr int kColumnCountEdit = 7057;   // "Total Number of Columns (2...5)"
inline constexpr int kConvertButton = 9009;     // "Amplitude"
inline constexpr int kPrintButton = 9008;

}  // namespace import_dialogs
