// GetProfileStringA over a small in-memory profile.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell_automation.h"
#include "platform/win_user.h"

namespace {

struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  }
};

using Section = std::map<std::string, std::string, NoCase>;

struct Profile {
  std::mutex lock;
  // Sections and keys keep the order they were first written in, for the name lists.
  std::vector<std::string> sectionOrder;
  std::map<std::string, std::pair<std::vector<std::string>, Section>, NoCase> sections;

  void set(const std::string& section, const std::string& key, const std::string& value) {
    auto it = sections.find(section);
    if (it == sections.end()) {
      sectionOrder.push_back(section);
      it = sections.emplace(section, std::pair<std::vector<std::string>, Section>{}).first;
    }
    auto& [order, entries] = it->second;
    if (!entries.count(key)) order.push_back(key);
    entries[key] = value;
  }

  void reset() {
    sectionOrder.clear();
    sections.clear();
    set("windows", "device", "");
  }
};

Profile& profile() {
  static Profile* p = [] {
    auto* fresh = new Profile;
    fresh->reset();
    return fresh;
  }();
  return *p;
}

// A single string: truncated to fit, terminated; returns the characters copied.
DWORD copyString(const std::string& s, LPSTR out, DWORD size) {
  if (!out || size == 0) return 0;
  size_t n = std::min<size_t>(s.size(), size - 1);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
  return static_cast<DWORD>(n);
}

// A list of names, each terminated, the list ended by an empty name. When it does not fit, the
// last name is cut and the list still ends with two terminators; the result is then size - 2.
DWORD copyList(const std::vector<std::string>& names, LPSTR out, DWORD size) {
  if (!out || size == 0) return 0;
  if (size == 1) {
    out[0] = 0;
    return 0;
  }
  std::string all;
  for (auto& n : names) {
    all += n;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    std::memcpy(out, all.data(), all.size());
    out[all.size()] = 0;
    if (all.empty()) out[1] = 0;
    return static_cast<DWORD>(all.size());
  }
  std::memcpy(out, all.data(), size - 2);
  out[size - 2] = 0;
  out[size - 1] = 0;
  return size - 2;
}

}  // namespace

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size) {
  auto& p = profile();
  std::lock_guard<std::mutex> hold(p.lock);
  if (!section) return copyList(p.sectionOrder, out, size);
  auto it = p.sections.find(section);
  if (!key) return copyList(it == p.sections.end() ? std::vector<std::string>{} : it->second.first, out, size);
  if (it != p.sections.end()) {
    auto entry = it->second.second.find(key);
    if (entry != it->second.second.end()) return copyString(entry->second, out, size);
  }
  // The default loses its trailing blanks.
  std::string fallback = defaultValue ? defaultValue : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  return copyString(fallback, out, size);
}

namespace platform {

void setProfileString(const std::string& section, const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> hold(profile().lock);
  profile().set(section, key, value);
}

void removeProfileString(const std::string& section, const std::string& key) {
  auto& p = profile();
  std::lock_guard<std::mutex> hold(p.lock);
  auto it = p.sections.find(section);
  if (it == p.sections.end()) return;
  auto& [order, entries] = it->second;
  entries.erase(key);
  order.erase(std::remove_if(order.begin(), order.end(), [&](const std::string& k) { return !NoCase{}(k, key) && !NoCase{}(key, k); }),
              order.end());
}

void resetProfileStrings() {
  std::lock_guard<std::mutex> hold(profile().lock);
  profile().reset();
}

}  // namespace platform
