// Control ids of the profile list "ProjectFile" (caption "Enter Driver FileNames"): one path edit
// and one "Browse" button for each of the ten profiles. Shared by the template, the dialog
// procedure and the tests.
#pragma once

namespace profile_list_dialog {

inline constexpr int kProfileRows = 10;
inline constexpr int kProfileEditFirst = 10500;    // 10500..10509: profiles 1..10
inline constexpr int kProfileBrowseFirst = 10510;  // 10510..10519: profiles 1..10

}  // namespace profile_list_dialog
