#ifndef WAVWRAP_WAVE_WAVE_WRITER_H_
#define WAVWRAP_WAVE_WAVE_WRITER_H_

#include <array>
#include <cstdint>
#include <span>

#include "files/file_system.h"
#include "wave/wave_header.h"

/// How converting one entry ended.
enum class ConversionOutcome {
  kConverted,  // the destination holds the whole WAVE file
  kCannotOpenSource,
  kCannotOpenDestination,  // no unseen file could be made for it
  kCannotRead,             // the source
  kCannotWrite,            // the destination
  kTooLarge,               // the source grew past what its header can describe
  kNoBlocksAllocated,      // the caller's: the file system had too little room for its blocks; nothing written
};

/// A small source is read whole and written with its header in one call,
/// in the same small memory whatever the run's buffer size.
inline constexpr std::size_t kSmallSourceSize = 60 << 10;

/// Where a WAVE file's start is put together: the header, then a small source's bytes.
using StagingBuffer = std::array<char, kWaveHeaderSize + kSmallSourceSize>;

/// Where a source's data goes, chosen from its size before the copy: one that
/// outgrows the plain header while copied is refused rather than rewritten.
struct DataLayout {
  std::uint64_t header_size;    // the data starts here
  std::uint64_t max_data_size;  // the most the header can describe
};

[[nodiscard]] DataLayout data_layout_for(std::uint64_t source_size);

/// Writes the WAVE file of source into destination: header_template, sized
/// for it, then every byte of the source, data_size of them in place already
/// behind the header (moved inside the kernel), the source's position past
/// them. A small source with none in place is read whole into staging; the
/// rest goes through copy_buffer, and an empty one writes the header alone.
/// A read that returns 0 ends every source, and so does a small source's
/// read short of what was asked that gives the size it had; data_size comes
/// back as the data written; count_copied is told what goes in. On failure
/// the destination is the caller's to drop.
[[nodiscard]] ConversionOutcome convert_file(const SourceFile& source, const FileHandle& destination,
                                             const WaveHeader& header_template, std::span<char> copy_buffer,
                                             StagingBuffer& staging, std::uint64_t& data_size,
                                             const CopyCounter& count_copied = {});

#endif  // WAVWRAP_WAVE_WAVE_WRITER_H_
