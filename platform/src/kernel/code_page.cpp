// Windows-1252 and UTF-8: the program's texts and the file system's names.
#include "platform/code_page.h"

#include <sys/stat.h>

#include <array>

namespace platform {
namespace {

// 80-9F by the Unicode character each stands for; the rest of the page is Latin-1.
constexpr std::array<uint16_t, 32> kHighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr unsigned char kStandIn = 0xA4;
constexpr size_t kEscapeDigits = 4;
constexpr size_t kEscapeBytes = 1 + kEscapeDigits;
constexpr uint32_t kStrayByteUnits = 0xDC00;  // DC80-DCFF: a byte 80-FF that is not UTF-8

bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void appendUtf8(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// The character of the well-formed UTF-8 sequence at text[at] and its length; length 0 for a
// byte that starts none (a stray continuation, an overlong form, a surrogate, a cut sequence).
struct Decoded {
  uint32_t character = 0;
  size_t length = 0;
};

Decoded decodeUtf8(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  // Lead bytes C0, C1 and F5-FF start no well-formed sequence.
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (length == 0) return {};
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};  // below these a form is overlong
  const uint32_t least = kLeast[length];
  uint32_t u = lead & (0x7Fu >> length);
  if (at + length > text.size()) return {};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {};
    u = (u << 6) | (byte(at + i) & 0x3Fu);
  }
  if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return {};
  return {u, length};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four digits after the stand-in at text[at], or -1 when text[at] does not start an escape.
int32_t escapeAt(std::string_view text, size_t at) {
  if (at + kEscapeBytes > text.size() || static_cast<unsigned char>(text[at]) != kStandIn) return -1;
  int32_t unit = 0;
  for (size_t i = 1; i <= kEscapeDigits; ++i) {
    const int digit = hexValue(text[at + i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

void appendEscape(std::string& out, uint32_t unit) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += static_cast<char>(kStandIn);
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(unit >> shift) & 0xF];
}

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The file system's bytes for a path of the program, escapes resolved.
std::string decodeProgramPath(std::string_view path) {
  std::string out;
  out.reserve(path.size() + path.size() / 2);
  for (size_t at = 0; at < path.size();) {
    const int32_t unit = escapeAt(path, at);
    if (unit >= 0) {
      const auto u = static_cast<uint32_t>(unit);
      const int32_t next = isHighSurrogate(u) ? escapeAt(path, at + kEscapeBytes) : -1;
      if (next >= 0 && isLowSurrogate(static_cast<uint32_t>(next))) {
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(next) - 0xDC00));
        at += 2 * kEscapeBytes;
        continue;
      }
      if (u >= kStrayByteUnits + 0x80 && u <= kStrayByteUnits + 0xFF) {
        out += static_cast<char>(u - kStrayByteUnits);
        at += kEscapeBytes;
        continue;
      }
      if (u == kStandIn || (!isHighSurrogate(u) && !isLowSurrogate(u) && ansiOfUnicode(u) < 0)) {
        appendUtf8(out, u);
        at += kEscapeBytes;
        continue;
      }
      // Not a form this side writes: the stand-in is a character of the name.
    }
    appendUtf8(out, unicodeOfAnsi(static_cast<unsigned char>(path[at])));
    ++at;
  }
  return out;
}

}  // namespace

uint32_t unicodeOfAnsi(unsigned char code) { return code >= 0x80 && code < 0xA0 ? kHighControls[code - 0x80] : code; }

int ansiOfUnicode(uint32_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<int>(character);
  for (size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == character) return static_cast<int>(0x80 + i);
  return -1;
}

std::string utf8FromAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) appendUtf8(out, unicodeOfAnsi(static_cast<unsigned char>(c)));
  return out;
}

std::string ansiFromUtf8(std::string_view utf8, Unmappable unmappable) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const Decoded d = decodeUtf8(utf8, at);
    const int code = d.length > 0 ? ansiOfUnicode(d.character) : -1;
    if (code >= 0)
      out += static_cast<char>(code);
    else if (unmappable == Unmappable::Question)
      out += '?';
    at += d.length > 0 ? d.length : 1;
  }
  return out;
}

std::string nativePath(std::string_view path) {
  bool ascii = true;
  for (char c : path) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(path);
  std::string native = decodeProgramPath(path);
  if (exists(native)) return native;
  std::string asHeld(path);
  return exists(asHeld) ? asHeld : native;
}

std::string programPath(std::string_view native) {
  std::string out;
  out.reserve(native.size());
  for (size_t at = 0; at < native.size();) {
    const Decoded d = decodeUtf8(native, at);
    if (d.length == 0) {
      appendEscape(out, kStrayByteUnits + static_cast<unsigned char>(native[at]));
      ++at;
      continue;
    }
    at += d.length;
    const int code = ansiOfUnicode(d.character);
    if (code == kStandIn) {
      // The name's own stand-in, before four digits that would read as an escape.
      bool digitsFollow = at + kEscapeDigits <= native.size();
      for (size_t i = 0; digitsFollow && i < kEscapeDigits; ++i) digitsFollow = hexValue(native[at + i]) >= 0;
      if (digitsFollow) {
        appendEscape(out, kStandIn);
        continue;
      }
    }
    if (code >= 0) {
      out += static_cast<char>(code);
    } else if (d.character < 0x10000) {
      appendEscape(out, d.character);
    } else {
      appendEscape(out, 0xD800 + ((d.character - 0x10000) >> 10));
      appendEscape(out, 0xDC00 + ((d.character - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace platform
