// The playlist editor operated as a person does: songs added through the open dialog, clicked,
// deleted, cleared, saved and loaded back; bad songs and damaged playlist files refused.
#include <sys/stat.h>

#include "playlist_fixture.h"
#include "song_file.h"

#include <algorithm>
#include <optional>

#include "platform/ui_automation.h"

namespace playlisttest {
namespace {

constexpr const char* kLayoutText =
    ": only 16-bit stereo, 24-bit stereo and 24-bit 6-channel PCM songs play";

std::vector<char> playlistBytes() {
  const char* bytes = reinterpret_cast<const char*>(gPlaylist);
  return {bytes, bytes + sizeof(Playlist)};
}

const std::vector<std::string> kBlankRow(6, " ");

TEST_F(PlaylistEditor, OpensOnTheBlankPlaylistWithTheFirstRowSelected) {
  openEditor();
  EXPECT_EQ(caption(), "Playlist Editor: Songs Total = 0, Selected = 1");
  EXPECT_EQ(itemCount(), 128);
  EXPECT_EQ(row(0), kBlankRow);
  EXPECT_EQ(row(127), kBlankRow);
  EXPECT_EQ(selectedRow(), 0);
  EXPECT_EQ(ui.text(editor(), kAddSongCommand), "Add Song");
  EXPECT_EQ(ui.text(editor(), kClearPlaylistCommand), "Clear Playlist");
}

// At the size the frame gives the editor (960 x 459) every button lies inside it, right of the
// song list, where a person can click it.
TEST_F(PlaylistEditor, ButtonsLieBesideTheListInsideTheWindow) {
  openEditor();
  ui.run([] { SetWindowPos(gPlaylistDialog, nullptr, 0, 0, 960, 459, SWP_NOMOVE | SWP_NOZORDER); });
  RECT client{}, list{};
  GetClientRect(editor(), &client);
  GetWindowRect(view(), &list);
  MapWindowPoints(nullptr, editor(), reinterpret_cast<POINT*>(&list), 2);
  for (int id : {kAddSongCommand, kDeleteSongCommand, kSavePlaylistCommand, kLoadPlaylistCommand,
                 kClearPlaylistCommand, IDOK, IDCANCEL}) {
    RECT button{};
    GetWindowRect(ui.control(editor(), id), &button);
    MapWindowPoints(nullptr, editor(), reinterpret_cast<POINT*>(&button), 2);
    EXPECT_GE(button.left, list.right) << id;
    EXPECT_LE(button.right, client.right) << id;
    EXPECT_LE(button.bottom, client.bottom) << id;
  }
}

// The length and the type come from the song's own header: its "data" bytes at its rate, channels
// and width, whatever the file's other chunks; the texts of the three common layouts stay as they
// were where they are true.
TEST_F(PlaylistEditor, AddSongFillsTheNextEntryFromTheFile) {
  struct Case {
    const char* name;
    WavLayout layout;
    std::vector<std::string> texts;  // title, length, size, type, bit rate
    int byteCount, rateIndex, inputMode, song24Bit;
  };
  const Case cases[] = {
      // 9.19 s at 48 kHz: it was shown as 10 s of "2CH 16/44.1 WAV".
      {"a.wav", {WAVE_FORMAT_PCM, 2, 48000, 16, 16, 1764000},
       {"a.wav", "00:00:09", "1.76Mb", "2CH 16/48 WAV", "1536.0kbps"}, 1764044, kRate48000, kInputs1To2, 0},
      {"b.WaV", {WAVE_FORMAT_PCM, 6, 44100, 24, 16, 3456000},
       {"b.WaV", "00:00:04", "3.46Mb", "6CH 24/44.1 WAV", "6350.4kbps"}, 3456044, kRate44100, kInputs1To6, 1},
      {"c.wav", {WAVE_FORMAT_PCM, 2, 96000, 24, 16, 5760000},
       {"c.wav", "00:00:10", "5.76Mb", "2CH 24/96 WAV", "4608.0kbps"}, 5760044, kRate96000, kInputs1To2, 1},
      {"d.wav", {WAVE_FORMAT_PCM, 2, 44100, 16, 16, 1764000},
       {"d.wav", "00:00:10", "1.76Mb", "2CH 16/44.1 WAV", "1411.2kbps"}, 1764044, kRate44100, kInputs1To2, 0},
      // 10 s of 24-bit 48 kHz: it was shown as 5 s of "2CH 24/96 WAV".
      {"e.wav", {WAVE_FORMAT_PCM, 2, 48000, 24, 16, 2880000},
       {"e.wav", "00:00:10", "2.88Mb", "2CH 24/48 WAV", "2304.0kbps"}, 2880044, kRate48000, kInputs1To2, 1},
      {"f.wav", {WAVE_FORMAT_PCM, 6, 96000, 24, 16, 3456000},
       {"f.wav", "00:00:02", "3.46Mb", "6CH 24/96 WAV", "13824.0kbps"}, 3456044, kRate96000, kInputs1To6, 1},
      // A rate the players do not play still joins the list as it is; the project's rate stays.
      {"g.wav", {WAVE_FORMAT_PCM, 2, 88200, 16, 16, 1058400},
       {"g.wav", "00:00:03", "1.06Mb", "2CH 16/88.2 WAV", "2822.4kbps"}, 1058444, kRate96000, kInputs1To2, 0},
  };
  openEditor();
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path path = wav(c.name, c.layout);
    addSong(path);
    std::vector<std::string> expected = c.texts;
    expected.push_back(path.string());
    EXPECT_EQ(row(i), expected);
    EXPECT_STREQ(gPlaylist->songs[i].type, c.texts[3].c_str());  // the record keeps the whole text
    EXPECT_EQ(gPlaylist->songs[i].byteCount, c.byteCount);
    EXPECT_EQ(pr_file->settings.OV_Sampling, c.rateIndex);
    EXPECT_EQ(gInputMode, c.inputMode);
    EXPECT_EQ(gSong24Bit, c.song24Bit);
    EXPECT_EQ(gPlaylist->songCount, i + 1);
    EXPECT_EQ(gPlaylist->nextFreeSlot, i + 1);
    EXPECT_EQ(selectedRow(), i);
    EXPECT_EQ(gPlaylistSelection, 0);
    EXPECT_EQ(caption(), "Playlist Editor: Songs Total = " + std::to_string(i + 1) + ", Selected = 1");
  }
  EXPECT_EQ(itemCount(), 128);
  EXPECT_EQ(row(static_cast<int>(std::size(cases))), kBlankRow);
  ui.run([] { SetWindowPos(gPlaylistDialog, nullptr, 0, 0, 960, 459, SWP_NOMOVE | SWP_NOZORDER); });
  EXPECT_TRUE(ui.writePng(editor(), testkit::pictureFolder() / "playlist_song_types.png"));
  ASSERT_EQ(ui.fileDialogs().size(), std::size(cases));
  EXPECT_FALSE(ui.fileDialogs()[0].save);
  EXPECT_EQ(ui.fileDialogs()[0].owner, gFrameWindow);
  EXPECT_EQ(ui.fileDialogs()[0].flags & (OFN_CREATEPROMPT | OFN_HIDEREADONLY),
            static_cast<DWORD>(OFN_CREATEPROMPT | OFN_HIDEREADONLY));
}

// Every refused song leaves the playlist, the list and the project's format exactly as they were,
// even when its rate, channels or width were read before the failing test.
TEST_F(PlaylistEditor, BadSongsAreRefusedWithTheirMessageAndChangeNothing) {
  openEditor();
  addSong(wav("good.wav", {WAVE_FORMAT_PCM, 2, 48000, 16}));

  const fs::path dataTooLong = wav("long.wav", {WAVE_FORMAT_PCM, 2, 48000, 16});
  {
    std::vector<char> bytes = fileBytes(dataTooLong);
    const std::uint32_t declared = 1000000;
    std::memcpy(bytes.data() + 40, &declared, sizeof declared);
    writeBytes(dataTooLong, bytes.data(), bytes.size());
  }
  const fs::path noData = wav("nodata.wav", {WAVE_FORMAT_PCM, 2, 48000, 16});
  {
    std::vector<char> bytes = fileBytes(noData);
    std::memcpy(bytes.data() + 36, "junk", 4);
    writeBytes(noData, bytes.data(), bytes.size());
  }
  const fs::path notRiff = folder.path() / "text.wav";
  writeBytes(notRiff, "just some text, not a song at all", 33);
  // 20 bytes whose "fmt " header claims 4 GiB: refused before anything of that size is made.
  const fs::path hugeFmt = folder.path() / "hugefmt.wav";
  {
    const unsigned char bytes[20] = {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'A', 'V', 'E',
                                     'f', 'm', 't', ' ', 0xF0, 0xFF, 0xFF, 0xFF};
    writeBytes(hugeFmt, bytes, sizeof bytes);
  }
  // A recording whose header was never finished: its "data" chunk says 0 bytes, the samples
  // follow; and one whose chunk holds less than one frame.
  const fs::path unfinished = wav("unfinished.wav", {WAVE_FORMAT_PCM, 2, 48000, 16});
  {
    std::vector<char> bytes = fileBytes(unfinished);
    const std::uint32_t declared = 0;
    std::memcpy(bytes.data() + 40, &declared, sizeof declared);
    writeBytes(unfinished, bytes.data(), bytes.size());
  }
  // Names that are no regular file: a pipe nobody writes, a device without end and a socket.
  const fs::path pipe = folder.path() / "pipe.wav";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const fs::path device = folder.path() / "zero.wav";
  fs::create_symlink("/dev/zero", device);
  const fs::path socket = folder.path() / "socket.wav";
  ASSERT_TRUE(testkit::makeSocket(socket)) << std::strerror(errno);

  struct Case {
    fs::path path;
    std::string text;
    UINT icon;
  };
  const std::string missing = (folder.path() / "missing.wav").string();
  const std::string bak = (folder.path() / "song.wav.bak").string();
  const std::string m4a = (folder.path() / "song.m4a").string();
  writeBytes(bak, "x", 1);
  writeBytes(m4a, "x", 1);
  // Every box names the song it refuses: its path first, then what is wrong with it.
  const auto refused = [](const fs::path& path, const std::string& reason) { return path.string() + "\n" + reason; };
  const fs::path six16 = wav("six16.wav", {WAVE_FORMAT_PCM, 6, 44100, 16});
  const fs::path twenty = wav("twenty.wav", {WAVE_FORMAT_PCM, 2, 96000, 20});
  const fs::path four24 = wav("four24.wav", {WAVE_FORMAT_PCM, 4, 96000, 24});
  const fs::path float32 = wav("float.wav", {WAVE_FORMAT_IEEE_FLOAT, 2, 96000, 32});
  const fs::path float24 = wav("float24.wav", {WAVE_FORMAT_IEEE_FLOAT, 2, 96000, 24});
  const fs::path mono = wav("mono.wav", {WAVE_FORMAT_PCM, 1, 44100, 16});
  const fs::path low = wav("low.wav", {WAVE_FORMAT_PCM, 2, 22050, 16});
  const fs::path shortFmt = wav("shortfmt.wav", {WAVE_FORMAT_PCM, 6, 96000, 24, 14});
  const fs::path empty = wav("empty.wav", {WAVE_FORMAT_PCM, 2, 48000, 16, 16, 0});
  const fs::path partFrame = wav("partframe.wav", {WAVE_FORMAT_PCM, 6, 48000, 24, 16, 17});
  const Case cases[] = {
      {six16, refused(six16, std::string("Channels = 6, Bits Per Channel = 16") + kLayoutText), 0},
      {twenty, refused(twenty, std::string("Channels = 2, Bits Per Channel = 20") + kLayoutText), 0},
      {four24, refused(four24, std::string("Channels = 4, Bits Per Channel = 24") + kLayoutText), 0},
      {float32, refused(float32, "Bits Per Channel = 32"), 0},
      {float24, refused(float24, std::string("Channels = 2, Bits Per Channel = 24") + kLayoutText), 0},
      {mono, refused(mono, "Channels = 1"), 0},
      {low, refused(low, "Sampling = 22050"), 0},
      {shortFmt, refused(shortFmt, "Error reading 'fmt' chunk"), 0},
      {dataTooLong, refused(dataTooLong, "The 'data' chunk (1000000 bytes) runs past the end of the file"), 0},
      {noData, refused(noData, "Unable to locate 'data' chunk"), 0},
      {empty, refused(empty, "The 'data' chunk holds 0 bytes: not one sample to play"), 0},
      {unfinished, refused(unfinished, "The 'data' chunk holds 0 bytes: not one sample to play"), 0},
      {partFrame, refused(partFrame, "The 'data' chunk holds 17 bytes: not one sample to play"), 0},
      {notRiff, refused(notRiff, "Not a WAV-audio file"), 0},
      {hugeFmt, refused(hugeFmt, "Error reading 'fmt' chunk"), 0},
      // One that cannot be opened says why below, as every file box does.
      {pipe, refused(pipe, "Failed to open file\n\nOperation not supported"), MB_ICONWARNING},
      {device, refused(device, "Failed to open file\n\nOperation not supported"), MB_ICONWARNING},
      {socket, refused(socket, "Failed to open file\n\nOperation not supported"), MB_ICONWARNING},
      {missing, refused(missing, "Failed to open file\n\nNo such file or directory"), MB_ICONWARNING},
      {bak, bak + " file is not a WAV file", MB_ICONWARNING},
      {m4a, m4a + " file is not a WAV file", MB_ICONWARNING},
  };
  const std::vector<char> before = playlistBytes();
  const std::vector<std::string> firstRow = row(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    ui.expectMessageBox(IDOK, c.text);
    addSong(c.path);
    ASSERT_FALSE(ui.messageBoxes().empty());
    const testkit::MessageBoxRecord& box = ui.messageBoxes().back();
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, "OV Message");
    EXPECT_EQ(box.flags & MB_ICONMASK, c.icon);
    EXPECT_EQ(box.owner, gFrameWindow);
    EXPECT_EQ(playlistBytes(), before);
    EXPECT_EQ(row(0), firstRow);
    EXPECT_EQ(row(1), kBlankRow);
    EXPECT_EQ(pr_file->settings.OV_Sampling, kRate48000);
    EXPECT_EQ(gInputMode, kInputs1To2);
    EXPECT_EQ(gSong24Bit, 0);
    EXPECT_EQ(caption(), "Playlist Editor: Songs Total = 1, Selected = 1");
  }
}

