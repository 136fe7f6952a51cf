// The playlist: 128 song entries, byte for byte a playlist file (*.ply) of 334,896 bytes.
#pragma once

#include "core/record_types.h"

inline constexpr int kPlaylistSongs = 128;

struct SongRecord {
  char title[256];         // file name without its folder
  char length[48];         // "%02d:%02d:%02d"
  char size[48];           // "%.2fMb"
  char type[128];          // "2CH 16/44.1 WAV" ...
  char bitRate[48];        // "%.1fkbps"
  char path[2048];         // full path of the WAV file
  std::int32_t byteCount;  // size of the whole file in bytes
  std::int32_t reserved[9];
};
static_assert(kIsFileImage<SongRecord>);
static_assert(sizeof(SongRecord) == 2616);
static_assert(offsetof(SongRecord, title) == 0);
static_assert(offsetof(SongRecord, length) == 256);
static_assert(offsetof(SongRecord, size) == 304);
static_assert(offsetof(SongRecord, type) == 352);
static_assert(offsetof(SongRecord, bitRate) == 480);
static_assert(offsetof(SongRecord, path) == 528);
static_assert(offsetof(SongRecord, byteCount) == 2576);
static_assert(offsetof(SongRecord, reserved) == 2580);

struct Playlist {
  SongRecord songs[kPlaylistSongs];  // entries 0 .. songCount - 1 in play order
  std::int32_t nextFreeSlot;         // the entry Add Song fills next
  std::int32_t songCount;
  std::int32_t reserved[10];
};
static_assert(kIsFileImage<Playlist>);
static_assert(sizeof(Playlist) == 334896);
static_assert(offsetof(Playlist, nextFreeSlot) == 334848);
static_assert(offsetof(Playlist, songCount) == 334852);
static_assert(offsetof(Playlist, reserved) == 334856);
