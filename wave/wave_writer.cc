#include "wave/wave_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "files/file_system.h"

namespace {

// The layout is chosen from the size before the copy: a source that outgrows
// the plain header while it is copied is refused rather than rewritten.
struct Layout {
  std::uint64_t header_size;
  std::uint64_t max_data_size;
};

constexpr Layout kPlainLayout{kWaveHeaderSize, kMaxDataSize};
// Offsets are signed 64-bit on every system; nothing real comes near.
constexpr Layout kRf64Layout{kRf64HeaderSize, (std::uint64_t{1} << 62)};

Layout layout_for(std::uint64_t source_size) { return source_size > kMaxDataSize ? kRf64Layout : kPlainLayout; }

// Reads runs of the buffer's size from the source's current position, each
// written behind what is there, until a read returns 0.
ConversionOutcome copy_through(const SourceFile& source, const UnseenFile& destination, std::span<char> buffer,
                               const Layout& layout, std::uint64_t& total) {
  for (;;) {
    if (total > layout.max_data_size) return ConversionOutcome::kTooLarge;
    const std::int64_t count = read_some(source.file, buffer);
    if (count < 0) return ConversionOutcome::kCannotRead;
    if (count == 0) return ConversionOutcome::kConverted;
    if (!write_all_at(destination.file, buffer.data(), static_cast<std::size_t>(count), layout.header_size + total)) {
      return ConversionOutcome::kCannotWrite;
    }
    total += static_cast<std::uint64_t>(count);
  }
}

using Staging = decltype(ConverterBuffers::staging);

void store_header(Staging& staging, const WaveHeader& header_template, const Layout& layout, std::uint64_t data_size) {
  const auto store = [&staging](const auto& bytes) {
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<unsigned char*>(staging.data()));
  };
  if (layout.header_size == kRf64HeaderSize) {
    store(rf64_header_bytes(header_template, data_size));
    return;
  }
  WaveHeader header = header_template;
  set_data_size(header, static_cast<std::uint32_t>(data_size));
  store(header_bytes(header));
}

}  // namespace

ConversionOutcome convert_file(const SourceFile& source, UnseenFile& destination, const WaveHeader& header_template,
                               std::span<char> copy_buffer, ConverterBuffers& buffers, BlockAllocation allocation) {
  const Layout layout = layout_for(source.size);
  Staging& staging = buffers.staging;
  std::size_t bytes_read_whole = 0;  // staged behind the header, written with it
  std::uint64_t total = 0;
  if (!copy_buffer.empty()) {
    const bool small = source.size <= kSmallSourceSize;
    const bool allocates = allocation == BlockAllocation::kEveryFile || !small;
    if (allocates &&
        !allocate_blocks(destination.file, destination.identity.device, layout.header_size + source.size) &&
        allocation == BlockAllocation::kEveryFile) {
      return ConversionOutcome::kNoBlocksAllocated;
    }
    if (small) {
      const std::int64_t count = read_some(source.file, std::span(staging).subspan(kWaveHeaderSize));
      if (count < 0) return ConversionOutcome::kCannotRead;
      bytes_read_whole = static_cast<std::size_t>(count);
      total = bytes_read_whole;
    } else {
      // Data goes in behind the header's place first; the sizes are known only after the copy.
      const KernelCopy moved =
          copy_in_kernel(buffers.pipe, source.file, destination.file, layout.header_size, layout.max_data_size + 1);
      if (moved.write_failed) return ConversionOutcome::kCannotWrite;
      total = moved.count;
    }
    const ConversionOutcome rest = copy_through(source, destination, copy_buffer, layout, total);
    if (rest != ConversionOutcome::kConverted) return rest;
    if (allocates && total < source.size) release_blocks_past(destination.file, layout.header_size + total);
  }
  store_header(staging, header_template, layout, total);
  if (!write_all_at(destination.file, staging.data(), layout.header_size + bytes_read_whole, 0) ||
      !finish_unseen_file(destination)) {
    return ConversionOutcome::kCannotWrite;
  }
  return ConversionOutcome::kConverted;
}
