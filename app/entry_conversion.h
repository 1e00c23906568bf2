#ifndef WAVWRAP_APP_ENTRY_CONVERSION_H_
#define WAVWRAP_APP_ENTRY_CONVERSION_H_

#include <array>
#include <span>

#include "app/conversion.h"
#include "files/file_system.h"
#include "wave/wave_header.h"
#include "wave/wave_writer.h"

/// What one converter owns for as long as it converts, made before its first
/// file so that no file fails for want of it: where a file's start is put
/// together, a worker's copy buffer for what the kernel does not move (the
/// run copies through its own, of the size it was given), and the kernel's
/// pipe, had at its first large file (one not had only means the copy goes
/// through a buffer). On the heap, as it outgrows the smallest stack the tool
/// runs on (32 KiB); pages of it a run never needs are never touched, so cost no memory.
struct ConverterBuffers {
  StagingBuffer staging;
  std::array<char, 64 << 10> copy_block;
  KernelPipe pipe;
};

/// Whether a file asks the file system for its blocks at once before its
/// bytes go in. Files written side by side otherwise take their blocks in
/// pieces between each other's, which on a nearly full disk leaves less room
/// than one at a time.
enum class BlockAllocation {
  kLargeFiles,  // small files, written in one call, need none; a refusal is only a hint
  kEveryFile,   // a refusal gives the file up as kNoBlocksAllocated
};

/// One entry: its source opened and an unseen file made for its destination,
/// which has what destination says, then the WAVE file written into it
/// (convert_file) and finished: kConverted leaves it ready for its commit,
/// any other outcome nothing at all. The copy goes inside the kernel where
/// it can, through copy_buffer where it cannot. Safe on several threads at
/// once, each with buffers of its own.
[[nodiscard]] ConversionOutcome convert_entry(const FolderFacts& facts, const Conversion& conversion,
                                              const DestinationState& destination, const WaveHeader& header_template,
                                              std::span<char> copy_buffer, ConverterBuffers& buffers,
                                              BlockAllocation allocation, SourceLinks links, UnseenFile& converted);

#endif  // WAVWRAP_APP_ENTRY_CONVERSION_H_