// Sizes count in 64 bits: a song over 2 GiB is added with its own length and size, up to the
// largest file a RIFF header describes (8 + 0xFFFFFFFF bytes); a larger one is refused by name.
TEST_F(PlaylistEditor, SongsUpToTheRiffLimitAreAddedAndLargerOnesRefusedByName) {
  openEditor();
  const fs::path big = folder.path() / "three-gigabytes.wav";
  playertest::writeSparseSong(big, 2, 44100, 16, 3000000044u);
  addSong(big);
  EXPECT_EQ(row(0), (std::vector<std::string>{"three-gigabytes.wav", "04:43:26", "3000.00Mb", "2CH 16/44.1 WAV",
                                              "1411.2kbps", big.string()}));
  EXPECT_EQ(gPlaylist->songs[0].byteCount, INT32_MAX);  // the playlist file keeps an int32
  EXPECT_EQ(pr_file->settings.OV_Sampling, kRate44100);

  const fs::path largest = folder.path() / "largest.wav";
  playertest::writeSparseSong(largest, 2, 96000, 24, 4294967300u);
  addSong(largest);
  EXPECT_EQ(row(1), (std::vector<std::string>{"largest.wav", "02:04:16", "4294.97Mb", "2CH 24/96 WAV", "4608.0kbps",
                                              largest.string()}));
  EXPECT_EQ(gPlaylist->songCount, 2);

  const std::vector<char> before = playlistBytes();
  for (std::uint64_t bytes : {std::uint64_t{4294967304u}, std::uint64_t{5000000000u}}) {
    SCOPED_TRACE(bytes);
    const fs::path over = folder.path() / "over.wav";
    playertest::writeSparseSong(over, 2, 44100, 16, bytes);
    const std::string text = over.string() + " is " + (bytes == 5000000000u ? "5,000,000,000" : "4,294,967,304") +
                             " bytes: larger than a WAV file can be (4 GiB)";
    ui.expectMessageBox(IDOK, text);
    addSong(over);
    ASSERT_FALSE(ui.messageBoxes().empty());
    EXPECT_EQ(ui.messageBoxes().back().text, text);
    EXPECT_EQ(playlistBytes(), before);
    EXPECT_EQ(gSong24Bit, 1);
  }
}

