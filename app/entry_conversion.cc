#include "app/entry_conversion.h"

#include <algorithm>
#include <cstdint>

namespace {

// Watched, the kernel copies in steps this large, so that the line moves as it goes.
constexpr std::uint64_t kWatchedKernelStep = 16 << 20;

// A large file's copy, on the progress line while it lasts.
class CopyWatched {
 public:
  CopyWatched(RunProgress* progress, const std::string& name) : progress_(progress), name_(name) {
    if (progress_ != nullptr) progress_->begin_copy(name_);
  }
  CopyWatched(const CopyWatched&) = delete;
  CopyWatched& operator=(const CopyWatched&) = delete;
  ~CopyWatched() {
    if (progress_ != nullptr) progress_->end_copy(name_);
  }

 private:
  RunProgress* progress_;
  const std::string& name_;
};

ConversionOutcome write_wave_file(const SourceFile& source, const std::string& destination_name, UnseenFile& converted,
                                  const WaveHeader& header_template, std::span<char> copy_buffer,
                                  ConverterBuffers& buffers, BlockAllocation allocation, RunProgress* progress) {
  const DataLayout layout = data_layout_for(source.size);
  const bool copies_data = !copy_buffer.empty();
  const bool small = source.size <= kSmallSourceSize;
  const bool allocates = copies_data && (allocation == BlockAllocation::kEveryFile || !small);
  if (allocates && !allocate_blocks(converted, layout.header_size + source.size) &&
      allocation == BlockAllocation::kEveryFile) {
    return ConversionOutcome::kNoBlocksAllocated;
  }
  const CopyWatched watched(small ? nullptr : progress, destination_name);
  CopiedBytes count_copied;
  if (progress != nullptr) count_copied = [progress](std::uint64_t bytes) { progress->add_copied(bytes); };
  std::uint64_t data_size = 0;
  if (copies_data && !small) {
    // Data goes in behind the header's place first; the sizes are known only after the copy.
    const std::uint64_t limit = layout.max_data_size + 1;
    const std::uint64_t step = progress != nullptr ? kWatchedKernelStep : limit;
    for (;;) {
      const std::uint64_t wanted = std::min(step, limit - data_size);
      const KernelCopy moved =
          copy_in_kernel(buffers.pipe, source.file, converted.file, layout.header_size + data_size, wanted);
      data_size += moved.count;
      if (count_copied) count_copied(moved.count);
      if (moved.write_failed) return ConversionOutcome::kCannotWrite;
      if (moved.count < wanted || data_size == limit) break;
    }
  }
  const ConversionOutcome outcome =
      convert_file(source, converted.file, header_template, copy_buffer, buffers.staging, data_size, count_copied);
  if (outcome != ConversionOutcome::kConverted) return outcome;
  if (allocates && data_size < source.size) release_blocks_past(converted.file, layout.header_size + data_size);
  return finish_unseen_file(converted) ? ConversionOutcome::kConverted : ConversionOutcome::kCannotWrite;
}

}  // namespace

ConversionOutcome convert_entry(const FolderFacts& facts, const Conversion& conversion,
                                const DestinationState& destination, const WaveHeader& header_template,
                                std::span<char> copy_buffer, ConverterBuffers& buffers, BlockAllocation allocation,
                                SourceLinks links, RunProgress* progress, UnseenFile& converted) {
  SourceFile source;
  if (!open_source_file(facts, conversion.source_name.c_str(), links, source)) {
    return ConversionOutcome::kCannotOpenSource;
  }
  if (!create_unseen_file(facts, conversion.destination_name.c_str(), source.access, destination, converted)) {
    return ConversionOutcome::kCannotOpenDestination;
  }
  const ConversionOutcome outcome = write_wave_file(source, conversion.destination_name, converted, header_template,
                                                    copy_buffer, buffers, allocation, progress);
  // Nobody has seen the file yet: dropped, the name keeps what it had.
  if (outcome != ConversionOutcome::kConverted) discard_unseen_file(converted);
  return outcome;
}
