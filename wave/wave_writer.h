#ifndef WAVWRAP_WAVE_WAVE_WRITER_H_
#define WAVWRAP_WAVE_WAVE_WRITER_H_

#include <span>

#include "wave/file_system.h"
#include "wave/wave_header.h"

/// How converting one entry ended.
enum class ConversionOutcome {
  kConverted,  // the unseen file holds the whole WAVE file, ready for its commit
  kCannotOpenSource,
  kCannotOpenDestination,  // no unseen file could be made for it
  kCannotRead,             // the source
  kCannotWrite,            // the destination
  kTooLarge,               // the source grew past what its header can describe
  kLeftForItsTurn,         // ahead only: not done (no file or room to be had ahead); its turn converts it
};

/// Who converts: the run at the entry's turn, or anyone ahead of it, whose
/// failures are only tried again at the turn.
enum class ConversionTurn { kItsTurn, kAhead };

/// Writes a WAVE file for destination_name, which has what destination says:
/// header_template, sized for it, then every byte of source_name, into an
/// unseen file left in converted for its commit. A read that returns 0 has the
/// last word on the end of every source. An empty buffer copies no data, the
/// header alone. At its turn the data that the kernel does not move go through
/// buffer; ahead of it, buffer is the run's, perhaps in use, so only its size
/// is read and they go through room of the conversion's own. On any failure
/// nothing is left behind. Ahead of their turns, safe on several threads at once.
[[nodiscard]] ConversionOutcome convert_file(const char* source_name, const char* destination_name,
                                             const WaveHeader& header_template, std::span<char> buffer,
                                             const DestinationState& destination, ConversionTurn turn,
                                             UnseenFile& converted);

#endif  // WAVWRAP_WAVE_WAVE_WRITER_H_
