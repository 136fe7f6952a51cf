// Multimedia file I/O: RIFF reading and writing, and the wave format structures.
// Implemented in src/mmio.
#pragma once

#include "platform/win_types.h"

// Being 32 bits wide, a code holds exactly four characters and is compared with one integer test.
typedef DWORD FOURCC;
typedef char *HPSTR;
typedef UINT MMRESULT;
typedef HANDLE HTASK;

// Each character passes through BYTE before widening, so a negative char cannot sign-extend over
// its neighbours. The first character lands in the low byte: 'R','I','F','F' gives 0x46464952,
// which a little-endian machine stores in file order.
#define mmioFOURCC(ch0, ch1, ch2, ch3)                                                        \
  ((FOURCC)(BYTE)(ch0) | ((FOURCC)(BYTE)(ch1) << 8) | ((FOURCC)(BYTE)(ch2) << 16) | \
   ((FOURCC)(BYTE)(ch3) << 24))
#define MAKEFOURCC(ch0, ch1, ch2, ch3) mmioFOURCC(ch0, ch1, ch2, ch3)

#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')
// Shorter codes are padded with a space, and the space counts in comparisons.
#define FOURCC_DOS mmioFOURCC('D', 'O', 'S', ' ')
#define FOURCC_MEM mmioFOURCC('M', 'E', 'M', ' ')

// Results.
#define MMSYSERR_BASE 0
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_NOTENABLED 3
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_BADERRNUM 9
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11

// Starting at 256 keeps these apart from the MMSYSERR codes, so one MMRESULT can carry either
// kind; MMIOERR_CHUNKNOTFOUND is 265.
#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)
#define MMIOERR_CANNOTEXPAND (MMIOERR_BASE + 8)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)
#define MMIOERR_UNBUFFERED (MMIOERR_BASE + 10)
#define MMIOERR_PATHNOTFOUND (MMIOERR_BASE + 11)
#define MMIOERR_ACCESSDENIED (MMIOERR_BASE + 12)
#define MMIOERR_SHARINGVIOLATION (MMIOERR_BASE + 13)
#define MMIOERR_NETWORKERROR (MMIOERR_BASE + 14)
#define MMIOERR_TOOMANYOPENFILES (MMIOERR_BASE + 15)
#define MMIOERR_INVALIDFILE (MMIOERR_BASE + 16)

// mmioOpen flags.
#define MMIO_RWMODE 0x00000003
// Sharing is a value in this three-bit field, not a set of separate flags: MMIO_DENYREAD (0x30)
// contains the bits of both MMIO_EXCLUSIVE and MMIO_DENYWRITE. Mask first, then compare.
#define MMIO_SHAREMODE 0x00000070
// Zero cannot be found with a bit test; mask with MMIO_RWMODE and compare.
#define MMIO_READ 0x00000000
#define MMIO_WRITE 0x00000001
#define MMIO_READWRITE 0x00000002
#define MMIO_COMPAT 0x00000000
#define MMIO_EXCLUSIVE 0x00000010
#define MMIO_DENYWRITE 0x00000020
#define MMIO_DENYREAD 0x00000030
#define MMIO_DENYNONE 0x00000040
#define MMIO_CREATE 0x00001000
#define MMIO_PARSE 0x00000100
#define MMIO_DELETE 0x00000200
#define MMIO_EXIST 0x00004000
#define MMIO_ALLOCBUF 0x00010000
#define MMIO_GETTEMP 0x00020000
#define MMIO_DIRTY 0x10000000

// Other call flags.
#define MMIO_FHOPEN 0x0010
// The value 0x0010 is reused by different calls: closing, flushing, text conversion and descending
// each read it in their own way.
#define MMIO_EMPTYBUF 0x0010
#define MMIO_TOUPPER 0x0010
#define MMIO_FINDCHUNK 0x0010
#define MMIO_FINDRIFF 0x0020
#define MMIO_FINDLIST 0x0040
// Same bits as MMIO_FINDRIFF and MMIO_FINDLIST, but read by mmioCreateChunk instead of
// mmioDescend.
#define MMIO_CREATERIFF 0x0020
#define MMIO_CREATELIST 0x0040

#define MMIO_DEFAULTBUFFER 8192

#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

typedef LRESULT(CALLBACK *LPMMIOPROC)(LPSTR mmioInfo, UINT message, LPARAM param1, LPARAM param2);

typedef struct _MMIOINFO {
  DWORD dwFlags;
  FOURCC fccIOProc;  // FOURCC_MEM opens the memory block pchBuffer/cchBuffer as the file
  LPMMIOPROC pIOProc;
  UINT wErrorRet;  // why mmioOpenA failed
  HTASK htask;
  LONG cchBuffer;
  HPSTR pchBuffer;
  // The current file position is lBufOffset + (pchNext - pchBuffer): with the buffer loaded from
  // offset 8192 and pchNext 100 bytes in, it is 8292.
  HPSTR pchNext;
  HPSTR pchEndRead;
  HPSTR pchEndWrite;
  LONG lBufOffset;
  LONG lDiskOffset;
  // Private state of the I/O procedure. A slot has 32 bits, so a 64-bit pointer does not fit in
  // one.
  DWORD adwInfo[3];
  DWORD dwReserved1;
  DWORD dwReserved2;
  HMMIO hmmio;
} MMIOINFO, *PMMIOINFO, *LPMMIOINFO;
typedef const MMIOINFO *LPCMMIOINFO;

