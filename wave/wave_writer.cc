#include "wave/wave_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "files/file_system.h"

namespace {

constexpr DataLayout kPlainLayout{kWaveHeaderSize, kMaxDataSize};
// Offsets are signed 64-bit on every system; nothing real comes near.
constexpr DataLayout kRf64Layout{kRf64HeaderSize, (std::uint64_t{1} << 62)};

// Reads runs of the buffer's size from the source's current position, each
// written behind what is there, until a read returns 0.
ConversionOutcome copy_through(const SourceFile& source, const FileHandle& destination, std::span<char> buffer,
                               const DataLayout& layout, const CopyCounter& count_copied, std::uint64_t& total) {
  for (;;) {
    if (total > layout.max_data_size) return ConversionOutcome::kTooLarge;
    const std::int64_t count = read_some(source.file, buffer);
    if (count < 0) return ConversionOutcome::kCannotRead;
    if (count == 0) return ConversionOutcome::kConverted;
    if (!write_all_at(destination, buffer.data(), static_cast<std::size_t>(count), layout.header_size + total)) {
      return ConversionOutcome::kCannotWrite;
    }
    total += static_cast<std::uint64_t>(count);
    if (count_copied) count_copied(static_cast<std::uint64_t>(count));
  }
}

void store_header(StagingBuffer& staging, const WaveHeader& header_template, const DataLayout& layout,
                  std::uint64_t data_size) {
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

DataLayout data_layout_for(std::uint64_t source_size) {
  return source_size > kMaxDataSize ? kRf64Layout : kPlainLayout;
}

ConversionOutcome convert_file(const SourceFile& source, const FileHandle& destination,
                               const WaveHeader& header_template, std::span<char> copy_buffer, StagingBuffer& staging,
                               std::uint64_t& data_size, const CopyCounter& count_copied) {
  const DataLayout layout = data_layout_for(source.size);
  std::size_t bytes_read_whole = 0;  // staged behind the header, written with it
  bool at_end = false;
  if (!copy_buffer.empty()) {
    if (data_size == 0 && source.size <= kSmallSourceSize) {
      const std::int64_t count = read_some(source.file, std::span(staging).subspan(kWaveHeaderSize));
      if (count < 0) return ConversionOutcome::kCannotRead;
      bytes_read_whole = static_cast<std::size_t>(count);
      data_size = bytes_read_whole;
      // Short of what was asked, and the size the file had: a regular file's
      // end, which a read more would only confirm.
      at_end = bytes_read_whole < kSmallSourceSize && bytes_read_whole == source.size;
    }
    if (!at_end) {
      const ConversionOutcome rest = copy_through(source, destination, copy_buffer, layout, count_copied, data_size);
      if (rest != ConversionOutcome::kConverted) return rest;
    }
  }
  store_header(staging, header_template, layout, data_size);
  if (!write_all_at(destination, staging.data(), layout.header_size + bytes_read_whole, 0)) {
    return ConversionOutcome::kCannotWrite;
  }
  if (count_copied && bytes_read_whole > 0) count_copied(bytes_read_whole);
  return ConversionOutcome::kConverted;
}
