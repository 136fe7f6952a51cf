// The menu "Main_Menu" of the frame. The item texts, blanks included, are what the frame's
// commands are known by; the ids are those of `MenuCommand`.
#include "platform/resources.h"

namespace {

platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  registerMenuTemplate(
      {"Main_Menu",
       {popupMenu("   File   ",
                  {menuItem("  New   ", 100), menuSeparator(), menuItem("Open Driver File", 101),
                   menuItem("Save Driver As", 102), menuSeparator(), menuItem("Open Project File ", 103),
                   menuItem("Save Project As  ", 104), menuSeparator(), menuItem("  Print  ", 105), menuSeparator(),
                   menuItem("  Exit   ", 106), menuSeparator(), menuItem("  About  ", 107), menuSeparator(),
                   menuItem("  Copy  ", 108), menuSeparator(), menuItem("  Copy Screen  ", 109), menuSeparator(),
                   menuItem("  Preferences ", 110), menuSeparator(), menuItem("Last Driver File", 113),
                   menuItem("Last Project File", 114)}),
        popupMenu("Import/Export Data",
                  {menuItem("Import IMP SPL, Z [Ref=0dB]", 401), menuItem("Import LMS SPL, Z, TS [Ref=SPLdB]", 402),
                   menuItem("Import CLIO SPL, Z, TS", 403), menuItem("Import MLSSA SPL, Z", 404), menuSeparator(),
                   menuItem("Export SPL/Phase At 0.0dB [.TRG/.TXT]", 501), menuSeparator(),
                   menuItem("Optimize / Export Impulse Response", 502), menuSeparator(),
                   menuItem("Position IR Windows", 503)}),
        popupMenu("Driver Files", {menuItem("Diffraction Model", 306), menuSeparator(), menuItem("File Editor", 308),
                                   menuSeparator(), menuItem("Pen Colours", 310)}),
        popupMenu("  System Design  ",
                  {menuItem("Current System", 240), menuSeparator(),
                   menuItem("Stereo 2 x 2 Way (Delta1010LT)", 202), menuItem("Stereo 2 x 3 Way (Delta1010LT)", 200),
                   menuItem("Stereo 2 x 4 Way (Delta1010LT)", 201), menuSeparator(),
                   menuItem("Stereo 2 x 2 Way + Subs", 239), menuSeparator(),
                   menuItem("Home Theatre 1: FL2-C1-FR2-RR1-SUB1-RL1 (Delta1010LT)", 210),
                   menuItem("Home Theatre 2: FL2-C2-FR2-RR2-SUB1-RL2", 211),
                   menuItem("Home Theatre 3: FL3-C3-FR3-RR2-SUB1-RL2", 212),
                   menuItem("Home Theatre 4: FL3-C3-FR3-RR3-SUB1-RL3", 213),
                   menuItem("Home Theatre 5: FL4-C3-FR4-RR2-SUB1-RL2", 214), menuSeparator(),
                   menuItem("Home Theatre 5: 6 x 1 Way (Delta1010LT)", 220), menuItem("Home Theatre 6: 6 x 2 Way", 221),
                   menuSeparator(), menuItem("QLM Home Theatre 2: FL2-C2-FR2-RR2-SUB1-SUB2-RL2", 236), menuSeparator(),
                   menuItem("BLANK Stereo", 230), menuSeparator(), menuItem("BLANK Home Theatre", 231), menuSeparator(),
                   menuItem("BLANK Quadro", 232), menuSeparator(), menuItem("Blank 5.2 QLM", 235), menuSeparator(),
                   menuItem("7.2 Home Theatre + QLM", 237), menuItem("7.2 Home Theatre + QLM + CABS", 238),
                   menuSeparator(), menuItem("Assign Profiles Remote", 233)}),
        popupMenu("Playback", {menuItem("Player Mode", 234), menuItem("Wave Player Mode", 250)}),
        popupMenu("Measurements", {menuItem("Digital - MLS", 1102)}),
        popupMenu("Help", {menuItem("OV Help", 1201)})}});
}};

}  // namespace
