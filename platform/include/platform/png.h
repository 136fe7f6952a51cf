// PNG files of pixel buffers (0x00RRGGBB, top row first): screenshots, printed pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Writes an opaque RGB PNG. False if the file cannot be written.
bool writePng(const char* path, int width, int height, const uint32_t* pixels0x00RRGGBB);
// The same into a new file: false, with errno EEXIST, when a file of that name is there already
// (it is left as it is), so two writers never share a name.
bool writeNewPng(const char* path, int width, int height, const uint32_t* pixels0x00RRGGBB);

// The same PNG as bytes in memory (a picture offered to other programs). False on failure.
bool encodePng(int width, int height, const uint32_t* pixels0x00RRGGBB, std::vector<uint8_t>& out);

// Reads a PNG of any colour type into 0x00RRGGBB pixels (alpha dropped). False on failure.
bool readPng(const char* path, int& width, int& height, std::vector<uint32_t>& pixels);

}  // namespace platform
