// What the Open and Save As dialogs list of a folder: its folders and the files a filter matches,
// and the texts of the size, date and kind columns.

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "commdlg/commdlg_internal.h"
#include "platform/code_page.h"

namespace platform::detail {
namespace {

// Divisor for the size column, which counts in units of 1024 bytes.
constexpr uint64_t kBytesPerKb = 1024;

// Orders names without regard to case, one byte at a time: the first differing byte decides, then
// the shorter name comes first. The cast to unsigned char is needed because tolower is undefined
// for negative values other than EOF, which bytes above 127 would give.
int compareNames(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);  // names differing only in case keep a fixed order
}

}  // namespace

// Tries each pattern of a ';' separated list in turn, so "*.txt; *.log" accepts "A.LOG" through
// its second pattern. An empty list accepts every name, but an empty item between two semicolons
// matches nothing.
bool matchesPatterns(const std::string& name, const std::string& patterns) {
  if (patterns.empty()) return true;
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string pattern = patterns.substr(start, end - start);
    // For an item of spaces only, the first erase empties it, and the second then gets npos + 1,
    // which is 0, and does no harm.
    pattern.erase(0, pattern.find_first_not_of(' '));
    pattern.erase(pattern.find_last_not_of(' ') + 1);
    // "*.*" means every file, with or without an extension, as it does on the desktop it comes from.
    if (pattern == "*.*" || pattern == "*") return true;
    if (!pattern.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::vector<FolderEntry> listFolder(const std::string& folder, const std::string& patterns) {
  std::vector<FolderEntry> out;
  const std::string native = nativePath(folder);
  DIR* dir = opendir(native.c_str());
  // A folder that can't be opened gives an empty list, which the caller can't tell from an empty
  // folder.
  if (!dir) return out;
  const std::string prefix = native.empty() || native.back() == '/' ? native : native + '/';
  while (const dirent* d = readdir(dir)) {
    // Skips "." and ".." along with hidden names.
    if (d->d_name[0] == '.' || d->d_name[0] == '\0') continue;
    struct stat st {};
    if (stat((prefix + d->d_name).c_str(), &st) != 0) continue;  // a dangling link or a vanished entry
    // The filter and the list both use the converted name; only stat gets the native one.
    const std::string name = programPath(d->d_name);
    FolderEntry entry;
    entry.name = name;
    entry.folder = S_ISDIR(st.st_mode);
    // Folders stay whatever the filter says, so the person can still browse; devices, sockets and
    // pipes are dropped.
    if (!entry.folder && (!S_ISREG(st.st_mode) || !matchesPatterns(name, patterns))) continue;
    entry.sizeBytes = entry.folder ? 0 : static_cast<uint64_t>(st.st_size);
    entry.modifiedSeconds = static_cast<int64_t>(st.st_mtime);
    out.push_back(std::move(entry));
  }
  closedir(dir);
  // readdir gives no useful order, so folders are put first here and each part is sorted by name.
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) {
    if (a.folder != b.folder) return a.folder;
    return compareNames(a.name, b.name) < 0;
  });
  return out;
}

// Rounds up to whole KB, so 1 byte shows as "1 KB", 1025 bytes as "2 KB" and 0 as "0 KB".
std::string sizeText(uint64_t bytes) {
  const std::string digits = std::to_string((bytes + kBytesPerKb - 1) / kBytesPerKb);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: "1234567" gets one before '2'
    // and one before '5'.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped + " KB";
}

std::string dateText(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  // A time that can't be expressed as a local date leaves the column blank.
  if (!localtime_r(&t, &local)) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

std::string typeText(const FolderEntry& entry) {
  if (entry.folder) return "Folder";
  const size_t dot = entry.name.rfind('.');
  // No dot, a leading dot only or a trailing dot means no extension; "a.tar.gz" gives "GZ File".
  if (dot == std::string::npos || dot == 0 || dot + 1 == entry.name.size()) return "File";
  std::string ext = entry.name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext + " File";
}

}  // namespace platform::detail
