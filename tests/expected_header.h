#ifndef WAVWRAP_TESTS_EXPECTED_HEADER_H_
#define WAVWRAP_TESTS_EXPECTED_HEADER_H_

#include <cstdint>
#include <string>

/// The header bytes for 22050 Hz, 16 bits, 2 channels and data_size data bytes,
/// written out literally rather than with the code under test.
std::string expected_header(std::uint32_t data_size);

/// The RF64 header for the same format and data_size data bytes, likewise literal.
std::string expected_rf64_header(std::uint64_t data_size);

#endif  // WAVWRAP_TESTS_EXPECTED_HEADER_H_