// The players' key hook ignores keys while gModalDialogOpen is 1, so every file dialog of the
// editor, Add Song's too, runs with it set: a digit typed into the name box loads no profile.
TEST_F(PlaylistEditor, FileDialogsRunAsModalDialogsWithTheirFilters) {
  struct Seen {
    bool save;
    int modal;
    std::string filter, defExt;
  };
  std::vector<Seen> seen;
  const fs::path song = wav("a.wav", {});
  const fs::path list = folder.path() / "list.ply";
  platform::setFileDialogAnswerer([&](const platform::FileDialogRequest& r) {
    seen.push_back({r.save, gModalDialogOpen, r.filter, r.defExt});
    platform::FileDialogAnswer answer;
    answer.ok = true;
    answer.path = seen.size() == 1 ? song.string() : list.string();
    return answer;
  });
  openEditor();
  press(kAddSongCommand);
  press(kSavePlaylistCommand);
  press(kLoadPlaylistCommand);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(gModalDialogOpen, 0);
  const std::string wave = "Wave Files (*.wav)|*.wav|ALAC (m4a) Files (*.m4a)|*.m4a";
  const std::string playlist = "Playlist Files (*.ply)|*.ply";
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].modal, 1);
    EXPECT_EQ(seen[i].save, i == 1);
    EXPECT_EQ(seen[i].filter.rfind(i == 0 ? wave : playlist, 0), 0u) << seen[i].filter;
    EXPECT_EQ(seen[i].defExt, "*.*");
  }
  EXPECT_EQ(gPlaylist->songCount, 1);
  EXPECT_EQ(itemCount(), 1);
}

