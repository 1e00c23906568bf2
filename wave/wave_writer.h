#ifndef WAVWRAP_WAVE_WAVE_WRITER_H_
#define WAVWRAP_WAVE_WAVE_WRITER_H_

#include <span>

#include "wave/file_identity.h"
#include "wave/file_system.h"
#include "wave/wave_header.h"

/// Writes destination_name as header_template, sized for it, followed by every
/// byte of source_name, copied through buffer. The file is written unseen and
/// takes its name only when complete, replacing whatever had it; any failure is
/// reported, leaves the name as it was, and ends the process. Returns the
/// identity of the file written.
FileIdentity convert_file(const char* source_name, const char* destination_name, const WaveHeader& header_template,
                          std::span<char> buffer, NameLookup destination_lookup = NameLookup::kNow);

/// Converts as convert_file does into an unseen file left for commit_converted_file,
/// but only where the kernel copies every byte, and without a word: false
/// leaves nothing behind, and the file to convert_file at its turn. Safe to
/// run on several threads at once.
bool convert_ahead(const char* source_name, const char* destination_name, const WaveHeader& header_template,
                   NameLookup destination_lookup, UnseenFile& destination);

/// Gives a file that convert_ahead wrote its name; a failure is reported and
/// ends the process. Returns the identity of the file.
FileIdentity commit_converted_file(UnseenFile& destination, const char* destination_name);

#endif  // WAVWRAP_WAVE_WAVE_WRITER_H_
