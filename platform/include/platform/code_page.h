// The program's 8-bit texts and the outside world's UTF-8. Every text of the program, its paths
// included, is Windows-1252; the platform converts where a text leaves or enters: file names,
// window titles, keys.
//
// File names. A name on disk is UTF-8 (or, written by an older program, any bytes). The program
// sees each name in its code page; a character the code page lacks, and a byte that is not UTF-8,
// is written as the stand-in '¤' (0xA4) followed by four upper-case hexadecimal digits: the
// character's UTF-16 unit ("¤611B" for U+611B, "¤D83D¤DE00" for U+1F600), or DC80-DCFF for a
// stray byte 80-FF. A '¤' that a name has of its own is written "¤00A4" when four such digits
// follow it. So every name on disk has exactly one 8-bit form and that form leads back to it,
// in this run and in the next (the program stores its paths in its files).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character of an 8-bit code. The five codes Windows-1252 leaves undefined (81, 8D,
// 8F, 90, 9D) stand for the control characters of the same number, as on the desktop it comes from.
uint32_t unicodeOfAnsi(unsigned char code);
// The 8-bit code of a Unicode character; -1 when the code page lacks it.
int ansiOfUnicode(uint32_t character);

// A text of the program as UTF-8, and back. A character the code page lacks (and a byte that
// is not UTF-8) becomes '?', or is left out where the text is taken as typed (a paste): typing
// such a character gives nothing either.
enum class Unmappable { Question, LeftOut };
std::string utf8FromAnsi(std::string_view text);
std::string ansiFromUtf8(std::string_view utf8, Unmappable unmappable = Unmappable::Question);

// The name the file system knows for a path of the program, for open, stat, rename and the like.
// A path no other form of which exists, but that exists byte for byte as the program holds it (a
// file named by an older version of the program), is taken as it stands.
std::string nativePath(std::string_view path);
// A name or path from the file system (a folder listing, the current directory) as the program
// holds it.
std::string programPath(std::string_view native);

}  // namespace platform
