/*
 * Patches the size fields, lowest byte first, into otherwise fixed header literals.
 */
#include "tests/expected_header.h"

#include <cstddef>

std::string expected_header(std::uint32_t data_size) {
  // The explicit length keeps the zero bytes; without it the string would end at the first one.
  std::string header("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x22\x56\0\0\x88\x58\x01\0\x04\0\x10\0data\0\0\0\0",
                     44);
  for (std::size_t i = 0; i < 4; ++i) {
    // The RIFF size leaves out the first 8 bytes: 44 - 8 = 36.
    header[4 + i] = static_cast<char>((data_size + 36) >> (8 * i));
    header[40 + i] = static_cast<char>(data_size >> (8 * i));
  }
  return header;
}

std::string expected_rf64_header(std::uint64_t data_size) {
  std::string header(
      "RF64\xff\xff\xff\xffWAVEds64\x1c\0\0\0"
      "riffsizedatasizesamples!\0\0\0\0"
      "fmt \x10\0\0\0\x01\0\x02\0\x22\x56\0\0\x88\x58\x01\0\x04\0\x10\0"
      "data\xff\xff\xff\xff",
      80);
  for (std::size_t i = 0; i < 8; ++i) {
    header[20 + i] = static_cast<char>((data_size + 72) >> (8 * i));
    header[28 + i] = static_cast<char>(data_size >> (8 * i));
    // Samples are counted per channel: 2 channels of 2 bytes take 4 bytes.
    header[36 + i] = static_cast<char>((data_size / 4) >> (8 * i));
  }
  return header;
}
