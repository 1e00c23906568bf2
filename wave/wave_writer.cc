#include "wave/wave_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "app/console.h"
#include "app/messages.h"
#include "wave/file_system.h"
#include "wave/kernel_copy.h"

namespace {

// Nobody has seen the file yet: drop it, so the name keeps what it had.
[[noreturn]] void abandon(UnseenFile& destination, const char* message, const char* named) {
  discard_unseen_file(destination);
  fail(message, named);
}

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

// Reads buffer-sized runs from the source's current position to its end. The
// last word on the end of the source is always a read that returns 0, since
// the kernel's copy may stop early or refuse files it does not handle.
std::uint64_t copy_through_buffer(const SourceFile& source, const char* source_name, UnseenFile& destination,
                                  const char* destination_name, std::span<char> buffer, const Layout& layout,
                                  std::uint64_t total) {
  for (;;) {
    // The source grew past what the layout can describe.
    if (total > layout.max_data_size) abandon(destination, kTooLarge, source_name);
    const std::int64_t count = read_some(source.file, buffer);
    if (count < 0) abandon(destination, kCannotRead, source_name);
    if (count == 0) return total;
    if (!write_all_at(destination.file, buffer.data(), static_cast<std::size_t>(count), layout.header_size + total)) {
      abandon(destination, kCannotWrite, destination_name);
    }
    total += static_cast<std::uint64_t>(count);
  }
}

std::array<unsigned char, kWaveHeaderSize> plain_header_bytes(const WaveHeader& header_template,
                                                              std::uint64_t data_size) {
  WaveHeader header = header_template;
  set_data_size(header, static_cast<std::uint32_t>(data_size));
  return header_bytes(header);
}

bool write_header(const UnseenFile& destination, const WaveHeader& header_template, const Layout& layout,
                  std::uint64_t data_size) {
  if (layout.header_size == kRf64HeaderSize) {
    const auto bytes = rf64_header_bytes(header_template, data_size);
    return write_all_at(destination.file, reinterpret_cast<const char*>(bytes.data()), bytes.size(), 0);
  }
  const auto bytes = plain_header_bytes(header_template, data_size);
  return write_all_at(destination.file, reinterpret_cast<const char*>(bytes.data()), bytes.size(), 0);
}

// A small source is read whole into a few KiB of the stack and written with
// its header in one call: fewer calls than through the kernel's pipe, and the
// same small memory whatever the run's buffer size.
constexpr std::size_t kSmallSourceSize = 60 << 10;

// Room for the header and a small source, and one byte more that shows a source that grew.
using SmallFile = std::array<char, kWaveHeaderSize + kSmallSourceSize + 1>;

std::int64_t read_small_source(const SourceFile& source, SmallFile& file) {
  return read_some(source.file, std::span(file).subspan(kWaveHeaderSize));
}

bool write_small_file(const UnseenFile& destination, SmallFile& file, std::size_t source_bytes,
                      const WaveHeader& header_template, std::uint64_t data_size) {
  const auto bytes = plain_header_bytes(header_template, data_size);
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<unsigned char*>(file.data()));
  return write_all_at(destination.file, file.data(), kWaveHeaderSize + source_bytes, 0);
}

bool copy_small_source(const SourceFile& source, const UnseenFile& destination, const WaveHeader& header_template) {
  SmallFile file;
  const std::int64_t count = read_small_source(source, file);
  // A regular file reads short only at its end: no signal handler can cut a read short here.
  if (count < 0 || static_cast<std::uint64_t>(count) > kSmallSourceSize) return false;
  const auto size = static_cast<std::size_t>(count);
  return write_small_file(destination, file, size, header_template, size);
}

bool copy_in_kernel_only(const SourceFile& source, const UnseenFile& destination, const WaveHeader& header_template) {
  const Layout layout = layout_for(source.size);
  const KernelCopy moved = copy_in_kernel(source.file, destination.file, layout.header_size, layout.max_data_size + 1);
  std::array<char, 1> probe;  // the end of the source has the last word here too
  return !moved.write_failed && moved.count <= layout.max_data_size && read_some(source.file, probe) == 0 &&
         write_header(destination, header_template, layout, moved.count);
}

FileIdentity finish_conversion(SourceFile& source, UnseenFile& destination, const char* destination_name) {
  if (!finish_unseen_file(destination)) fail(kCannotWrite, destination_name);
  source.file.close();
  return commit_converted_file(destination, destination_name);
}

}  // namespace

FileIdentity convert_file(const char* source_name, const char* destination_name, const WaveHeader& header_template,
                          std::span<char> buffer, NameLookup destination_lookup) {
  SourceFile source;
  if (!open_source_file(source_name, source)) fail(kCannotOpen, source_name);
  const Layout layout = layout_for(source.size);
  UnseenFile destination;
  if (!create_unseen_file(destination_name, source.permission_bits, destination, UnseenKind::kAny,
                          destination_lookup)) {
    fail(kCannotOpen, destination_name);
  }

  if (!buffer.empty() && source.size <= kSmallSourceSize) {
    SmallFile file;
    const std::int64_t count = read_small_source(source, file);
    if (count < 0) abandon(destination, kCannotRead, source_name);
    const auto size = static_cast<std::size_t>(count);
    // Here a read that returns 0 has the last word on the end; anything more
    // goes in behind through the buffer.
    const std::uint64_t total =
        copy_through_buffer(source, source_name, destination, destination_name, buffer, layout, size);
    if (!write_small_file(destination, file, size, header_template, total)) {
      abandon(destination, kCannotWrite, destination_name);
    }
    return finish_conversion(source, destination, destination_name);
  }

  // Data goes in behind the header's place first; the sizes are known only after the copy.
  std::uint64_t total = 0;
  if (!buffer.empty()) {
    const KernelCopy moved =
        copy_in_kernel(source.file, destination.file, layout.header_size, layout.max_data_size + 1);
    if (moved.write_failed) abandon(destination, kCannotWrite, destination_name);
    total = moved.count;
  }
  total = copy_through_buffer(source, source_name, destination, destination_name, buffer, layout, total);
  if (!write_header(destination, header_template, layout, total)) abandon(destination, kCannotWrite, destination_name);
  return finish_conversion(source, destination, destination_name);
}

bool convert_ahead(const char* source_name, const char* destination_name, const WaveHeader& header_template,
                   NameLookup destination_lookup, UnseenFile& destination) {
  SourceFile source;
  if (!open_source_file(source_name, source)) return false;
  // Only an unnamed file: a hidden name would outlive a killed run.
  if (!create_unseen_file(destination_name, source.permission_bits, destination, UnseenKind::kUnnamedOnly,
                          destination_lookup)) {
    return false;
  }
  const bool copied = source.size <= kSmallSourceSize ? copy_small_source(source, destination, header_template)
                                                      : copy_in_kernel_only(source, destination, header_template);
  if (!copied) {
    discard_unseen_file(destination);
    return false;
  }
  return finish_unseen_file(destination);
}

FileIdentity commit_converted_file(UnseenFile& destination, const char* destination_name) {
  switch (commit_unseen_file(destination, destination_name)) {
    case CommitResult::kCommitted:
      break;
    case CommitResult::kWriteFailed:
      fail(kCannotWrite, destination_name);
    case CommitResult::kNameRefused:
      fail(kCannotOpen, destination_name);
  }
  return destination.identity;
}
