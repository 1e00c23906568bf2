#include "app/batch_run.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/ahead_conversions.h"
#include "app/console.h"
#include "app/conversion.h"
#include "app/conversions_at_once.h"
#include "app/directory_listing.h"
#include "app/messages.h"
#include "app/process_start.h"
#include "app/run_files.h"
#include "app/run_settings.h"
#include "wave/file_system.h"
#include "wave/wave_writer.h"

namespace {

// Byte-wise: a Shift_JIS trail byte that equals an ASCII letter folds like one.
unsigned char fold_ascii_case(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 'a' && value <= 'z' ? static_cast<unsigned char>(value - 'a' + 'A') : value;
}

bool equal_ignoring_ascii_case(std::string_view left, std::string_view right) {
  return std::ranges::equal(left, right, {}, fold_ascii_case, fold_ascii_case);
}

// The listing is taken whole first, so a destination the run creates is never
// visited again as a source.
std::vector<Conversion> plan_conversions() {
  const std::vector<std::string> listing = list_current_directory();
  const std::unordered_set<std::string_view> listed(listing.begin(), listing.end());
  std::vector<Conversion> plan;
  for (const std::string& entry_name : listing) {
    std::string destination_name;
    if (!map_name(entry_name, destination_name)) continue;
    // A name in another folder was never listed here.
    const bool destination_listed =
        destination_name.find('/') != std::string::npos || listed.contains(destination_name);
    plan.push_back({entry_name, std::move(destination_name), destination_listed});
  }
  return plan;
}

std::unique_ptr<char[]> obtain_copy_buffer(std::int32_t size) {
  if (size < 0) fail(kInvalidBufferSize);
  if (size == 0) return nullptr;
  std::unique_ptr<char[]> buffer{new (std::nothrow) char[static_cast<std::size_t>(size)]};
  if (!buffer) fail(kCannotAllocate);
  return buffer;
}

// Most destinations are new names: one no entry of the run has is linked at
// once, without a lookup first. Any other goes through every check.
FileIdentity commit_ahead(RunFiles& files, UnseenFile& converted, const std::string& destination_name) {
  if (!is_named_in_run(files, destination_name) && commit_to_free_name(converted, destination_name.c_str())) {
    return converted.identity;
  }
  refuse_unsafe_destination(files, destination_name);
  return commit_converted_file(converted, destination_name.c_str());
}

}  // namespace

bool map_name(std::string_view entry_name, std::string& destination_name) {
  const std::string_view source_suffix = run_settings.source_suffix;
  if (entry_name.size() < source_suffix.size()) return false;
  const std::size_t stem_size = entry_name.size() - source_suffix.size();
  if (!equal_ignoring_ascii_case(entry_name.substr(stem_size), source_suffix)) return false;
  destination_name.assign(entry_name.substr(0, stem_size));
  destination_name.append(run_settings.target_suffix);
  return true;
}

int run_batch(int argument_count, char** arguments) {
  prepare_process();
  parse_command_line(argument_count, arguments);
  WaveHeader header_template;
  make_header_template(header_template);

  const std::vector<Conversion> plan = plan_conversions();
  const std::unique_ptr<char[]> buffer = obtain_copy_buffer(run_settings.buffer_size);
  const std::span<char> copy_buffer{buffer.get(), static_cast<std::size_t>(run_settings.buffer_size)};

  // With no buffer there is nothing to copy, and nothing to gain from workers.
  const unsigned at_once = copy_buffer.empty() ? 1 : conversions_at_once();
  RunFiles files;
  add_sources(files, plan, at_once);
  AheadConversions ahead(plan, header_template, at_once);
  ahead.start(0);
  for (std::size_t index = 0; index < plan.size(); ++index) {
    const Conversion& conversion = plan[index];
    const char* destination_name = conversion.destination_name.c_str();
    say(kConversionReport, conversion.source_name.c_str(), destination_name);
    UnseenFile converted;
    if (ahead.take(index, converted)) {
      add_written(files, conversion.destination_name, commit_ahead(files, converted, conversion.destination_name));
      ahead.retire(index, std::move(converted));
      continue;
    }
    // A name just found free needs no second look as the file is made.
    const NameLookup lookup =
        refuse_unsafe_destination(files, conversion.destination_name) ? NameLookup::kNow : NameLookup::kAtCommit;
    // Done again with nothing else in flight, so that it fails, if at all, as
    // it would one file at a time: a full disk may be its neighbours' doing.
    ahead.stop();
    add_written(files, conversion.destination_name,
                convert_file(conversion.source_name.c_str(), destination_name, header_template, copy_buffer, lookup));
    ahead.start(index + 1);
  }
  ahead.stop();
  return 0;
}
