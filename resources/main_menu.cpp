// The menu "Main_Menu" of the frame and the program icon "MyIcon". The item texts, blanks
// included, are what the frame's commands are known by; the ids are those of `MenuCommand`.
#include "resources/main_menu.h"

#include "platform/resources.h"

namespace {

// Describes the frame's whole menu bar as one nested table and registers it, together with the
// icon name, through a single registrar lambda. Each popup holds its items in display order, and
// each item pairs a visible text with a command id. The window that loads the menu receives that
// id when the user picks the item, so the table holds no behaviour of its own. Separators only
// divide groups and carry no command.
platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  // Order matters to code that addresses the menu by position, since Win32 counts from zero and
  // includes separators. The popups run from File at 0 to Help at 6, and within File, "Open Driver
  // File" is at 2 and "  Exit   " at 10. Inserting an item or a separator shifts those after it,
  // while command ids stay put. Match on the complete text when looking up an item: two entries
  // begin with "Home Theatre 5:" but send different commands, kCmdHomeTheatre5 and
  // kCmdHomeTheatre6x1Way. Blanks at the ends of a text count too, as in "Open Project File ".
  registerMenuTemplate(
      {"Main_Menu",
       {popupMenu("   File   ", {menuItem("  New   ", kCmdNew),
                                 menuSeparator(),
                                 menuItem("Open Driver File", kCmdOpenDriver),
                                 menuItem("Save Driver As", kCmdSaveDriver),
                                 menuSeparator(),
                                 menuItem("Open Project File ", kCmdOpenProject),
                                 menuItem("Save Project As  ", kCmdSaveProject),
                                 menuSeparator(),
                                 menuItem("  Print  ", kCmdPrint),
                                 menuSeparator(),
                                 menuItem("  Exit   ", kCmdExit),
                                 menuSeparator(),
                                 menuItem("  About  ", kCmdAbout),
                                 menuSeparator(),
                                 menuItem("  Copy  ", kCmdCopy),
                                 menuSeparator(),
                                 menuItem("  Copy Screen  ", kCmdCopyScreen),
                                 menuSeparator(),
                                 menuItem("  Preferences ", kCmdPreferences),
                                 menuSeparator(),
                                 menuItem("Last Driver File", kCmdLastDriver),
                                 menuItem("Last Project File", kCmdLastProject)}),
        popupMenu("Import/Export Data",
                  {menuItem("Import IMP SPL, Z [Ref=0dB]", kCmdImportImp),
                   menuItem("Import LMS SPL, Z, TS [Ref=SPLdB]", kCmdImportLms),
                   menuItem("Import CLIO SPL, Z, TS", kCmdImportClio), menuItem("Import MLSSA SPL, Z", kCmdImportMlssa),
                   menuSeparator(), menuItem("Export SPL/Phase At 0.0dB [.TRG/.TXT]", kCmdExportSplPhase),
                   menuSeparator(), menuItem("Optimize / Export Impulse Response", kCmdExportImpulseResponse),
                   menuSeparator(), menuItem("Position IR Windows", kCmdPositionIrWindows)}),
        popupMenu("Driver Files",
                  {menuItem("Diffraction Model", kCmdDiffractionModel), menuSeparator(),
                   menuItem("File Editor", kCmdFileEditor), menuSeparator(), menuItem("Pen Colours", kCmdPenColours)}),
        popupMenu("  System Design  ",
                  {menuItem("Current System", kCmdCurrentSystem),
                   menuSeparator(),
                   menuItem("Stereo 2 x 2 Way (Delta1010LT)", kCmdStereo2x2Way),
                   menuItem("Stereo 2 x 3 Way (Delta1010LT)", kCmdStereo2x3Way),
                   menuItem("Stereo 2 x 4 Way (Delta1010LT)", kCmdStereo2x4Way),
                   menuSeparator(),
                   menuItem("Stereo 2 x 2 Way + Subs", kCmdStereo2x2WaySubs),
                   menuSeparator(),
                   menuItem("Home Theatre 1: FL2-C1-FR2-RR1-SUB1-RL1 (Delta1010LT)", kCmdHomeTheatre1),
                   menuItem("Home Theatre 2: FL2-C2-FR2-RR2-SUB1-RL2", kCmdHomeTheatre2),
                   menuItem("Home Theatre 3: FL3-C3-FR3-RR2-SUB1-RL2", kCmdHomeTheatre3),
                   menuItem("Home Theatre 4: FL3-C3-FR3-RR3-SUB1-RL3", kCmdHomeTheatre4),
                   menuItem("Home Theatre 5: FL4-C3-FR4-RR2-SUB1-RL2", kCmdHomeTheatre5),
                   menuSeparator(),
                   menuItem("Home Theatre 5: 6 x 1 Way (Delta1010LT)", kCmdHomeTheatre6x1Way),
                   menuItem("Home Theatre 6: 6 x 2 Way", kCmdHomeTheatre6x2Way),
                   menuSeparator(),
                   menuItem("QLM Home Theatre 2: FL2-C2-FR2-RR2-SUB1-SUB2-RL2", kCmdQlmHomeTheatre2),
                   menuSeparator(),
                   menuItem("BLANK Stereo", kCmdBlankStereo),
                   menuSeparator(),
                   menuItem("BLANK Home Theatre", kCmdBlankHomeTheatre),
                   menuSeparator(),
                   menuItem("BLANK Quadro", kCmdBlankQuadro),
                   menuSeparator(),
                   menuItem("Blank 5.2 QLM", kCmdBlankQlm52),
                   menuSeparator(),
                   menuItem("7.2 Home Theatre + QLM", kCmdHomeTheatre72Qlm),
                   menuItem("7.2 Home Theatre + QLM + CABS", kCmdHomeTheatre72QlmCabs),
                   menuSeparator(),
                   menuItem("Assign Profiles Remote", kCmdAssignProfiles)}),
        popupMenu("Playback",
                  {menuItem("Player Mode", kCmdPlayerMode), menuItem("Wave Player Mode", kCmdWavePlayerMode)}),
        popupMenu("Measurements", {menuItem("Digital - MLS", kCmdMlsMeasurements)}),
        popupMenu("Help", {menuItem("OV Help", kCmdHelp)})}});
  // The icon is registered by name alone, with no image passed here. The name has to stay
  // identical to the one used when the icon is loaded, because it is the only key given. It shares
  // the lambda with the menu, so the two registrations run together.
  registerIcon("MyIcon");
}};

}  // namespace
