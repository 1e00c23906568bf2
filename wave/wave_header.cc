#include "wave/wave_header.h"

#include <span>

namespace {

constexpr std::uint32_t kFormatChunkSize = 16;
constexpr std::uint16_t kPcmFormatTag = 1;
// "WAVE" (4) + the fmt chunk (8 + 16) + the data chunk's id and size (8).
constexpr std::uint32_t kRiffSizeOverData = 36;

// The RIFF size counts the whole file but the chunk's own id and size.
constexpr std::uint64_t kRf64RiffSizeOverData = kRf64HeaderSize - 8;
constexpr std::uint32_t kDs64ChunkSize = 28;
// Where a 32-bit size would overflow, RF64 stores all ones and the ds64 value counts.
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFFu;

using Bytes = std::span<unsigned char>;

void store_id(Bytes bytes, std::size_t offset, const std::array<char, 4>& id) {
  for (std::size_t i = 0; i < id.size(); ++i) bytes[offset + i] = static_cast<unsigned char>(id[i]);
}

// As many bytes as the value's type has, whatever the host's order.
template <typename Unsigned>
void store_le(Bytes bytes, std::size_t offset, Unsigned value) {
  for (std::size_t i = 0; i < sizeof value; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The fmt chunk, the same in both layouts.
void store_format_chunk(Bytes bytes, std::size_t offset, const WaveHeader& header) {
  store_id(bytes, offset, header.format_chunk_id);
  store_le(bytes, offset + 4, header.format_chunk_size);
  store_le(bytes, offset + 8, header.format_tag);
  store_le(bytes, offset + 10, header.channel_count);
  store_le(bytes, offset + 12, header.sample_rate);
  store_le(bytes, offset + 16, header.byte_rate);
  store_le(bytes, offset + 20, header.block_align);
  store_le(bytes, offset + 22, header.bits_per_sample);
}

}  // namespace

void make_header_template(WaveHeader& header, std::int32_t sample_rate, std::int32_t bits_per_sample,
                          std::int32_t channel_count) {
  // Whole bytes per sample, truncated before multiplying: 12 bits count as 1 byte.
  const std::int32_t bytes_per_sample = bits_per_sample / 8;
  // Products in unsigned arithmetic keep their low bits instead of overflowing.
  const auto sample_bytes = static_cast<std::uint32_t>(bytes_per_sample);
  const auto channels = static_cast<std::uint32_t>(channel_count);
  const auto rate = static_cast<std::uint32_t>(sample_rate);

  header.riff_id = {'R', 'I', 'F', 'F'};
  header.wave_id = {'W', 'A', 'V', 'E'};
  header.format_chunk_id = {'f', 'm', 't', ' '};
  header.format_chunk_size = kFormatChunkSize;
  header.format_tag = kPcmFormatTag;
  header.channel_count = static_cast<std::uint16_t>(channel_count);
  header.sample_rate = rate;
  header.byte_rate = sample_bytes * rate * channels;
  header.block_align = static_cast<std::uint16_t>(sample_bytes * channels);
  header.bits_per_sample = static_cast<std::uint16_t>(bits_per_sample);
  header.data_id = {'d', 'a', 't', 'a'};
}

void set_data_size(WaveHeader& header, std::uint32_t data_size) {
  header.data_size = data_size;
  header.riff_size = data_size + kRiffSizeOverData;
}

std::array<unsigned char, kWaveHeaderSize> header_bytes(const WaveHeader& header) {
  std::array<unsigned char, kWaveHeaderSize> bytes{};
  // RIFF chunk of form WAVE.
  store_id(bytes, 0, header.riff_id);
  store_le(bytes, 4, header.riff_size);
  store_id(bytes, 8, header.wave_id);
  // fmt chunk: PCM layout.
  store_format_chunk(bytes, 12, header);
  // data chunk: the samples follow the header.
  store_id(bytes, 36, header.data_id);
  store_le(bytes, 40, header.data_size);
  return bytes;
}

std::array<unsigned char, kRf64HeaderSize> rf64_header_bytes(const WaveHeader& header, std::uint64_t data_size) {
  std::array<unsigned char, kRf64HeaderSize> bytes{};
  // RF64 chunk of form WAVE; its size is in ds64.
  store_id(bytes, 0, {'R', 'F', '6', '4'});
  store_le(bytes, 4, kSizeInDs64);
  store_id(bytes, 8, header.wave_id);
  // ds64 chunk: the RIFF and data sizes, the sample count.
  store_id(bytes, 12, {'d', 's', '6', '4'});
  store_le(bytes, 16, kDs64ChunkSize);
  store_le(bytes, 20, data_size + kRf64RiffSizeOverData);
  store_le(bytes, 28, data_size);
  store_le(bytes, 36, header.block_align == 0 ? 0 : data_size / header.block_align);
  store_le(bytes, 44, std::uint32_t{0});  // no table
  // fmt chunk: PCM layout, as in the plain header.
  store_format_chunk(bytes, 48, header);
  // data chunk: its size is in ds64; the samples follow the header.
  store_id(bytes, 72, header.data_id);
  store_le(bytes, 76, kSizeInDs64);
  return bytes;
}
