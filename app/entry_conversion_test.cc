#include "app/entry_conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/expected_header.h"
#include "tests/scratch_folder.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <csignal>
#endif

namespace {

// As the run converts at an entry's turn, and as a worker ahead of it.
constexpr BlockAllocation kBothAllocations[] = {BlockAllocation::kLargeFiles, BlockAllocation::kEveryFile};

const char* allocation_name(BlockAllocation allocation) {
  return allocation == BlockAllocation::kLargeFiles ? "blocks for large files" : "blocks for every file";
}

class ConvertEntry : public testing::Test {
 protected:
  void SetUp() override { make_header_template(header_template_, 22050, 16, 2); }

  // Converts source into destination and commits the file, as the run does.
  ConversionOutcome convert(const std::string& source, std::size_t buffer_size, BlockAllocation allocation,
                            const std::string& destination) {
    std::vector<char> buffer(buffer_size);
    const DestinationState found = look_up_destination(destination.c_str());
    UnseenFile converted;
    const ConversionOutcome outcome =
        convert_entry(facts_, {source, destination}, found, header_template_, buffer, *buffers_, allocation,
                      SourceLinks::kFollowed, unwatched_, converted);
    if (outcome == ConversionOutcome::kConverted) {
      EXPECT_EQ(replace_with_unseen_file(converted, destination.c_str(), found), CommitResult::kCommitted);
    }
    return outcome;
  }

  ConversionOutcome convert(const std::string& source, std::size_t buffer_size, BlockAllocation allocation) {
    return convert(source, buffer_size, allocation, destination_);
  }

  std::string converted(const std::string& source_bytes, std::size_t buffer_size, BlockAllocation allocation) {
    write_file(source_, source_bytes);
    EXPECT_EQ(convert(source_, buffer_size, allocation), ConversionOutcome::kConverted);
    return read_file(destination_);
  }

  const ScratchFolder folder_;
  const std::string source_ = folder_ / "A.ZDK";
  const std::string destination_ = folder_ / "A.WAV";
  WaveHeader header_template_;
  const FolderFacts facts_;
  const std::unique_ptr<ConverterBuffers> buffers_ = std::make_unique<ConverterBuffers>();
  const std::vector<Conversion> no_plan_{};
  RunProgress unwatched_{no_plan_, 1};  // of no entry: nothing watched
};

// A small source is read whole, a larger one copied in the kernel: both, at any buffer size.
TEST_F(ConvertEntry, CopiesEveryByteBehindTheHeaderWhateverTheBufferSizeAndAllocation) {
  for (const BlockAllocation allocation : kBothAllocations) {
    for (const std::size_t size : {0u, 1u, 7u, 100u, 4097u, 100u << 10}) {
      const std::string data = patterned_bytes(size);
      for (const std::size_t buffer_size : {1u, 7u, 64u, 100u, 4096u}) {
        SCOPED_TRACE(testing::Message() << allocation_name(allocation) << ", " << size << " bytes, buffer "
                                        << buffer_size);
        EXPECT_EQ(converted(data, buffer_size, allocation), expected_header(static_cast<std::uint32_t>(size)) + data);
        EXPECT_EQ(read_file(source_), data);
      }
    }
  }
}

// /proc/self/status refuses splice but reads fine, so every byte goes through
// the buffer. Its text changes from read to read: check the frame, not the bytes.
TEST_F(ConvertEntry, CopiesThroughTheBufferWhereTheKernelWillNot) {
  for (const BlockAllocation allocation : kBothAllocations) {
    for (const std::size_t buffer_size : {1u, 7u, 4096u}) {
      SCOPED_TRACE(testing::Message() << allocation_name(allocation) << ", buffer " << buffer_size);
      ASSERT_EQ(convert("/proc/self/status", buffer_size, allocation), ConversionOutcome::kConverted);
      const std::string written = read_file(destination_);
      ASSERT_GT(written.size(), 44u + 100u);
      const auto data_size = static_cast<std::uint32_t>(written.size() - 44);
      EXPECT_EQ(written.substr(0, 44), expected_header(data_size));
      EXPECT_EQ(written.substr(44, 6), "Name:\t");
      EXPECT_EQ(written.back(), '\n');
    }
  }
}

// It calls itself empty and comes a page a read: only a read that returns 0
// may say where it ends, ahead of the turn as at it.
TEST_F(ConvertEntry, ASourceThatReadsShortIsReadToItsEnd) {
  const std::string kallsyms = "/proc/kallsyms";
  if (!std::filesystem::exists(kallsyms)) GTEST_SKIP() << "no " << kallsyms << " here";
  const std::string data = read_file(kallsyms);
  ASSERT_GT(data.size(), 100u << 10);
  for (const BlockAllocation allocation : kBothAllocations) {
    SCOPED_TRACE(allocation_name(allocation));
    ASSERT_EQ(convert(kallsyms, 4096, allocation), ConversionOutcome::kConverted);
    EXPECT_EQ(read_file(destination_), expected_header(static_cast<std::uint32_t>(data.size())) + data);
  }
}

TEST_F(ConvertEntry, ZeroBufferWritesTheHeaderAlone) {
  for (const BlockAllocation allocation : kBothAllocations) {
    SCOPED_TRACE(allocation_name(allocation));
    EXPECT_EQ(converted(patterned_bytes(100 << 10), 0, allocation), expected_header(0));
  }
}

TEST_F(ConvertEntry, ReplacesALongerExistingDestination) {
  for (const BlockAllocation allocation : kBothAllocations) {
    SCOPED_TRACE(allocation_name(allocation));
    write_file(destination_, patterned_bytes(10000));
    const std::string data = patterned_bytes(10);
    EXPECT_EQ(converted(data, 4096, allocation), expected_header(10) + data);
  }
}

#ifndef _WIN32
// A file-size limit for as long as it lives, with the signal that would end the process ignored.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes) {
    if (bytes == 0) return;
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    set_ = ::getrlimit(RLIMIT_FSIZE, &saved_limit_) == 0;
    const rlimit limit{static_cast<rlim_t>(bytes), saved_limit_.rlim_max};
    set_ = set_ && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!set_) ADD_FAILURE() << "cannot set a file-size limit";
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    if (!set_) return;
    if (::setrlimit(RLIMIT_FSIZE, &saved_limit_) != 0) ADD_FAILURE() << "cannot lift the file-size limit";
    (void)std::signal(SIGXFSZ, saved_handler_);
  }

 private:
  bool set_ = false;
  rlimit saved_limit_{};
  void (*saved_handler_)(int) = SIG_DFL;
};
#else
struct FileSizeLimit {  // the rows that need one are not built here
  explicit FileSizeLimit(std::uint64_t /*bytes*/) {}
};
#endif

