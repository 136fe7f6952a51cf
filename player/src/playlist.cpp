#include "player/playlist.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/file_image.h"
#include "core/file_problem.h"
#include "core/frame_globals.h"
#include "core/record_defaults.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "player/song_check.h"

using namespace playlist_dialog;

HWND gPlaylistView = nullptr;
int gPlaylistSelection = 0;
std::atomic<int> gNewSongRequest{0};
PlaylistRow gPlaylistRows[kPlaylistSongs];

namespace {

constexpr int kPathChars = 2048;

struct FileDialogSetup {
  OPENFILENAMEA ofn{};
  char path[kPathChars]{};
  char title[kPathChars]{};
};

FileDialogSetup sWaveOpen;
FileDialogSetup sPlaylistOpen;
FileDialogSetup sPlaylistSave;

constexpr char kWaveFilter[] = "Wave Files (*.wav)\0*.wav\0ALAC (m4a) Files (*.m4a)\0*.m4a\0";
constexpr char kPlaylistFilter[] = "Playlist Files (*.ply)\0*.ply\0";

// The description of one of the editor's file dialogs; a save dialog asks before it replaces a file,
// as the program's other save dialogs do.
void initFileDialog(FileDialogSetup& setup, HWND owner, const char* filter, DWORD extraFlags = 0) {
  setup.ofn = {};
  setup.ofn.lStructSize = sizeof(OPENFILENAMEA);
  setup.ofn.hwndOwner = owner;
  setup.ofn.lpstrFilter = filter;
  setup.ofn.lpstrFile = setup.path;
  setup.ofn.nMaxFile = kPathChars;
  setup.ofn.lpstrFileTitle = setup.title;
  setup.ofn.nMaxFileTitle = kPathChars;
  setup.ofn.lpstrDefExt = "*.*";
  setup.ofn.Flags = OFN_CREATEPROMPT | OFN_HIDEREADONLY | extraFlags;
  setup.path[0] = '\0';
  setup.title[0] = '\0';
}

bool engineRunning() { return gAudioRunning.load() == 1; }

// Copies `text` into a field of `size` bytes, cut to fit and always terminated.
template <std::size_t N>
void copyText(char (&field)[N], const char* text) {
  const std::size_t length = strnlen(text, N - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

void terminate(char* field, std::size_t size) { field[size - 1] = '\0'; }

bool isBlank(const SongRecord& song) { return std::strcmp(song.title, " ") == 0; }

void blankSong(SongRecord& song) {
  std::memset(&song, 0, sizeof song);
  for (char* text : {song.title, song.length, song.size, song.type, song.bitRate}) std::strcpy(text, " ");
  std::strcpy(song.path, " ");
}

void copyRow(int index) {
  const SongRecord& song = gPlaylist->songs[index];
  PlaylistRow& row = gPlaylistRows[index];
  copyText(row.title, song.title);
  copyText(row.length, song.length);
  copyText(row.size, song.size);
  copyText(row.type, song.type);
  copyText(row.bitRate, song.bitRate);
  copyText(row.location, song.path);
}

void updateCaption(HWND dialog, int songs, int selected) {
  char caption[96];
  std::snprintf(caption, sizeof caption, "Playlist Editor: Songs Total = %d, Selected = %d", songs, selected);
  SetWindowTextA(dialog, caption);
}

void updateCaption(HWND dialog) { updateCaption(dialog, gPlaylist->songCount, gPlaylistSelection + 1); }

void refill(int n) {
  LVITEMA item{};
  fillPlaylistView(gPlaylistView, &item, n);
}

void selectRow(int row) {
  LVITEMA state{};
  state.stateMask = LVIS_SELECTED;
  state.state = 0;
  SendMessageA(gPlaylistView, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
  state.state = LVIS_SELECTED;
  SendMessageA(gPlaylistView, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
}

bool endsInWav(const char* path) {
  const std::size_t n = std::strlen(path);
  if (n < 3) return false;
  const char* end = path + n - 3;
  return std::tolower(static_cast<unsigned char>(end[0])) == 'w' &&
         std::tolower(static_cast<unsigned char>(end[1])) == 'a' &&
         std::tolower(static_cast<unsigned char>(end[2])) == 'v';
}

// Shows a file dialog with gModalDialogOpen set, so the players' key hook leaves its keys alone.
// The dialog disables its owner only, and Add Song's belongs to the frame: the editor is disabled
// too while it is open, so that no button of the editor acts under it (a second Add Song, whose
// dialog would end the first one's gModalDialogOpen, or Done, which would close the editor). A
// dialog the editor owns disables and enables it itself, enabling it before the dialog goes so
// that the editor is active again after it; disabled here, it would still be disabled then and
// the activation would pass to another window.
bool runFileDialog(HWND editor, OPENFILENAMEA& ofn, bool save) {
  gModalDialogOpen = 1;
  const bool wasEnabled = ofn.hwndOwner != editor && EnableWindow(editor, FALSE) == FALSE;
  const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  if (wasEnabled) EnableWindow(editor, TRUE);
  gModalDialogOpen = 0;
  return ok != FALSE;
}

void createListView(HWND dialog) {
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  gPlaylistView = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                  WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 2, 2, 820, 430, dialog,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPlaylistViewId)), gInstance, nullptr);
  SendMessageA(gPlaylistView, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  struct Column {
    const char* title;
    int width;
  };
  constexpr Column kColumns[] = {{"Title", 250}, {"Length", 70}, {"Size", 70},
                                 {"Type", 100},  {"Bit Rate", 80}, {"Location", 600}};
  for (int c = 0; c < 6; ++c) {
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = kColumns[c].width;
    column.pszText = const_cast<char*>(kColumns[c].title);
    column.iSubItem = c;
    SendMessageA(gPlaylistView, LVM_INSERTCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
  }
}

void onInit(HWND dialog) {
  gPlaylistSelection = 0;
  createListView(dialog);
  for (int i = 0; i < kPlaylistSongs; ++i) copyRow(i);
  refill(kPlaylistSongs);
  selectRow(0);
  SetFocus(gPlaylistView);
  updateCaption(dialog);
}

void onDisplayInfo(NMLVDISPINFOA* info) {
  const int i = info->item.iItem;
  if (i < 0 || i >= kPlaylistSongs || !(info->item.mask & LVIF_TEXT)) return;
  PlaylistRow& row = gPlaylistRows[i];
  switch (info->item.iSubItem) {
    case 0: info->item.pszText = row.title; break;
    case 1: info->item.pszText = row.length; break;
    case 2: info->item.pszText = row.size; break;
    case 3: info->item.pszText = row.type; break;
    case 4: info->item.pszText = row.bitRate; break;
    case 5: info->item.pszText = row.location; break;
    default: break;
  }
}

void onClick(HWND dialog) {
  const int row = static_cast<int>(SendMessageA(gPlaylistView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                MAKELPARAM(LVNI_SELECTED, 0)));
  if (row >= 0) SetFocus(gPlaylistView);
  if (row < 0 || row >= gPlaylist->songCount) {
    MessageBoxA(gFrameWindow, "Unable To Select a Song", "OV Message", MB_ICONWARNING);
    gPlaylistSelection = 0;
  } else {
    gPlaylistSelection = row;
    gNewSongRequest = 1;
  }
  selectRow(gPlaylistSelection);
  updateCaption(dialog);
}

// Playing time of the song's samples at its own rate, channels and width, in whole seconds.
void lengthText(char (&text)[48], const SongFormat& format) {
  const std::uint64_t perSecond = static_cast<std::uint64_t>(format.sampleRate) *
                                  static_cast<std::uint64_t>(format.channels) *
                                  static_cast<std::uint64_t>(format.bitsPerSample / 8);
  const auto s = static_cast<std::uint32_t>(perSecond > 0 ? format.dataBytes / perSecond : 0);
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", s / 3600, (s % 3600) / 60, s % 60);
}

// The size as the playlist file keeps it: through a float, in an int32, so a file over 2 GiB is
// kept as the largest int32.
std::int32_t byteCountOf(std::uint64_t bytes) {
  const float size = static_cast<float>(bytes);
  return size < 2147483648.0f ? static_cast<std::int32_t>(size) : INT32_MAX;
}

// "2CH 16/48 WAV": channels, bits and the rate in kHz with at most one decimal, so that every
// text fits the 15 characters of the list's column ("6CH 24/88.2 WAV").
void typeText(char (&text)[128], const SongFormat& format) {
  const unsigned tenths = (format.sampleRate + 50) / 100;
  char rate[16];
  if (tenths % 10 == 0)
    std::snprintf(rate, sizeof rate, "%u", tenths / 10);
  else
    std::snprintf(rate, sizeof rate, "%u.%u", tenths / 10, tenths % 10);
  std::snprintf(text, sizeof text, "%dCH %d/%s WAV", format.channels, format.bitsPerSample, rate);
}

void onAddSong(HWND dialog) {
  if (engineRunning() || gPlaylist->songCount >= kMaxEditedSongs) return;
  initFileDialog(sWaveOpen, gFrameWindow, kWaveFilter);
  if (!runFileDialog(dialog, sWaveOpen.ofn, false)) return;
  char text[kPathChars + 64];
  if (!endsInWav(sWaveOpen.path)) {
    std::snprintf(text, sizeof text, "%s file is not a WAV file", sWaveOpen.path);
    MessageBoxA(gFrameWindow, text, "OV Message", MB_ICONWARNING);
    return;
  }
  SongFormat format;
  if (!checkSong(sWaveOpen.path, "Failed to open file", &format)) return;
  applySongFormat(format);

  const int slot = std::clamp(gPlaylist->nextFreeSlot, 0, kMaxEditedSongs - 1);
  SongRecord& song = gPlaylist->songs[slot];
  std::memset(&song, 0, sizeof song);
  song.byteCount = byteCountOf(format.fileBytes);
  copyText(song.title, sWaveOpen.title);
  lengthText(song.length, format);
  std::snprintf(song.size, sizeof song.size, "%.2fMb", format.fileBytes / 1000000.0);
  typeText(song.type, format);
  const std::uint32_t bits = static_cast<std::uint32_t>(format.bitsPerSample) *
                             static_cast<std::uint32_t>(format.channels) * format.sampleRate;
  std::snprintf(song.bitRate, sizeof song.bitRate, "%.1fkbps", bits * 0.001);
  copyText(song.path, sWaveOpen.path);
  copyRow(slot);

  refill(kPlaylistSongs);
  selectRow(slot);
  gPlaylist->songCount = slot + 1;
  gPlaylist->nextFreeSlot = gPlaylist->songCount;
  updateCaption(dialog);
}

void onDeleteSong(HWND dialog) {
  Playlist& list = *gPlaylist;
  // A selection past the last song (after the last one was deleted) names nothing to delete.
  if (engineRunning() || list.songCount == 0 || gPlaylistSelection < 0 || gPlaylistSelection >= list.songCount)
    return;
  int j = gPlaylistSelection + 1;
  for (; j < kPlaylistSongs; ++j) {
    list.songs[j - 1] = list.songs[j];
    copyRow(j - 1);
    if (isBlank(list.songs[j])) break;
  }
  if (j == kPlaylistSongs) {
    blankSong(list.songs[kPlaylistSongs - 1]);
    copyRow(kPlaylistSongs - 1);
  }
  list.songCount -= 1;
  list.nextFreeSlot = list.songCount;
  refill(kPlaylistSongs);
  updateCaption(dialog);
}

void onClearPlaylist(HWND dialog) {
  if (engineRunning() || gPlaylist->songCount == 0) return;
  for (int i = 0; i < kPlaylistSongs; ++i) {
    blankSong(gPlaylist->songs[i]);
    copyRow(i);
  }
  gPlaylistSelection = 0;
  gPlaylist->songCount = 0;
  gPlaylist->nextFreeSlot = 0;
  refill(kPlaylistSongs);
  updateCaption(dialog, 0, 0);
}

void onSavePlaylist(HWND dialog) {
  if (engineRunning()) return;
  initFileDialog(sPlaylistSave, dialog, kPlaylistFilter, OFN_OVERWRITEPROMPT);
  if (runFileDialog(dialog, sPlaylistSave.ofn, true)) writePlaylistFile(dialog, sPlaylistSave.path);
}

void onLoadPlaylist(HWND dialog) {
  if (engineRunning()) return;
  initFileDialog(sPlaylistOpen, dialog, kPlaylistFilter);
  if (runFileDialog(dialog, sPlaylistOpen.ofn, false)) {
    readPlaylistFile(dialog, sPlaylistOpen.path);
    updateCaption(dialog);
  }
  // Loaded or not, every song is checked again; the first that fails ends the load.
  const int songs = gPlaylist->songCount;
  for (int j = 0; j < songs; ++j) {
    char text[48];
    std::snprintf(text, sizeof text, "Failed to open WAV file %d", j);
    SongFormat format;
    if (!checkSong(gPlaylist->songs[j].path, text, &format)) return;
    copyRow(j);
  }
  gPlaylistSelection = 0;
  refill(songs);
  selectRow(0);
  updateCaption(dialog);
}

void closeEditor(HWND dialog) {
  if (engineRunning()) return;
  DestroyWindow(dialog);
  if (gPlaylistDialog == dialog) gPlaylistDialog = nullptr;
}

void onMove(LPARAM lParam) {
  if (engineRunning()) return;
  const int clientX = static_cast<short>(LOWORD(lParam));
  const int clientY = static_cast<short>(HIWORD(lParam));
  WindowRect& rect = gWindowRects[kPlaylistEditorRectSlot];
  rect.x = clientX - GetSystemMetrics(SM_CXEDGE) - 1;
  rect.y = clientY - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYEDGE) - 1;
  if (rect.x > gUsableScreenWidth) rect.x = 0;
  if (rect.y > gUsableScreenHeight) rect.y = 0;
}

}  // namespace

int fillPlaylistView(HWND view, LVITEMA* item, int n) {
  SendMessageA(view, LVM_DELETEALLITEMS, 0, 0);
  for (int i = 0; i < n; ++i) {
    *item = {};
    item->mask = LVIF_TEXT;
    item->iItem = i;
    item->iSubItem = 0;
    item->pszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(item));
  }
  return 1;
}

int readPlaylistFile(HWND owner, const char* path) {
  auto image = std::make_unique<Playlist>();
  clearPlaylist(image.get());
  const ImageReadResult read = readFileImagePrefix(path, recordBytes(*image));
  if (read == ImageReadResult::NotOpened || read == ImageReadResult::Failed) {
    showFileProblem(owner, path, errno, "OV Message", MB_ICONWARNING);
    return 0;
  }
  // The file is trusted for nothing: the counts stay within the entries an edited playlist can
  // hold, and every text ends within its field.
  Playlist& list = *image;
  for (SongRecord& song : list.songs) {
    terminate(song.title, sizeof song.title);
    terminate(song.length, sizeof song.length);
    terminate(song.size, sizeof song.size);
    terminate(song.type, sizeof song.type);
    terminate(song.bitRate, sizeof song.bitRate);
    terminate(song.path, sizeof song.path);
  }
  // The editor keeps one entry free: the songs past its limit are left out, blanked so that no
  // later Delete brings one back past the last song, and the person is told how many.
  const int counted = list.songCount;
  list.songCount = std::clamp(list.songCount, 0, kMaxEditedSongs);
  list.nextFreeSlot = list.songCount;
  if (counted > kMaxEditedSongs) {
    char text[kPathChars + 256];
    if (counted == kMaxEditedSongs + 1)
      std::snprintf(text, sizeof text,
                    "%s holds %d songs, one more than a playlist takes (%d): the last song, \"%s\", was left out", path,
                    counted, kMaxEditedSongs, list.songs[kMaxEditedSongs].title);
    else
      std::snprintf(text, sizeof text,
                    "%s says it holds %d songs, more than a playlist file has entries (%d): the first %d were "
                    "taken, the rest left out",
                    path, counted, kPlaylistSongs, kMaxEditedSongs);
    for (int i = kMaxEditedSongs; i < kPlaylistSongs; ++i) blankSong(list.songs[i]);
    *gPlaylist = list;
    MessageBoxA(owner, text, "OV Message", MB_ICONWARNING);
    return 1;
  }
  *gPlaylist = list;
  return 1;
}

int writePlaylistFile(HWND owner, const char* path) {
  if (!writeFileImageAtomically(path, recordBytes(*gPlaylist))) {
    showFileProblem(owner, path, errno, "OV Message", MB_ICONWARNING);
    return 0;
  }
  return 1;
}

INT_PTR CALLBACK playlistDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      onInit(dialog);
      return FALSE;  // the list has the focus
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header == nullptr || header->hwndFrom != gPlaylistView || gPlaylistView == nullptr) return FALSE;
      if (header->code == LVN_GETDISPINFOA) onDisplayInfo(reinterpret_cast<NMLVDISPINFOA*>(lParam));
      if (header->code == NM_CLICK) onClick(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kAddSongCommand: onAddSong(dialog); return TRUE;
        case kDeleteSongCommand: onDeleteSong(dialog); return TRUE;
        case kSavePlaylistCommand: onSavePlaylist(dialog); return TRUE;
        case kLoadPlaylistCommand: onLoadPlaylist(dialog); return TRUE;
        case kClearPlaylistCommand: onClearPlaylist(dialog); return TRUE;
        case IDOK:
        case IDCANCEL: closeEditor(dialog); return TRUE;
        default: return FALSE;
      }
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        closeEditor(dialog);
        return TRUE;
      }
      return FALSE;
    case WM_MOVE:
      onMove(lParam);
      return FALSE;
    case WM_DESTROY:
      gPlaylistView = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}
