// Control ids of "TAB_MLS_Process", the "Processing" page of the MLS control dialog: five
// frequency-response buffers B1..B5 with their sign boxes, thumbnails and buttons, the master
// buffer and the operations on them.
#pragma once

namespace mls_process_page {

inline constexpr int kBuffers = 5;
inline constexpr int kPlusBox[kBuffers] = {10300, 10302, 10304, 10306, 10308};
inline constexpr int kMinusBox[kBuffers] = {10301, 10303, 10305, 10307, 10309};
inline constexpr int kLoadButton[kBuffers] = {10310, 10312, 10314, 10316, 10318};   // "SPL -> Buffer n"
inline constexpr int kClearButton[kBuffers] = {10311, 10313, 10315, 10317, 10319};  // "Clear Buffer n"
inline constexpr int kThumbnail[kBuffers] = {10320, 10321, 10322, 10323, 10324};
inline constexpr int kShowCurveBox[kBuffers] = {10340, 10341, 10342, 10343, 10344};

inline constexpr int kShowMasterBox = 10345;
inline constexpr int kShowPhaseBox = 10192;
inline constexpr int kShowDriverBox = 10348;
inline constexpr int kExecuteSum = 10325;
inline constexpr int kMerge = 10326;
inline constexpr int kMergeSourceAEdit = 10327;
inline constexpr int kMergeSourceBEdit = 10328;
inline constexpr int kMergeFrequencyEdit = 10172;
inline constexpr int kAddDb = 10330;
inline constexpr int kAddDbAmountEdit = 10331;
inline constexpr int kAddDbTargetEdit = 10332;
inline constexpr int kAddDelay = 10333;
inline constexpr int kAddDelayAmountEdit = 10334;
inline constexpr int kAddDelayTargetEdit = 10335;
inline constexpr int kAddDiffraction = 10162;
inline constexpr int kAddDiffractionTargetEdit = 10346;
inline constexpr int kCopyMaster = 10336;
inline constexpr int kCopyMasterTargetEdit = 10337;
inline constexpr int kPhaseDifference = 10351;
inline constexpr int kPhaseSourceAEdit = 10352;
inline constexpr int kPhaseSourceBEdit = 10353;
inline constexpr int kClearScreen = 10137;
inline constexpr int kPrint = 1825;
inline constexpr int kPenColours = 310;

}  // namespace mls_process_page