TEST_F(PlaylistEditor, AFullPlaylistTakesNoMoreSongs) {
  gPlaylist->songCount = 127;
  gPlaylist->nextFreeSlot = 127;
  openEditor();
  press(kAddSongCommand);  // no dialog opens: an unscripted one fails the test
  EXPECT_TRUE(ui.fileDialogs().empty());
  EXPECT_EQ(gPlaylist->songCount, 127);
}

TEST_F(PlaylistEditor, AClickChoosesTheNextSongOrWarnsOnABlankRow) {
  openEditor();
  addSong(wav("a.wav", {}));
  addSong(wav("b.wav", {}));

  clickRow(1);
  EXPECT_EQ(gPlaylistSelection, 1);
  EXPECT_EQ(gNewSongRequest.load(), 1);
  EXPECT_EQ(selectedRow(), 1);
  EXPECT_EQ(caption(), "Playlist Editor: Songs Total = 2, Selected = 2");

  gNewSongRequest = 0;
  ui.expectMessageBox(IDOK, "Unable To Select a Song");
  clickRow(5);
  ASSERT_EQ(ui.messageBoxes().size(), 1u);
  EXPECT_EQ(ui.messageBoxes()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(ui.messageBoxes()[0].owner, gFrameWindow);
  EXPECT_EQ(gPlaylistSelection, 0);
  EXPECT_EQ(gNewSongRequest.load(), 0);
  EXPECT_EQ(selectedRow(), 0);
  EXPECT_EQ(caption(), "Playlist Editor: Songs Total = 2, Selected = 1");
}

TEST_F(PlaylistEditor, DeleteMovesTheFollowingSongsUpAndStopsPastTheLastSong) {
  openEditor();
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) addSong(wav(name, {}));

  clickRow(1);
  press(kDeleteSongCommand);
  EXPECT_EQ(gPlaylist->songCount, 2);
  EXPECT_EQ(gPlaylist->nextFreeSlot, 2);
  EXPECT_EQ(cell(0, 0), "a.wav");
  EXPECT_EQ(cell(1, 0), "c.wav");
  EXPECT_EQ(row(2), kBlankRow);
  EXPECT_STREQ(gPlaylist->songs[1].title, "c.wav");
  EXPECT_STREQ(gPlaylist->songs[2].title, " ");
  EXPECT_EQ(gPlaylistSelection, 1);
  EXPECT_EQ(itemCount(), 128);
  EXPECT_EQ(caption(), "Playlist Editor: Songs Total = 2, Selected = 2");

  // Deleting the last song leaves the selection just past the end: a further Delete must not
  // drop the song before it.
  press(kDeleteSongCommand);
  EXPECT_EQ(gPlaylist->songCount, 1);
  press(kDeleteSongCommand);
  EXPECT_EQ(gPlaylist->songCount, 1);
  EXPECT_EQ(gPlaylist->nextFreeSlot, 1);
  EXPECT_EQ(cell(0, 0), "a.wav");

  clickRow(0);
  press(kDeleteSongCommand);
  EXPECT_EQ(gPlaylist->songCount, 0);
  EXPECT_EQ(row(0), kBlankRow);
  press(kDeleteSongCommand);
  EXPECT_EQ(gPlaylist->songCount, 0);
}

TEST_F(PlaylistEditor, DeleteOnATableWithoutBlankEntriesStaysInsideIt) {
  for (int i = 0; i < kPlaylistSongs; ++i) std::snprintf(gPlaylist->songs[i].title, 256, "song %d", i);
  gPlaylist->songCount = 127;
  gPlaylist->nextFreeSlot = 127;
  openEditor();
  press(kDeleteSongCommand);
  EXPECT_EQ(gPlaylist->songCount, 126);
  EXPECT_EQ(cell(0, 0), "song 1");
  EXPECT_EQ(cell(126, 0), "song 127");
  EXPECT_EQ(row(127), kBlankRow);
}

