#ifndef WAVWRAP_APP_ENTRY_CONVERSION_H_
#define WAVWRAP_APP_ENTRY_CONVERSION_H_

#include <array>
#include <span>

#include "app/conversion.h"
#include "app/run_progress.h"
#include "files/file_system.h"
#include "wave/wave_header.h"
#include "wave/wave_writer.h"

/// What one converter owns, made before its first file so that no file fails
/// for want of it: where a file's start is put together, a worker's copy
/// buffer (the run's own is of the size it was given), and the kernel's pipe,
/// had at its first large file (one not had: the copy goes through a buffer). On the heap: it outgrows the smallest
/// stack the tool runs on (32 KiB), and pages never touched cost no memory.
struct ConverterBuffers {
  StagingBuffer staging;
  std::array<char, 64 << 10> copy_block;
  KernelPipe pipe;
};

/// Whether a file reserves its blocks before its bytes go in: files written
/// side by side otherwise take theirs in pieces, which a nearly full disk lacks room for.
enum class BlockAllocation {
  kLargeFiles,  // small files, written in one call, need none; a refusal is only a hint
  kEveryFile,   // a refusal gives the file up as kNoBlocksAllocated
};

/// One entry: its source opened, an unseen file made for its destination
/// (which has what destination says), the WAVE file written, inside the
/// kernel where it can be, and finished: kConverted leaves it ready for its
/// commit, any other outcome nothing; what it copies is counted in progress.
/// Safe on several threads, each with its buffers.
[[nodiscard]] ConversionOutcome convert_entry(const FolderFacts& facts, const Conversion& conversion,
                                              const DestinationState& destination, const WaveHeader& header_template,
                                              std::span<char> copy_buffer, ConverterBuffers& buffers,
                                              BlockAllocation allocation, SourceLinks links, RunProgress& progress,
                                              UnseenFile& converted);

#endif  // WAVWRAP_APP_ENTRY_CONVERSION_H_
