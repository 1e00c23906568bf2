#include "wave/wave_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_settings.h"
#include "tests/expected_header.h"
#include "tests/run_settings_guard.h"
#include "tests/scratch_folder.h"

namespace {

class ConvertFile : public testing::Test {
 protected:
  void SetUp() override {
    run_settings.sample_rate = 22050;
    run_settings.bits_per_sample = 16;
    run_settings.channel_count = 2;
    make_header_template(header_template_);
  }

  std::string convert(const std::string& source_bytes, std::size_t buffer_size) {
    write_file(source_, source_bytes);
    std::vector<char> buffer(buffer_size);
    convert_file(source_.c_str(), destination_.c_str(), header_template_, buffer);
    return read_file(destination_);
  }

  const RunSettingsGuard restore_settings_;
  ScratchFolder folder_;
  std::string source_ = folder_ / "A.ZDK";
  std::string destination_ = folder_ / "A.WAV";
  WaveHeader header_template_;
};

// A small source is read whole, a larger one copied in the kernel: both, at any buffer size.
TEST_F(ConvertFile, CopiesEveryByteBehindTheHeaderWhateverTheBufferSize) {
  for (const std::size_t size : {100u, 100u << 10}) {
    const std::string data = patterned_bytes(size);
    for (const std::size_t buffer_size : {1u, 7u, 64u, 100u, 4096u}) {
      SCOPED_TRACE(testing::Message() << size << " bytes, buffer " << buffer_size);
      EXPECT_EQ(convert(data, buffer_size), expected_header(static_cast<std::uint32_t>(size)) + data);
      EXPECT_EQ(read_file(source_), data);
    }
  }
}

TEST_F(ConvertFile, OddAndEmptySourcesGetNoPadByte) {
  for (const std::size_t size : {0u, 1u, 7u, 4097u}) {
    SCOPED_TRACE(size);
    const std::string data = patterned_bytes(size);
    EXPECT_EQ(convert(data, 4096), expected_header(static_cast<std::uint32_t>(size)) + data);
  }
}

// /proc/self/status refuses splice but reads fine, so every byte goes through
// the buffer. Its text changes from read to read: check the frame, not the bytes.
TEST_F(ConvertFile, CopiesThroughTheBufferWhereTheKernelWillNot) {
  for (const std::size_t buffer_size : {1u, 7u, 4096u}) {
    SCOPED_TRACE(buffer_size);
    std::vector<char> buffer(buffer_size);
    convert_file("/proc/self/status", destination_.c_str(), header_template_, buffer);
    const std::string written = read_file(destination_);
    ASSERT_GT(written.size(), 44u + 100u);
    const auto data_size = static_cast<std::uint32_t>(written.size() - 44);
    EXPECT_EQ(written.substr(0, 44), expected_header(data_size));
    EXPECT_EQ(written.substr(44, 6), "Name:\t");
    EXPECT_EQ(written.back(), '\n');
  }
}

TEST_F(ConvertFile, ZeroBufferWritesTheHeaderAlone) { EXPECT_EQ(convert(patterned_bytes(100), 0), expected_header(0)); }

TEST_F(ConvertFile, ReplacesALongerExistingDestination) {
  write_file(destination_, patterned_bytes(10000));
  const std::string data = patterned_bytes(10);
  EXPECT_EQ(convert(data, 4096), expected_header(10) + data);
}

}  // namespace
