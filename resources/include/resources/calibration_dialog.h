// Control ids of "EnterCreateCalibration" (caption "Calibration File Data"): five filter sections,
// each with a slope list, a type list and the cut-off, gain and Q edits, then "Invert Response".
#pragma once

namespace calibration_dialog {

struct SectionControls {
  int typeList;
  int slopeList;
  int cutoffEdit;
  int gainEdit;
  int qEdit;
};
inline constexpr int kSections = 5;
inline constexpr SectionControls kSectionControls[kSections] = {
    {7005, 7004, 7006, 7036, 7035},
    {7008, 7007, 7009, 7013, 7012},
    {7020, 7021, 7022, 7024, 7023},
    {7025, 7026, 7027, 7029, 7028},
    {7030, 7031, 7032, 7034, 7033},
};
inline constexpr int kInvertCheck = 7010;

}  // namespace calibration_dialog
