// Control ids of the component dialogs a channel pane opens: "EnterInputPort" (caption "Enter
// Sound Card INPUT Port"), "EnterOutputPort" ("Driver And Output Port Control") and
// "EnterBehringer" ("Filter And Voicing Element Data").
#pragma once

namespace input_port_dialog {

inline constexpr int kPortLabel = 10;  // "Port"
inline constexpr int kNodeText = 20;   // "[Node n]"
inline constexpr int kPortEdit = 1020;

}  // namespace input_port_dialog

namespace output_port_dialog {

inline constexpr int kPathEdit = 1600;  // "Driver File Name"
inline constexpr int kBrowseButton = 1601;
inline constexpr int kClearDriverButton = 1607;  // "Clear Loaded Driver"
inline constexpr int kF1Edit = 1602;             // the HBT band
inline constexpr int kF2Edit = 1603;
inline constexpr int kPortEdit = 1020;
inline constexpr int kNodeText = 20;
inline constexpr int kDelayEdit = 1518;         // "Channel Delay", ms
inline constexpr int kDelayDistanceText = 800;  // its distance in cm
inline constexpr int kCabsDelayEdit = 1516;     // "CABS Delay", ms
// Its distance in cm. The "Channel Gain" group box after it carries the same id: GetDlgItem finds
// this static, the first of the two.
inline constexpr int kCabsDistanceText = 900;
inline constexpr int kReversePhaseCheck = 1022;
inline constexpr int kGainEdit = 1615;   // "Channel Gain", dB
inline constexpr int kPlotCheck = 1610;  // "Include This Port in Filter Plots"

}  // namespace output_port_dialog

namespace filter_element_dialog {

inline constexpr int kSlopeList = 1509;
inline constexpr int kTypeList = 1512;
inline constexpr int kFrequencyEdit = 1506;  // cut-off or centre frequency
inline constexpr int kBypassCheck = 1053;    // "By-pass This Element"
inline constexpr int kGainEdit = 1515;
inline constexpr int kQEdit = 1517;  // "Q/R"

}  // namespace filter_element_dialog
