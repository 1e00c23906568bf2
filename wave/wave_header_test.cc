/*
 * Checks the stored headers against bytes and numbers worked out by hand. Settings go through
 * make_header_template; the plain path then sets the sizes and serializes, while the RF64 path
 * hands its 64-bit size straight to rf64_header_bytes. Whole headers are compared where the layout
 * matters, and single fields, read back by offset, where the arithmetic at the edges of their
 * widths does.
 */
#include "wave/wave_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

WaveHeader header_template_for(std::int32_t rate, std::int32_t bits, std::int32_t channels) {
  WaveHeader header;
  make_header_template(header, rate, bits, channels);
  return header;
}

std::vector<unsigned char> template_bytes(std::int32_t rate, std::int32_t bits, std::int32_t channels,
                                          std::uint32_t data_size) {
  WaveHeader header = header_template_for(rate, bits, channels);
  set_data_size(header, data_size);
  const auto bytes = header_bytes(header);
  return {bytes.begin(), bytes.end()};
}

// Assembles a little-endian value byte by byte, so the result is the same on any host. A width
// over 4 would shift past the 32 bits of the value.
std::uint32_t field_at(const std::vector<unsigned char>& bytes, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint32_t{bytes[offset + i]} << (8 * i);
  return value;
}

TEST(HeaderBytes, MatchesWorkedHeaders) {
  // The RIFF size is 0x88, 136 = 100 + 36; the byte rate is 0x15888, 88200 = 22050 * 2 * 2.
  const std::vector<unsigned char> stereo_16_bit_100_bytes = {
      0x52, 0x49, 0x46, 0x46, 0x88, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74,
      0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x22, 0x56, 0x00, 0x00, 0x88, 0x58,
      0x01, 0x00, 0x04, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x64, 0x00, 0x00, 0x00};
  // 12 bits count as one byte, giving a byte rate of 44100 (0xac44) and a block alignment of 2,
  // yet the bits field still says 12. With no data the RIFF size is 36 (0x24).
  const std::vector<unsigned char> stereo_12_bit_empty = {
      0x52, 0x49, 0x46, 0x46, 0x24, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74,
      0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x22, 0x56, 0x00, 0x00, 0x44, 0xac,
      0x00, 0x00, 0x02, 0x00, 0x0c, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(template_bytes(22050, 16, 2, 100), stereo_16_bit_100_bytes);
  EXPECT_EQ(template_bytes(22050, 12, 2, 0), stereo_12_bit_empty);
}

std::vector<unsigned char> rf64_bytes(std::int32_t rate, std::int32_t bits, std::int32_t channels,
                                      std::uint64_t data_size) {
  // The template's own sizes are still 0 here and do not reach the output.
  const auto bytes = rf64_header_bytes(header_template_for(rate, bits, channels), data_size);
  return {bytes.begin(), bytes.end()};
}

TEST(Rf64HeaderBytes, HoldTheSizesInDs64) {
  const std::vector<unsigned char> stereo_16_bit_100_bytes = {
      0x52, 0x46, 0x36, 0x34, 0xff, 0xff, 0xff, 0xff, 0x57, 0x41, 0x56, 0x45,  // RF64, size in ds64, WAVE
      0x64, 0x73, 0x36, 0x34, 0x1c, 0x00, 0x00, 0x00,                          // ds64, 28 bytes
      0xac, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                          // RIFF size 172
      0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                          // data size 100
      0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                          // 25 samples
      0x00, 0x00, 0x00, 0x00,                                                  // no table
      0x66, 0x6d, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,
      0x22, 0x56, 0x00, 0x00, 0x88, 0x58, 0x01, 0x00, 0x04, 0x00, 0x10, 0x00,  // fmt as in the plain header
      0x64, 0x61, 0x74, 0x61, 0xff, 0xff, 0xff, 0xff};
  // 4 bits: no whole byte per sample, so a block alignment of 0 and no sample count.
  const std::vector<unsigned char> stereo_4_bit_7_bytes = {
      0x52, 0x46, 0x36, 0x34, 0xff, 0xff, 0xff, 0xff, 0x57, 0x41, 0x56, 0x45, 0x64, 0x73, 0x36, 0x34,
      0x1c, 0x00, 0x00, 0x00, 0x4f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x66, 0x6d, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x22, 0x56, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x64, 0x61, 0x74, 0x61, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(rf64_bytes(22050, 16, 2, 100), stereo_16_bit_100_bytes);
  // The RIFF size here is 7 + 72 = 79 (0x4f). The zero block alignment must skip the division for
  // the sample count.
  EXPECT_EQ(rf64_bytes(22050, 4, 2, 7), stereo_4_bit_7_bytes);
}

TEST(Rf64HeaderBytes, SizesUseAllSixtyFourBits) {
  const auto past_four_gib = rf64_bytes(48000, 24, 6, 0x123456789ull);  // 18-byte blocks
  // Bytes 20 to 43 are the three 64-bit values of ds64: RIFF size, data size and sample count. The
  // data is no whole number of blocks: 4886718345 / 18 leaves 9 bytes over, and the count drops
  // them.
  const std::vector<unsigned char> sizes(past_four_gib.begin() + 20, past_four_gib.begin() + 44);
  EXPECT_EQ(sizes, (std::vector<unsigned char>{0xd1, 0x67, 0x45, 0x23, 0x01, 0x00, 0x00, 0x00,     // + 72
                                               0x89, 0x67, 0x45, 0x23, 0x01, 0x00, 0x00, 0x00,     // data
                                               0xc0, 0x85, 0x2e, 0x10, 0x00, 0x00, 0x00, 0x00}));  // / 18
}

TEST(HeaderBytes, SizesUseAllThirtyTwoBits) {
  // This is kMaxDataSize: 36 more makes the RIFF size exactly 0xFFFFFFFF, and one byte more would
  // wrap it to 0.
  const auto largest = template_bytes(22050, 16, 2, 4294967259u);
  EXPECT_EQ(field_at(largest, 4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(field_at(largest, 40, 4), 4294967259u);
  // Just past 2^31, where a size held in a signed 32-bit type would turn negative.
  const auto past_two_gib = template_bytes(22050, 16, 2, 2147483700u);
  EXPECT_EQ(field_at(past_two_gib, 40, 4), 2147483700u);
  EXPECT_EQ(field_at(past_two_gib, 4, 4), 2147483736u);
}

// Settings are signed, as make_header_template takes them; the expected fields are unsigned, as
// field_at reads them.
struct FieldCase {
  std::int32_t rate, bits, channels;
  std::uint32_t channel_field, rate_field, byte_rate, block_align, bits_field;
};

TEST(HeaderBytes, KeepsLowBitsOfEveryFieldAndTruncatesBytesPerSample) {
  // Negative and oversized settings wrap. With -9 bits, -9 / 8 truncates to -1 byte, so the block
  // alignment is -2 modulo 2^16, 65534. With 65538 channels the field keeps 2, but the byte rate
  // multiplies the full count: 2 * 22050 * 65538 = 2890225800. At the highest rate, 2147483647 * 4
  // * 2 wraps to 2^32 - 8.
  const FieldCase cases[] = {
      {22050, 16, 2, 2, 22050, 88200, 4, 16},
      {22050, 12, 2, 2, 22050, 44100, 2, 12},
      {22050, 4, 2, 2, 22050, 0, 0, 4},
      {22050, 7, 1, 1, 22050, 0, 0, 7},
      {48000, 24, 6, 6, 48000, 864000, 18, 24},
      {44100, -9, 2, 2, 44100, 4294879096u, 65534, 65527},
      {22050, 16, 65538, 2, 22050, 2890225800u, 4, 16},
      {2147483647, 32, 2, 2, 2147483647u, 4294967288u, 8, 32},
      {-8000, 8, -1, 65535, 4294959296u, 8000, 65535, 8},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.bits << " bits, " << c.channels << " channels");
    const auto bytes = template_bytes(c.rate, c.bits, c.channels, 0);
    EXPECT_EQ(field_at(bytes, 22, 2), c.channel_field);
    EXPECT_EQ(field_at(bytes, 24, 4), c.rate_field);
    EXPECT_EQ(field_at(bytes, 28, 4), c.byte_rate);
    EXPECT_EQ(field_at(bytes, 32, 2), c.block_align);
    EXPECT_EQ(field_at(bytes, 34, 2), c.bits_field);
  }
}

}  // namespace
