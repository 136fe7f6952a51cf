// What tests can see of GDI beyond the documented calls: how many objects are alive (leak checks),
// a log of the texts drawn (string, position, font, colours) and a log of the frames drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_gdi.h"

namespace platform {

// Objects created and not yet freed, stock objects excluded. DCs count too (OBJ_DC and OBJ_MEMDC).
int liveGdiObjects();
// The same for one object type (OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_PAL, OBJ_REGION,
// OBJ_DC, OBJ_MEMDC).
int liveGdiObjects(int objectType);

// Characters laid out by the text calls (measured or drawn) since the process started: a test
// counts them to see that a control measures its text once an action, not once a character.
int64_t measuredCharacters();

// Whether the texts and frames drawn are logged (below): on unless turned off. The program turns
// it off, as only tests read the logs.
void setDrawingLog(bool on);

// One TextOutA/ExtTextOutA/DrawTextA line as it was drawn.
struct TextRecord {
  HDC hdc = nullptr;
  HWND hwnd = nullptr;  // the window of a window DC, else NULL
  bool wholeWindow = false;  // drawn through GetWindowDC: the caption, frame or menu bar
  std::string text;
  int x = 0;  // logical coordinates passed to the call (DrawTextA: where the line starts)
  int y = 0;
  RECT box{};  // the text's cell box in device coordinates
  RECT ink{};  // the box of the pixels its glyphs cover (empty for blanks), device coordinates
  std::string face;  // the face name asked for ("Arial", "System", ...)
  int height = 0;    // LOGFONT height
  int weight = 0;
  COLORREF textColor = 0;
  COLORREF bkColor = 0;
  int bkMode = 0;
};

// The most recent records (the log keeps the last 20,000), oldest first. hwnd != NULL keeps only
// the texts drawn into that window.
std::vector<TextRecord> recordedTexts(HWND hwnd = nullptr);
void clearRecordedTexts();

// One Rectangle or RoundRect drawn with a visible pen: a frame that what is drawn inside it is
// meant to stay within.
struct FrameRecord {
  HWND hwnd = nullptr;       // the window of a window DC, else NULL
  bool wholeWindow = false;  // drawn through GetWindowDC
  RECT box{};                // the figure's bounding box in device coordinates, outline included
  bool rounded = false;      // RoundRect
};

// The most recent frames (the log keeps the last 20,000), oldest first; hwnd != NULL keeps only
// the frames drawn into that window.
std::vector<FrameRecord> recordedFrames(HWND hwnd = nullptr);
void clearRecordedFrames();

}  // namespace platform
