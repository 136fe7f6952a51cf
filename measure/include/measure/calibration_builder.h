// The calibration filter builder behind "Create Cal. Files" of the MLS page.
#pragma once

// Builds a microphone or preamplifier calibration from filter sections the user describes.
// Returns 1 when a curve was built, else 0.
int createCalibrationFiles();
