#ifndef WAVWRAP_WAVE_WAVE_HEADER_H_
#define WAVWRAP_WAVE_WAVE_HEADER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

/// Size of the canonical PCM WAVE header that precedes the data.
inline constexpr std::size_t kWaveHeaderSize = 44;

/// Largest data chunk the format can describe: riff_size (data + 36) is 32-bit.
inline constexpr std::uint64_t kMaxDataSize = 0xFFFFFFFFu - 36u;

/// Size of the RF64 header, which holds larger data in 64-bit sizes.
inline constexpr std::size_t kRf64HeaderSize = 80;

/// How a WAVE file being written starts: with its header, or with the hole
/// that waits for one (the header goes in last).
inline constexpr std::array<std::string_view, 3> kWaveFileStarts = {"RIFF", "RF64", std::string_view("\0\0\0\0", 4)};
static_assert(kWaveFileStarts[0].size() == kWaveFileStarts[1].size() &&
                  kWaveFileStarts[1].size() == kWaveFileStarts[2].size(),
              "a leftover's start is read at one size");

/// The canonical 44-byte header of a PCM WAVE file, field by field.
struct WaveHeader {
  std::array<char, 4> riff_id{};
  std::uint32_t riff_size = 0;
  std::array<char, 4> wave_id{};
  std::array<char, 4> format_chunk_id{};
  std::uint32_t format_chunk_size = 0;
  std::uint16_t format_tag = 0;
  std::uint16_t channel_count = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t byte_rate = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits_per_sample = 0;
  std::array<char, 4> data_id{};
  std::uint32_t data_size = 0;
};

/// Fills every field but the two sizes for PCM audio of these settings, each
/// taken as given (the 16-bit fields keep the low bits).
void make_header_template(WaveHeader& header, std::int32_t sample_rate, std::int32_t bits_per_sample,
                          std::int32_t channel_count);

/// Sets the two size fields for a data chunk of data_size bytes (at most kMaxDataSize).
void set_data_size(WaveHeader& header, std::uint32_t data_size);

/// The header as it is stored in the file, little-endian whatever the host.
[[nodiscard]] std::array<unsigned char, kWaveHeaderSize> header_bytes(const WaveHeader& header);

/// The RF64 header for data_size bytes of data: the format fields of header,
/// the sizes in a ds64 chunk, and all ones where the 32-bit sizes would be.
[[nodiscard]] std::array<unsigned char, kRf64HeaderSize> rf64_header_bytes(const WaveHeader& header,
                                                                           std::uint64_t data_size);

#endif  // WAVWRAP_WAVE_WAVE_HEADER_H_
