// Counts for people: 3000000044 as "3,000,000,044", as the program's messages write file sizes.
#pragma once

#include <cstdint>
#include <string>

std::string groupedDigits(std::uint64_t value);