TEST_F(PlaylistEditor, ClearBlanksEveryEntry) {
  openEditor();
  addSong(wav("a.wav", {}));
  addSong(wav("b.wav", {}));
  clickRow(1);
  press(kClearPlaylistCommand);
  EXPECT_EQ(caption(), "Playlist Editor: Songs Total = 0, Selected = 0");
  EXPECT_EQ(gPlaylistSelection, 0);
  EXPECT_EQ(itemCount(), 128);
  EXPECT_EQ(row(0), kBlankRow);
  std::vector<char> blank(sizeof(Playlist));
  clearPlaylist(reinterpret_cast<Playlist*>(blank.data()));
  EXPECT_EQ(playlistBytes(), blank);
}

TEST_F(PlaylistEditor, SavedPlaylistLoadsBackByteForByte) {
  openEditor();
  addSong(wav("a.wav", {WAVE_FORMAT_PCM, 2, 44100, 16}));
  addSong(wav("b.wav", {WAVE_FORMAT_PCM, 6, 96000, 24}));
  const std::vector<char> saved = playlistBytes();
  const std::vector<std::string> secondRow = row(1);

  const fs::path file = folder.path() / "list.ply";
  ui.expectFileDialog(file.string());
  press(kSavePlaylistCommand);
  EXPECT_EQ(fileBytes(file), saved);
  ASSERT_EQ(ui.fileDialogs().size(), 3u);
  EXPECT_TRUE(ui.fileDialogs()[2].save);
  EXPECT_EQ(ui.fileDialogs()[2].owner, editor());

  press(kClearPlaylistCommand);
  ui.expectFileDialog(file.string());
  press(kLoadPlaylistCommand);
  EXPECT_EQ(playlistBytes(), saved);
  EXPECT_EQ(itemCount(), 2);
  EXPECT_EQ(row(1), secondRow);
  EXPECT_EQ(selectedRow(), 0);
  EXPECT_EQ(caption(), "Playlist Editor: Songs Total = 2, Selected = 1");
}

TEST_F(PlaylistEditor, CancelledLoadStillChecksTheSongsAndSelectsTheFirst) {
  openEditor();
  addSong(wav("a.wav", {}));
  addSong(wav("b.wav", {}));
  clickRow(1);
  ui.expectFileDialog(std::nullopt);
  press(kLoadPlaylistCommand);
  EXPECT_EQ(gPlaylistSelection, 0);
  EXPECT_EQ(itemCount(), 2);
  EXPECT_EQ(selectedRow(), 0);
  EXPECT_EQ(caption(), "Playlist Editor: Songs Total = 2, Selected = 1");
}

TEST_F(PlaylistEditor, LoadEndsAtTheFirstSongThatFailsItsCheck) {
  openEditor();
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) addSong(wav(name, {}));
  const fs::path file = folder.path() / "three.ply";
  ui.expectFileDialog(file.string());
  press(kSavePlaylistCommand);
  const std::vector<char> saved = fileBytes(file);
  fs::remove(folder.path() / "c.wav");
  press(kClearPlaylistCommand);

  ui.expectMessageBox(IDOK, "Failed to open WAV file 2");
  ui.expectFileDialog(file.string());
  press(kLoadPlaylistCommand);
  ASSERT_EQ(ui.messageBoxes().size(), 1u);
  EXPECT_EQ(ui.messageBoxes()[0].text,
            (folder.path() / "c.wav").string() + "\nFailed to open WAV file 2\n\nNo such file or directory");
  EXPECT_EQ(ui.messageBoxes()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(playlistBytes(), saved);
  EXPECT_EQ(itemCount(), 128);  // not refilled
  EXPECT_EQ(cell(1, 0), "b.wav");
  EXPECT_EQ(row(2), kBlankRow);  // the failing song's row keeps its old texts
  EXPECT_EQ(caption(), "Playlist Editor: Songs Total = 3, Selected = 1");
}

// A playlist file says anything: the counts are brought within the table and every text ends
// within its field, so neither Load's checks nor later edits run past the table.
TEST_F(PlaylistEditor, DamagedPlaylistFilesAreClamped) {
  const fs::path song = wav("a.wav", {});
  auto image = std::make_unique<Playlist>();
  clearPlaylist(image.get());
  std::memset(image->songs[0].title, 'x', sizeof image->songs[0].title);
  std::memset(image->songs[0].type, 'y', sizeof image->songs[0].type);
  std::snprintf(image->songs[0].path, sizeof image->songs[0].path, "%s", song.string().c_str());
  image->songCount = 5000;
  image->nextFreeSlot = -3;
  const fs::path huge = folder.path() / "huge.ply";
  writeBytes(huge, image.get(), sizeof(Playlist));
  image->songCount = -7;
  image->nextFreeSlot = 900;
  const fs::path negative = folder.path() / "negative.ply";
  writeBytes(negative, image.get(), sizeof(Playlist));

  openEditor();
  ui.expectMessageBox(IDOK, huge.string() + " says it holds 5000 songs, more than a playlist file has entries (128): "
                                            "the first 127 were taken, the rest left out");
  ui.expectMessageBox(IDOK, "Failed to open WAV file 1");
  ui.expectFileDialog(huge.string());
  press(kLoadPlaylistCommand);
  EXPECT_EQ(gPlaylist->songCount, 127);
  EXPECT_EQ(gPlaylist->nextFreeSlot, 127);
  EXPECT_EQ(std::strlen(gPlaylist->songs[0].title), 255u);
  EXPECT_EQ(std::strlen(gPlaylist->songs[0].type), 127u);
  EXPECT_EQ(cell(0, 0), std::string(255, 'x'));
  EXPECT_EQ(cell(0, 3), std::string(15, 'y'));

  ui.expectFileDialog(negative.string());
  press(kLoadPlaylistCommand);
  EXPECT_EQ(gPlaylist->songCount, 0);
  EXPECT_EQ(gPlaylist->nextFreeSlot, 0);
  EXPECT_EQ(itemCount(), 0);
  press(kDeleteSongCommand);
  EXPECT_EQ(gPlaylist->songCount, 0);
}

