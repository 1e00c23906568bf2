/*
 * Fills one entry's new file before it is seen: convert_entry opens the source, creates the unseen
 * file, has write_wave_file fill and finish it, and discards it if that fails. After kConverted
 * the finished file stays in converted for the caller.
 */
#include "app/entry_conversion.h"

#include <cstdint>

namespace {

ConversionOutcome write_wave_file(const SourceFile& source, UnseenFile& converted, const WaveHeader& header_template,
                                  std::span<char> copy_buffer, ConverterBuffers& buffers, BlockAllocation allocation,
                                  const CopyCounter& count) {
  const DataLayout layout = data_layout_for(source.size);
  const bool copies_data = !copy_buffer.empty();
  const bool small = source.size <= kSmallSourceSize;
  // An empty copy_buffer means no data is copied, so nothing is allocated. A small source gets
  // blocks ahead only under kEveryFile, the one mode where a failed allocation ends the
  // conversion.
  const bool allocates = copies_data && (allocation == BlockAllocation::kEveryFile || !small);
  if (allocates && !allocate_blocks(converted, layout.header_size + source.size) &&
      allocation == BlockAllocation::kEveryFile) {
    return ConversionOutcome::kNoBlocksAllocated;
  }
  std::uint64_t data_size = 0;
  // One byte past max_data_size is asked for, so that a source too large can be told from one that
  // just fits: with a limit of 100, by a count of 101.
  if (copies_data && !small) {
    // Data goes in behind the header's place first; the sizes are known only after the copy.
    const KernelCopy moved =
        copy_in_kernel(buffers.pipe, source.file, converted.file, layout.header_size, layout.max_data_size + 1, count);
    if (moved.write_failed) return ConversionOutcome::kCannotWrite;
    data_size = moved.count;
  }
  const ConversionOutcome outcome =
      convert_file(source, converted.file, header_template, copy_buffer, buffers.staging, data_size, count);
  if (outcome != ConversionOutcome::kConverted) return outcome;
  // A source that gave less than its size at opening leaves blocks over: with 1000 bytes expected
  // and 600 copied, those past the header and 600 go back.
  if (allocates && data_size < source.size) release_blocks_past(converted.file, layout.header_size + data_size);
  return finish_unseen_file(converted) ? ConversionOutcome::kConverted : ConversionOutcome::kCannotWrite;
}

}  // namespace

ConversionOutcome convert_entry(const FolderFacts& facts, const Conversion& conversion,
                                const DestinationState& destination, const WaveHeader& header_template,
                                std::span<char> copy_buffer, ConverterBuffers& buffers, BlockAllocation allocation,
                                SourceLinks links, RunProgress& progress, UnseenFile& converted) {
  SourceFile source;
  if (!open_source_file(facts, conversion.source_name.c_str(), links, conversion.source_listed_regular, source)) {
    return ConversionOutcome::kCannotOpenSource;
  }
  // Comes after the source, whose access it takes; a source that cannot be opened thus leaves no
  // file to discard.
  if (!create_unseen_file(facts, conversion.destination_name.c_str(), source.access, destination, converted)) {
    return ConversionOutcome::kCannotOpenDestination;
  }
  const RunProgress::WatchedCopy watched = progress.watch_copy(conversion);
  const ConversionOutcome outcome =
      write_wave_file(source, converted, header_template, copy_buffer, buffers, allocation, watched.counter());
  // Nobody has seen the file yet: dropped, the name keeps what it had.
  if (outcome != ConversionOutcome::kConverted) discard_unseen_file(converted);
  return outcome;
}
