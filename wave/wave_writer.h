#ifndef WAVWRAP_WAVE_WAVE_WRITER_H_
#define WAVWRAP_WAVE_WAVE_WRITER_H_

#include <array>
#include <span>

#include "files/file_system.h"
#include "wave/wave_header.h"

/// How converting one entry ended: its opening, then its writing.
enum class ConversionOutcome {
  kConverted,  // the unseen file holds the whole WAVE file, ready for its commit
  kCannotOpenSource,
  kCannotOpenDestination,  // no unseen file could be made for it
  kCannotRead,             // the source
  kCannotWrite,            // the destination
  kTooLarge,               // the source grew past what its header can describe
  kNoBlocksAllocated,      // with kEveryFile: fallocate found too little room; nothing written
};

/// Whether a file asks the file system for its blocks at once (fallocate)
/// before its bytes go in. Files written side by side otherwise take their
/// blocks in pieces between each other's, which on a nearly full disk leaves
/// less room than one at a time.
enum class BlockAllocation {
  kLargeFiles,  // small files, written in one call, need none; a refusal is only a hint
  kEveryFile,   // a refusal gives the file up as kNoBlocksAllocated
};

/// A small source is read whole and written with its header in one call:
/// fewer calls than through the kernel's pipe, and the same small memory
/// whatever the run's buffer size.
inline constexpr std::size_t kSmallSourceSize = 60 << 10;

/// What one converter owns for as long as it converts, made before its first
/// file so that no file fails for want of it (the pipe at its first large
/// file: a pipe that cannot be had only means the copy goes through a buffer): where a file's start is put
/// together (the header, then a small source's bytes), a worker's copy buffer
/// for what the kernel does not move (the run copies through its own, of the
/// size it was given), and the kernel's pipe. On the heap, as a thread's
/// stack may be as small as 16 KiB. Pages of it a run never needs are never
/// touched, so cost no memory.
struct ConverterBuffers {
  std::array<char, kWaveHeaderSize + kSmallSourceSize> staging;
  std::array<char, 64 << 10> copy_block;
  KernelPipe pipe;
};

/// Writes the WAVE file of source, open for reading, into destination, an
/// unseen file made for it: header_template, sized for it, then every byte of
/// the source. Whatever the kernel does not move goes through copy_buffer; an
/// empty one copies no data, the header alone. A read that returns 0 has the
/// last word on the end of every source. On failure the destination is the
/// caller's to drop. Safe on several threads at once, each with buffers of
/// its own.
[[nodiscard]] ConversionOutcome convert_file(const SourceFile& source, UnseenFile& destination,
                                             const WaveHeader& header_template, std::span<char> copy_buffer,
                                             ConverterBuffers& buffers, BlockAllocation allocation);

#endif  // WAVWRAP_WAVE_WAVE_WRITER_H_