struct FailureCase {
  const char* what;
  ConversionOutcome expected;
  // Sets the failure up beside a source A.ZDK of source_size bytes; the source to convert.
  std::function<std::string(const ScratchFolder& folder)> source;
  std::size_t source_size = 0;
  const char* destination = "A.WAV";
  std::uint64_t file_size_limit = 0;  // while it converts; 0: none
};

// Each fails as it would at any turn and leaves the folder as it was.
TEST_F(ConvertEntry, EveryFailureIsAnOutcomeThatLeavesNothingBehind) {
  using enum ConversionOutcome;
  const auto the_source = [](const ScratchFolder& f) { return f / "A.ZDK"; };
  const FailureCase cases[] = {
      {"missing source", kCannotOpenSource, [](const ScratchFolder& f) { return f / "missing.ZDK"; }},
      {"a folder as source", kCannotOpenSource,
       [](const ScratchFolder& f) {
         std::filesystem::create_directory(f / "folder.ZDK");
         return f / "folder.ZDK";
       }},
      {"a destination in a missing folder", kCannotOpenDestination, the_source, 10, "missing/A.WAV"},
#ifndef _WIN32
      // Address 0 is never mapped, so reading the process's memory there fails.
      {"a source whose read fails", kCannotRead, [](const ScratchFolder&) { return std::string("/proc/self/mem"); }},
      {"a small source past a file-size limit", kCannotWrite, the_source, 5000, "A.WAV", 1000},
      {"a large source past a file-size limit", kCannotWrite, the_source, 3u << 20, "A.WAV", 1u << 20},
#endif
  };
  for (const BlockAllocation allocation : kBothAllocations) {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << allocation_name(allocation));
      const ScratchFolder folder;
      write_file(folder / "A.ZDK", patterned_bytes(c.source_size));
      write_file(folder / "A.WAV", "earlier");
      const std::string source = c.source(folder);
      const std::vector<std::string> before = folder.names();
      {
        const FileSizeLimit limit(c.file_size_limit);
        EXPECT_EQ(convert(source, 4096, allocation, folder / c.destination), c.expected);
      }
      EXPECT_EQ(folder.names(), before);
      EXPECT_EQ(read_file(folder / "A.WAV"), "earlier");
    }
  }
}

#ifndef _WIN32
// pagemap calls itself empty and holds 8 bytes for every page of the address
// space: a source that grows past the plain header's limit while it is copied.
// At its turn only: 4 GiB go through memory, and the limit is the same code ahead.
TEST_F(ConvertEntry, ASourceThatGrowsPastThePlainHeadersLimitIsTooLarge) {
  const std::string pagemap = "/proc/self/pagemap";
  struct statvfs room {};
  if (::statvfs("/dev/shm", &room) != 0 || std::uint64_t{room.f_bavail} * room.f_frsize < (9ull << 29)) {
    GTEST_SKIP() << "needs 4.5 GiB free on /dev/shm";
  }
  if (!std::filesystem::exists(pagemap)) GTEST_SKIP() << "no " << pagemap << " here";
  const ScratchFolder memory("/dev/shm");
  EXPECT_EQ(convert(pagemap, 1 << 20, BlockAllocation::kLargeFiles, memory / "A.WAV"), ConversionOutcome::kTooLarge);
  EXPECT_TRUE(memory.names().empty());
}
#endif

}  // namespace
