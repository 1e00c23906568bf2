#ifndef WAVWRAP_WAVE_WAVE_WRITER_H_
#define WAVWRAP_WAVE_WAVE_WRITER_H_

#include <span>

#include "wave/wave_header.h"

/// Writes destination_name as header_template followed by every byte of source_name,
/// copied through buffer. Any failure is reported, leaves no partial destination,
/// and ends the process.
void convert_file(const char* source_name, const char* destination_name, WaveHeader& header_template,
                  std::span<char> buffer);

#endif  // WAVWRAP_WAVE_WAVE_WRITER_H_