// A file of 128 good songs (one more than the editor takes) loads its first 127 and says that the
// last was left out, by name; that song does not come back by a later Delete, and a save writes
// the 127 it holds.
TEST_F(PlaylistEditor, APlaylistOfMoreSongsThanTheEditorTakesSaysWhatWasLeftOut) {
  const fs::path song = wav("a.wav", {});
  auto image = std::make_unique<Playlist>();
  clearPlaylist(image.get());
  for (int i = 0; i < kPlaylistSongs; ++i) {
    SongRecord& entry = image->songs[i];
    std::snprintf(entry.title, sizeof entry.title, "song %d.wav", i + 1);
    std::snprintf(entry.path, sizeof entry.path, "%s", song.string().c_str());
  }
  image->songCount = kPlaylistSongs;
  image->nextFreeSlot = kPlaylistSongs;
  const fs::path file = folder.path() / "full.ply";
  writeBytes(file, image.get(), sizeof(Playlist));

  openEditor();
  const std::string said = file.string() +
                           " holds 128 songs, one more than a playlist takes (127): the last song, \"song 128.wav\", "
                           "was left out";
  ui.expectMessageBox(IDOK, said);
  ui.expectFileDialog(file.string());
  press(kLoadPlaylistCommand);
  ASSERT_EQ(ui.messageBoxes().size(), 1u);
  EXPECT_EQ(ui.messageBoxes()[0].text, said);
  EXPECT_EQ(ui.messageBoxes()[0].owner, editor());
  EXPECT_EQ(ui.messageBoxes()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(caption(), "Playlist Editor: Songs Total = 127, Selected = 1");
  EXPECT_EQ(itemCount(), 127);
  EXPECT_EQ(cell(126, 0), "song 127.wav");
  EXPECT_STREQ(gPlaylist->songs[127].title, " ");

  press(kDeleteSongCommand);
  EXPECT_EQ(gPlaylist->songCount, 126);
  EXPECT_EQ(cell(125, 0), "song 127.wav");
  EXPECT_EQ(row(126), kBlankRow);

  // An edited playlist of 127 songs loads without a word.
  addSong(song);
  const fs::path edited = folder.path() / "edited.ply";
  ui.expectFileDialog(edited.string());
  press(kSavePlaylistCommand);
  ui.expectFileDialog(edited.string());
  press(kLoadPlaylistCommand);
  EXPECT_EQ(ui.messageBoxes().size(), 1u);
  EXPECT_EQ(caption(), "Playlist Editor: Songs Total = 127, Selected = 1");

  // The box as a person sees it, for a picture: the platform's own window, answered with OK.
  platform::setMessageBoxAnswerer(nullptr);
  ui.expectFileDialog(file.string());
  press(kLoadPlaylistCommand);
  const HWND box = ui.findWindow("#32770", "OV Message");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(ui.text(box), "OV Message");
  EXPECT_TRUE(ui.writePng(box, testkit::pictureFolder() / "playlist_songs_left_out.png"));
  EXPECT_EQ(ui.textFitProblems(box), std::vector<std::string>{});
  ui.clickControl(ui.findChild(box, "Button", "OK"));
  EXPECT_FALSE(IsWindow(box));
}

TEST_F(PlaylistEditor, AShortPlaylistFileFillsTheStartOfABlankRecord) {
  auto image = std::make_unique<Playlist>();
  std::memset(image.get(), 'z', sizeof(Playlist));
  const fs::path file = folder.path() / "short.ply";
  writeBytes(file, image.get(), 1000);
  gPlaylist->songCount = 3;  // what the load replaces
  openEditor();
  ui.expectFileDialog(file.string());
  press(kLoadPlaylistCommand);
  std::vector<char> expected(sizeof(Playlist));
  clearPlaylist(reinterpret_cast<Playlist*>(expected.data()));
  std::memset(expected.data(), 'z', 1000);
  // The texts the file filled end within their fields.
  for (std::size_t end : {offsetof(SongRecord, length), offsetof(SongRecord, size), offsetof(SongRecord, type),
                          offsetof(SongRecord, bitRate), offsetof(SongRecord, path)})
    expected[end - 1] = '\0';
  EXPECT_EQ(playlistBytes(), expected);
  EXPECT_EQ(itemCount(), 0);
}

TEST_F(PlaylistEditor, UnreadableAndUnwritablePlaylistFilesShowTheirPathAndWhy) {
  openEditor();
  addSong(wav("a.wav", {}));
  const std::vector<char> before = playlistBytes();

  const std::string missing = (folder.path() / "none.ply").string();
  ui.expectMessageBox(IDOK, missing);
  ui.expectFileDialog(missing);
  press(kLoadPlaylistCommand);
  // A folder opens but cannot be read: no blank playlist comes of it.
  const std::string aFolder = (folder.path() / "folder.ply").string();
  fs::create_directory(aFolder);
  ui.expectMessageBox(IDOK, aFolder);
  ui.expectFileDialog(aFolder);
  press(kLoadPlaylistCommand);
  const std::string noFolder = (folder.path() / "no" / "such" / "list.ply").string();
  ui.expectMessageBox(IDOK, noFolder);
  ui.expectFileDialog(noFolder);
  press(kSavePlaylistCommand);

  ASSERT_EQ(ui.messageBoxes().size(), 3u);
  for (const testkit::MessageBoxRecord& box : ui.messageBoxes()) {
    EXPECT_EQ(box.caption, "OV Message");
    EXPECT_EQ(box.owner, editor());
    EXPECT_EQ(box.flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  }
  EXPECT_EQ(ui.messageBoxes()[0].text, missing + "\n\nNo such file or directory");
  EXPECT_EQ(ui.messageBoxes()[1].text, aFolder + "\n\nIs a directory");
  EXPECT_EQ(ui.messageBoxes()[2].text, noFolder + "\n\nNo such file or directory");
  EXPECT_EQ(playlistBytes(), before);
  EXPECT_FALSE(fs::exists(noFolder));
}

// While the engine runs the editor changes nothing and stays open, but clicks still choose the
// song to play next.
TEST_F(PlaylistEditor, WhileAudioRunsOnlyClicksWork) {
  openEditor();
  addSong(wav("a.wav", {}));
  addSong(wav("b.wav", {}));
  const std::vector<char> before = playlistBytes();
  gAudioRunning = 1;
  for (int id : {kAddSongCommand, kDeleteSongCommand, kSavePlaylistCommand, kLoadPlaylistCommand,
                 kClearPlaylistCommand, IDOK, IDCANCEL})
    press(id);
  ui.send(editor(), WM_SYSCOMMAND, SC_CLOSE);
  EXPECT_EQ(playlistBytes(), before);
  EXPECT_EQ(ui.fileDialogs().size(), 2u);
  ASSERT_TRUE(IsWindow(editor()));

  clickRow(1);
  EXPECT_EQ(gPlaylistSelection, 1);
  EXPECT_EQ(gNewSongRequest.load(), 1);

  gAudioRunning = 0;
  press(IDOK);
  EXPECT_EQ(gPlaylistDialog, nullptr);
  EXPECT_EQ(gPlaylistView, nullptr);
}

TEST_F(PlaylistEditor, MovingTheEditorRemembersItsPositionWhileStopped) {
  gUsableScreenWidth = 1900;
  gUsableScreenHeight = 1000;
  gWindowRects[kPlaylistEditorRectSlot] = {};
  openEditor();
  ui.run([] { SetWindowPos(gPlaylistDialog, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  POINT client{0, 0};
  ui.run([&] { ClientToScreen(gPlaylistDialog, &client); });
  EXPECT_EQ(gWindowRects[kPlaylistEditorRectSlot].x, client.x - GetSystemMetrics(SM_CXEDGE) - 1);
  EXPECT_EQ(gWindowRects[kPlaylistEditorRectSlot].y,
            client.y - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYEDGE) - 1);

  gAudioRunning = 1;
  const WindowRect kept = gWindowRects[kPlaylistEditorRectSlot];
  ui.run([] { SetWindowPos(gPlaylistDialog, nullptr, 500, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  EXPECT_EQ(gWindowRects[kPlaylistEditorRectSlot].x, kept.x);
  EXPECT_EQ(gWindowRects[kPlaylistEditorRectSlot].y, kept.y);
  gAudioRunning = 0;

  ui.run([] { SetWindowPos(gPlaylistDialog, nullptr, 2500, 1500, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  EXPECT_EQ(gWindowRects[kPlaylistEditorRectSlot].x, 0);
  EXPECT_EQ(gWindowRects[kPlaylistEditorRectSlot].y, 0);
}

// The file dialogs as a person uses them with the mouse: from wherever a dialog opens, up by ".."
// to the root and down by double clicks to the folder of the WAV files; songs chosen there, the
// playlist saved beside them under a typed name and loaded back by a double click.
class PlaylistThroughFileDialogs : public PlaylistEditor {
 protected:
  void openRow(HWND dialog, const std::string& name) {
    HWND list = ui.control(dialog, lst1);
    const std::vector<std::string> names = ui.listItems(list);
    const auto at = std::find(names.begin(), names.end(), name);
    ASSERT_NE(at, names.end()) << name << " is not listed in " << ui.text(dialog, stc1);
    ui.openListItem(list, static_cast<int>(at - names.begin()));
    ui.advance(1000);  // the next click stands alone
  }
  void browseTo(HWND dialog, const fs::path& target) {
    for (int k = 0; k < 64 && ui.text(dialog, stc1) != "/"; ++k) openRow(dialog, "..");
    for (const fs::path& part : target.relative_path()) openRow(dialog, part.string());
    EXPECT_EQ(ui.text(dialog, stc1), target.string());
  }
  HWND openDialog(int command) {
    ui.expectFileDialogWindow();
    press(command);
    HWND dialog = ui.modalDialog();
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
};

TEST_F(PlaylistThroughFileDialogs, SongsAreChosenAndThePlaylistSavedAndLoadedWithTheMouse) {
  openEditor();
  wav("a.wav", {});
  wav("b.wav", {WAVE_FORMAT_PCM, 2, 44100, 16});
  HWND dialog = openDialog(kAddSongCommand);
  ASSERT_NE(dialog, nullptr);
  browseTo(dialog, folder.path());
  openRow(dialog, "a.wav");
  ASSERT_EQ(ui.modalDialog(), nullptr);
  dialog = openDialog(kAddSongCommand);  // opens where the last song was found
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ui.text(dialog, stc1), folder.path().string());
  openRow(dialog, "b.wav");
  ASSERT_EQ(gPlaylist->songCount, 2);
  const std::vector<char> saved = playlistBytes();

  dialog = openDialog(kSavePlaylistCommand);
  ASSERT_NE(dialog, nullptr);
  browseTo(dialog, folder.path());
  ui.typeText(ui.control(dialog, edt1), "list");
  ui.clickControl(dialog, IDOK);
  ASSERT_EQ(ui.modalDialog(), nullptr);
  ASSERT_TRUE(fs::exists(folder.path() / "list.ply"));

  press(kClearPlaylistCommand);
  ASSERT_EQ(gPlaylist->songCount, 0);
  dialog = openDialog(kLoadPlaylistCommand);
  ASSERT_NE(dialog, nullptr);
  browseTo(dialog, folder.path());
  openRow(dialog, "list.ply");
  ASSERT_EQ(ui.modalDialog(), nullptr);
  EXPECT_EQ(playlistBytes(), saved);
  EXPECT_EQ(cell(0, 0), "a.wav");
  EXPECT_EQ(cell(1, 0), "b.wav");
}

// Save Playlist asks before it replaces a playlist, as the program's other save dialogs do: No
// keeps the dialog open and the file byte for byte, Yes replaces it; a new name is not asked about.
TEST_F(PlaylistThroughFileDialogs, SavingOverAPlaylistAsksFirst) {
  openEditor();
  addSong(wav("a.wav", {}));
  const fs::path existing = folder.path() / "list.ply";
  const std::string earlier = "an earlier playlist";
  writeBytes(existing, earlier.data(), earlier.size());
  const std::string question = existing.string() + " already exists.\nDo you want to replace it?";

  HWND dialog = openDialog(kSavePlaylistCommand);
  ASSERT_NE(dialog, nullptr);
  browseTo(dialog, folder.path());
  ui.expectMessageBox(IDNO, question);
  ui.typeText(ui.control(dialog, edt1), "list");
  ui.clickControl(dialog, IDOK);
  EXPECT_EQ(ui.modalDialog(), dialog) << "No leaves the dialog open for another name";
  ASSERT_EQ(ui.messageBoxes().size(), 1u);
  EXPECT_EQ(ui.messageBoxes()[0].text, question);
  EXPECT_EQ(ui.messageBoxes()[0].caption, "Confirm Save As");
  ui.clickControl(dialog, IDCANCEL);
  ASSERT_EQ(ui.modalDialog(), nullptr);
  const std::vector<char> kept = fileBytes(existing);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), earlier);

  dialog = openDialog(kSavePlaylistCommand);
  ASSERT_NE(dialog, nullptr);
  browseTo(dialog, folder.path());
  ui.expectMessageBox(IDYES, question);
  ui.typeText(ui.control(dialog, edt1), "list");
  ui.clickControl(dialog, IDOK);
  ASSERT_EQ(ui.modalDialog(), nullptr);
  EXPECT_EQ(fileBytes(existing), playlistBytes());

  dialog = openDialog(kSavePlaylistCommand);
  ASSERT_NE(dialog, nullptr);
  browseTo(dialog, folder.path());
  ui.typeText(ui.control(dialog, edt1), "new");
  ui.clickControl(dialog, IDOK);
  ASSERT_EQ(ui.modalDialog(), nullptr);
  EXPECT_EQ(fileBytes(folder.path() / "new.ply"), playlistBytes());
  EXPECT_EQ(ui.messageBoxes().size(), 2u) << "a new name is not asked about";
}

// While one of the editor's file dialogs is open, the editor's own buttons take no click, even
// where the dialog leaves them uncovered: Add Song's dialog belongs to the frame, and a second
// Add Song stacked a second dialog whose end let the players' keys act in the first, while Done
// closed the editor under its dialog.
TEST_F(PlaylistThroughFileDialogs, TheEditorTakesNoClickWhileItsFileDialogIsOpen) {
  openEditor();
  const fs::path song = wav("a.wav", {});
  for (int command : {kAddSongCommand, kSavePlaylistCommand, kLoadPlaylistCommand}) {
    SCOPED_TRACE(command);
    HWND dialog = openDialog(command);
    ASSERT_NE(dialog, nullptr);
    RECT list{};
    GetWindowRect(editor(), &list);
    ui.run([&] { SetWindowPos(dialog, nullptr, list.left, list.bottom + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
    for (int button : {kAddSongCommand, kDeleteSongCommand, kClearPlaylistCommand, IDOK, IDCANCEL}) {
      press(button);
      EXPECT_EQ(ui.modalDialog(), dialog) << button;
      EXPECT_EQ(gModalDialogOpen, 1) << button;
    }
    EXPECT_TRUE(IsWindow(editor()));
    if (command == kAddSongCommand) {
      browseTo(dialog, folder.path());
      openRow(dialog, "a.wav");
    } else {
      ui.clickControl(dialog, IDCANCEL);
    }
    ASSERT_EQ(ui.modalDialog(), nullptr);
    EXPECT_EQ(gModalDialogOpen, 0);
    EXPECT_TRUE(IsWindowEnabled(editor()));
  }
  EXPECT_EQ(gPlaylist->songCount, 1);
  EXPECT_EQ(cell(0, 0), "a.wav");
  EXPECT_EQ(ui.fileDialogs().size(), 3u);
}

}  // namespace
}  // namespace playlisttest
