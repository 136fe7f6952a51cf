// Control ids of the enclosure diffraction calculator "DiffractionCalculator", shared by its
// template, its procedure and the tests.
#pragma once

enum DiffractionCalculatorControl : int {
  kDiffractionDoneButton = 2,
  kDiffractionMicGroup = 100,           // "Mike-Speaker Dist. + Position"
  kDiffractionMicText = 102,            // "MK X=%.1f,  Y=%.1f [cm]"
  kDiffractionShapeGroup = 110,         // "Edit Baffle Shape: Nodes"
  kDiffractionDriverGroup = 70,         // "Driver's Characteristics"
  kDiffractionDriver1Text = 140,
  kDiffractionDriver2Text = 150,
  kDiffractionPrintButton = 1855,
  kDiffractionRasterEdit = 7000,        // cm per grid unit
  kDiffractionExample2Button = 7001,    // an empty outline
  kDiffractionExample1Button = 7003,    // the 80 x 80 square
  kDiffractionShowPhaseId = 7004,       // "Show Phase"
  kDiffractionDipoleCheck = 7006,
  kDiffractionPistonList = 7008,        // "Piston Model" "1" .. "13"
  kDiffractionMoveCheck = 7009,
  kDiffractionProfileView = 7010,       // the sketch of the edge profile
  kDiffractionBaffleView = 7011,        // the baffle, 4 pixels per grid unit
  kDiffractionClearId = 7012,
  kDiffractionInsertIndexEdit = 7013,   // N of "Insert After N"
  kDiffractionMicDistanceScroll = 7014, // 1..2000 cm
  kDiffractionMicDistanceText = 7015,   // "%.2fm"
  kDiffractionDirectivityCheck = 7017,
  kDiffractionSquareButton = 7018,
  kDiffractionBevelButton = 7019,
  kDiffractionRoundButton = 7020,
  kDiffractionBevelAEdit = 7021,        // cm
  kDiffractionBevelBEdit = 7022,
  kDiffractionRadiusEdit = 7023,
  kDiffractionAddCheck = 7025,
  kDiffractionInsertCheck = 7026,
  kDiffractionDeleteCheck = 7027,
  kDiffractionPlotId = 7028,
  kDiffractionDiameterEdit = 7029,      // cm
  kDiffractionTwoDriversCheck = 7030,   // "I have 2 drivers"
};
