#include "wave/wave_header.h"

#include "app/console.h"
#include "app/messages.h"
#include "app/run_settings.h"

namespace {

constexpr std::uint32_t kFormatChunkSize = 16;
constexpr std::uint16_t kPcmFormatTag = 1;
// "WAVE" (4) + the fmt chunk (8 + 16) + the data chunk's id and size (8).
constexpr std::uint32_t kRiffSizeOverData = 36;

using HeaderBytes = std::array<unsigned char, kWaveHeaderSize>;

void store_id(HeaderBytes& bytes, std::size_t offset, const std::array<char, 4>& id) {
  for (std::size_t i = 0; i < id.size(); ++i) bytes[offset + i] = static_cast<unsigned char>(id[i]);
}

void store_le16(HeaderBytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<unsigned char>(value);
  bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
}

void store_le32(HeaderBytes& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

void make_header_template(WaveHeader& header) {
  const RunSettings& settings = run_settings;
  say(kSettingsReport, settings.sample_rate, settings.bits_per_sample, settings.channel_count);

  // Whole bytes per sample, truncated before multiplying: 12 bits count as 1 byte.
  const std::int32_t bytes_per_sample = settings.bits_per_sample / 8;
  // Products in unsigned arithmetic keep their low bits instead of overflowing.
  const auto sample_bytes = static_cast<std::uint32_t>(bytes_per_sample);
  const auto channels = static_cast<std::uint32_t>(settings.channel_count);

  header.riff_id = {'R', 'I', 'F', 'F'};
  header.wave_id = {'W', 'A', 'V', 'E'};
  header.format_chunk_id = {'f', 'm', 't', ' '};
  header.format_chunk_size = kFormatChunkSize;
  header.format_tag = kPcmFormatTag;
  header.channel_count = static_cast<std::uint16_t>(settings.channel_count);
  header.sample_rate = static_cast<std::uint32_t>(settings.sample_rate);
  header.byte_rate = sample_bytes * static_cast<std::uint32_t>(settings.sample_rate) * channels;
  header.block_align = static_cast<std::uint16_t>(sample_bytes * channels);
  header.bits_per_sample = static_cast<std::uint16_t>(settings.bits_per_sample);
  header.data_id = {'d', 'a', 't', 'a'};
}

void set_data_size(WaveHeader& header, std::uint32_t data_size) {
  header.data_size = data_size;
  header.riff_size = data_size + kRiffSizeOverData;
}

HeaderBytes header_bytes(const WaveHeader& header) {
  HeaderBytes bytes{};
  // RIFF chunk of form WAVE.
  store_id(bytes, 0, header.riff_id);
  store_le32(bytes, 4, header.riff_size);
  store_id(bytes, 8, header.wave_id);
  // fmt chunk: PCM layout.
  store_id(bytes, 12, header.format_chunk_id);
  store_le32(bytes, 16, header.format_chunk_size);
  store_le16(bytes, 20, header.format_tag);
  store_le16(bytes, 22, header.channel_count);
  store_le32(bytes, 24, header.sample_rate);
  store_le32(bytes, 28, header.byte_rate);
  store_le16(bytes, 32, header.block_align);
  store_le16(bytes, 34, header.bits_per_sample);
  // data chunk: the samples follow the header.
  store_id(bytes, 36, header.data_id);
  store_le32(bytes, 40, header.data_size);
  return bytes;
}