typedef struct _MMCKINFO {
  FOURCC ckid;
  // Counts the data only, without the 8-byte header or the pad byte after odd sizes. For RIFF and
  // LIST it includes the 4 bytes of fccType.
  DWORD cksize;
  FOURCC fccType;
  // For a RIFF chunk at the start of a file this is 8, the position of the form type; its first
  // subchunk starts at 12.
  DWORD dwDataOffset;
  DWORD dwFlags;
} MMCKINFO, *PMMCKINFO, *LPMMCKINFO;
typedef const MMCKINFO *LPCMMCKINFO;

HMMIO mmioOpenA(LPSTR fileName, LPMMIOINFO mmioInfo, DWORD flags);
MMRESULT mmioClose(HMMIO h, UINT flags);
LONG mmioRead(HMMIO h, HPSTR buffer, LONG bytes);
LONG mmioWrite(HMMIO h, const char *buffer, LONG bytes);
LONG mmioSeek(HMMIO h, LONG offset, int origin);
MMRESULT mmioFlush(HMMIO h, UINT flags);
MMRESULT mmioSetBuffer(HMMIO h, LPSTR buffer, LONG bytes, UINT flags);
// With a find flag, the chunk structure is input as well as output: ckid, or fccType for RIFF and
// LIST, names what to look for. The parent limits the search to its own data.
MMRESULT mmioDescend(HMMIO h, LPMMCKINFO chunk, const MMCKINFO *parent, UINT flags);
// Takes the structure filled by the matching mmioDescend or mmioCreateChunk. After a create, this
// step writes the final size into the header and pads odd data.
MMRESULT mmioAscend(HMMIO h, LPMMCKINFO chunk, UINT flags);
MMRESULT mmioCreateChunk(HMMIO h, LPMMCKINFO chunk, UINT flags);
FOURCC mmioStringToFOURCCA(LPCSTR text, UINT flags);

// ---- Wave formats (laid out exactly as the platform's files and drivers expect them) ----
#define WAVE_FORMAT_UNKNOWN 0x0000
#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_IEEE_FLOAT 0x0003
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE

#pragma pack(push, 2)
// Two-byte packing is what makes this 18 bytes; with 4-byte alignment the size would round up to
// 20.
typedef struct tWAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  // For PCM this is channels times bytes per sample: 16-bit stereo gives 4, and at 44100 Hz
  // nAvgBytesPerSec is 176400.
  WORD nBlockAlign;
  WORD wBitsPerSample;
  // Bytes that follow this structure; WAVEFORMATEXTENSIBLE needs 40 - 18 = 22.
  WORD cbSize;
} WAVEFORMATEX, *PWAVEFORMATEX, *LPWAVEFORMATEX;
typedef const WAVEFORMATEX *LPCWAVEFORMATEX;

typedef struct waveformat_tag {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
} WAVEFORMAT, *PWAVEFORMAT, *LPWAVEFORMAT;

typedef struct pcmwaveformat_tag {
  WAVEFORMAT wf;
  WORD wBitsPerSample;
} PCMWAVEFORMAT, *PPCMWAVEFORMAT, *LPPCMWAVEFORMAT;

typedef struct {
  WAVEFORMATEX Format;
  // Three names for the same two bytes; which one applies depends on the sub-format.
  union {
    WORD wValidBitsPerSample;
    WORD wSamplesPerBlock;
    WORD wReserved;
  } Samples;
  DWORD dwChannelMask;
  GUID SubFormat;
} WAVEFORMATEXTENSIBLE, *PWAVEFORMATEXTENSIBLE;
#pragma pack(pop)

static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4 && offsetof(WAVEFORMATEX, cbSize) == 16);
static_assert(sizeof(PCMWAVEFORMAT) == 16, "PCMWAVEFORMAT is 16 bytes");
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40, "WAVEFORMATEXTENSIBLE is 40 bytes");
static_assert(offsetof(WAVEFORMATEXTENSIBLE, dwChannelMask) == 20 && offsetof(WAVEFORMATEXTENSIBLE, SubFormat) == 24);

// Speaker positions of WAVEFORMATEXTENSIBLE.dwChannelMask.
#define SPEAKER_FRONT_LEFT 0x1
// Positions are combined with OR, and channels are interleaved from the lowest set bit up. Front
// left and right give 0x3; the first six positions give 0x3F.
#define SPEAKER_FRONT_RIGHT 0x2
#define SPEAKER_FRONT_CENTER 0x4
#define SPEAKER_LOW_FREQUENCY 0x8
#define SPEAKER_BACK_LEFT 0x10
#define SPEAKER_BACK_RIGHT 0x20
#define SPEAKER_FRONT_LEFT_OF_CENTER 0x40
#define SPEAKER_FRONT_RIGHT_OF_CENTER 0x80
#define SPEAKER_BACK_CENTER 0x100
#define SPEAKER_SIDE_LEFT 0x200
#define SPEAKER_SIDE_RIGHT 0x400

// Sub-formats of WAVEFORMATEXTENSIBLE: {0000000x-0000-0010-8000-00AA00389B71}.
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Data1 repeats the plain format tag, here WAVE_FORMAT_IEEE_FLOAT.
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
