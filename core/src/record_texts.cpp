// NUL-terminating the text slots of records read from files.
#include "core/record_texts.h"

namespace {

// N is deduced from the array reference, so the slot's size never has to be passed; a plain char
// pointer would not compile here.
template <std::size_t N>
void terminate(char (&slot)[N]) {
  // The last byte is overwritten without looking at the contents. A shorter text keeps its own NUL
  // and reads as before, while a completely filled slot loses its last character: with N = 11,
  // index 10 becomes the NUL and 10 characters remain.
  slot[N - 1] = '\0';
}

// Chosen for tables of slots, because their elements are arrays rather than char; each row then
// goes through the overload above.
template <std::size_t Count, std::size_t N>
void terminate(char (&slots)[Count][N]) {
  for (auto& slot : slots) terminate(slot);
}

}  // namespace

// Only the slots listed here are closed, so a char array added to the record needs its own line.
void terminateTexts(DriverRecord& r) {
  terminate(r.parameterTexts1024);
  terminate(r.efficiencyText);
  terminate(r.parameterTexts1112);
  terminate(r.diameterText);
  terminate(r.parameterTexts1145);
  terminate(r.parameterText1266);
  terminate(r.parameterText1286);
  terminate(r.inputPowerText);
  terminate(r.parameterTexts1319);
  terminate(r.parameterText1363);
  terminate(r.parameterText1383);
  terminate(r.hbtTailTexts);
  terminate(r.parameterTexts1447);
  terminate(r.importCorrectionTexts);
  terminate(r.reservedText2148288);
  terminate(r.enclosureTexts);
  terminate(r.reservedText2148508);
  terminate(r.printScaleText);
  terminate(r.printOffsetXText);
  terminate(r.printOffsetYText);
  terminate(r.printColourCountText);
  terminate(r.reservedText2148661);
  terminate(r.diffractionPlotLevelText);
  terminate(r.diffractionPlotStepText);
  terminate(r.reservedTexts2148786);
  terminate(r.reservedTexts2148940);
  terminate(r.reservedText2148972);
  terminate(r.reservedTexts2149292);
  terminate(r.baffleHeader.reservedTexts);
  terminate(r.baffleHeader.reservedText);
  terminate(r.reservedTexts2149616);
  terminate(r.reservedText2149638);
  terminate(r.reservedPath4247052);
  terminate(r.reservedPath4249100);
  terminate(r.reservedText4251148);
}

void terminateTexts(ChannelNetworkBlock& block) {
  terminate(block.driverTitles);
  terminate(block.driverPaths);
}

void terminateTexts(ProjectSettings& settings) {
  terminate(settings.projectPath);
  terminate(settings.portAssignments);
}

void terminateTexts(ProjectRecord& project) {
  for (ChannelNetworkBlock& block : project.channels) terminateTexts(block);
  terminateTexts(project.settings);
}

void terminateTexts(Playlist& playlist) {
  // Walks the whole song array without consulting a count, so unused entries are terminated too.
  for (SongRecord& song : playlist.songs) {
    terminate(song.title);
    terminate(song.length);
    terminate(song.size);
    terminate(song.type);
    terminate(song.bitRate);
    terminate(song.path);
  }
}
