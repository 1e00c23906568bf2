#include "app/batch_run.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/command_line.h"
#include "app/console.h"
#include "app/conversion.h"
#include "app/conversion_pool.h"
#include "app/conversions_at_once.h"
#include "app/directory_listing.h"
#include "app/entry_conversion.h"
#include "app/letter_case.h"
#include "app/messages.h"
#include "app/process_start.h"
#include "app/run_files.h"
#include "app/run_progress.h"
#include "files/file_system.h"
#include "files/temporary_name.h"
#include "wave/wave_writer.h"

namespace {

// Hidden temporaries leave the listing; those a killed run left are unlinked.
void remove_leftover_temporaries(std::vector<ListedEntry>& listing) {
  std::erase_if(listing, [](const ListedEntry& entry) {
    const std::optional<std::uint64_t> maker = maker_of_temporary(entry.name);
    if (maker) (void)remove_leftover_temporary(entry.name.c_str(), *maker, kWaveFileStarts);
    return maker.has_value();
  });
}

// The listing is taken whole first, so a destination the run creates is never
// visited again as a source.
std::vector<Conversion> plan_conversions(const std::vector<ListedEntry>& listing, const RunSettings& settings) {
  std::unordered_set<std::string_view> listed;
  for (const ListedEntry& entry : listing) listed.insert(entry.name);
  std::vector<Conversion> plan;
  for (const ListedEntry& entry : listing) {
    std::string destination_name;
    if (!map_name(entry.name, settings, destination_name)) continue;
    // A name in another folder was never listed here.
    const bool destination_may_exist =
        destination_name.find('/') != std::string::npos || listed.contains(destination_name);
    plan.push_back({entry.name, std::move(destination_name), destination_may_exist, entry.regular});
  }
  return plan;
}

std::vector<std::string> names_of(std::vector<ListedEntry>&& listing) {
  std::vector<std::string> names;
  names.reserve(listing.size());
  for (ListedEntry& entry : listing) names.push_back(std::move(entry.name));
  return names;
}

// Smaller reads cost a call each for little: the run's own copies go in
// blocks at least this large, whatever size it is given.
constexpr std::size_t kLeastCopyBlockSize = 1 << 20;

struct CopyBuffer {
  std::unique_ptr<char[]> owner;
  std::span<char> bytes;  // empty for a buffer size of 0, which writes headers alone
};

CopyBuffer obtain_copy_buffer(std::int32_t buffer_size) {
  if (buffer_size < 0) fail(0, kInvalidBufferSize);
  if (buffer_size == 0) return {};
  const std::size_t size = std::max(static_cast<std::size_t>(buffer_size), kLeastCopyBlockSize);
  CopyBuffer buffer{std::make_unique_for_overwrite<char[]>(size), {}};
  buffer.bytes = {buffer.owner.get(), size};
  return buffer;
}

// Why destination_name, which has what found says, may not take a new file.
std::optional<Failure> refusal_of(RunFiles& files, const std::string& destination_name, const DestinationState& found) {
  const char* message = files.refusal_for(destination_name, found);
  if (message == nullptr) return std::nullopt;
  return Failure{message, destination_name.c_str(), FailureCause::kOwn, found.error};
}

// The destination's checks at an entry's turn, against what the name has now.
std::optional<Failure> refusal_at_turn(RunFiles& files, const Conversion& conversion, DestinationState& found) {
  found = look_up_destination(conversion.destination_name.c_str());
  return refusal_of(files, conversion.destination_name, found);
}

std::optional<Failure> failure_of(ConversionOutcome outcome, const Conversion& conversion, FailureCause cause,
                                  int error) {
  const char* source = conversion.source_name.c_str();
  const char* destination = conversion.destination_name.c_str();
  switch (outcome) {
    case ConversionOutcome::kConverted:
      return std::nullopt;
    case ConversionOutcome::kCannotOpenSource:
      return Failure{kCannotOpen, source, cause, error};
    case ConversionOutcome::kCannotRead:
      return Failure{kCannotRead, source, cause, error};
    case ConversionOutcome::kTooLarge:
      return Failure{kTooLarge, source, cause, error};
    case ConversionOutcome::kCannotWrite:
      return Failure{kCannotWrite, destination, cause, error};
    case ConversionOutcome::kCannotOpenDestination:
    case ConversionOutcome::kNoBlocksAllocated:
      break;
  }
  return Failure{kCannotOpen, destination, cause, error};
}

// What caused a failed conversion, or a failed commit (no outcome), as far
// as the files beside it go: judged here alone, right after the call that
// failed, errno still its (dropping the file keeps it).
FailureCause cause_of(std::optional<ConversionOutcome> outcome) {
  switch (outcome.value_or(ConversionOutcome::kCannotWrite)) {
    case ConversionOutcome::kNoBlocksAllocated:
      return FailureCause::kNoRoom;
    case ConversionOutcome::kCannotOpenSource:
    case ConversionOutcome::kCannotOpenDestination: {
      // What a name leads to may change with the commits before it.
      const FailureCause cause = failure_cause();
      return cause == FailureCause::kOwn ? FailureCause::kMayPass : cause;
    }
    case ConversionOutcome::kTooLarge:
      return FailureCause::kOwn;  // a source that grew past its header is no call's failure
    case ConversionOutcome::kConverted:
    case ConversionOutcome::kCannotRead:
    case ConversionOutcome::kCannotWrite:
      break;
  }
  return failure_cause();
}

// The failed call's error, for the system to word; none for a source that
// grew past its header, where no call failed.
int error_of(ConversionOutcome outcome) { return outcome == ConversionOutcome::kTooLarge ? 0 : last_error(); }

// What the steps of every entry share.
struct FolderRun {
  const FolderFacts& facts;
  const std::vector<Conversion>& plan;
  RunFiles& files;
  const WaveHeader& header_template;
  std::span<char> copy_buffer;  // the run's own, of the size it was given
  ConverterBuffers& run_buffers;
  RunProgress& progress;
};

// A new name, which the listing lacked and no file of the run has, is linked
// without a lookup, as the link fails on any entry.
bool is_linked_without_lookup(const FolderRun& run, const Conversion& conversion) {
  return names_linked_without_lookup(run.facts) && !conversion.destination_may_exist &&
         !run.files.is_named_in_run(conversion.destination_name);
}

[[nodiscard]] std::optional<Failure> commit(FolderRun& run, std::size_t index, UnseenFile& converted) {
  RunFiles& files = run.files;
  const Conversion& conversion = run.plan[index];
  const std::string& destination_name = conversion.destination_name;
  const char* name = destination_name.c_str();
  // Noted as written before it is given, so that nothing can fail once it
  // is (memory, say), and forgotten again if it is not.
  const auto give_name = [&](const auto& give) {
    files.add_written(destination_name, converted.identity);
    CommitResult result = CommitResult::kNameRefused;
    try {
      result = give();
    } catch (const std::bad_alloc&) {
      files.forget_written(destination_name, converted.identity);
      throw;
    }
    if (result != CommitResult::kCommitted) files.forget_written(destination_name, converted.identity);
    return result;
  };
  CommitResult result = CommitResult::kNotLinked;
  if (is_linked_without_lookup(run, conversion)) {
    result = give_name([&] { return link_unseen_file(converted, name); });
  }
  if (result == CommitResult::kNotLinked) {
    const DestinationState found = look_up_destination(name);
    if (std::optional<Failure> refusal = refusal_of(files, destination_name, found)) {
      discard_unseen_file(converted);
      return refusal;
    }
    result = give_name([&] { return replace_with_unseen_file(converted, name, found); });
  }
  if (result == CommitResult::kCommitted) return std::nullopt;
  return Failure{result == CommitResult::kWriteFailed ? kCannotWrite : kCannotOpen, name, cause_of(std::nullopt),
                 last_error()};
}

AheadOutcome convert_ahead(const FolderRun& run, std::size_t index, ConverterBuffers& buffers, UnseenFile& converted) {
  const Conversion& conversion = run.plan[index];
  // A name the listing lacked rarely turns up before the commit, which finds it.
  const DestinationState destination =
      conversion.destination_may_exist ? look_up_destination(conversion.destination_name.c_str()) : DestinationState{};
  const std::span<char> worker_buffer = run.copy_buffer.empty() ? std::span<char>{} : std::span(buffers.copy_block);
  const ConversionOutcome outcome =
      convert_entry(run.facts, conversion, destination, run.header_template, worker_buffer, buffers,
                    BlockAllocation::kEveryFile, SourceLinks::kRefused, run.progress, converted);
  if (outcome == ConversionOutcome::kConverted) return {};
  return {outcome, cause_of(outcome), error_of(outcome)};
}

// A failure of the entry's own, after the destination's checks, as one at a time finds it.
[[nodiscard]] std::optional<Failure> report_own_failure(FolderRun& run, std::size_t index, const AheadOutcome& ahead) {
  const Conversion& conversion = run.plan[index];
  DestinationState found;
  if (std::optional<Failure> refusal = refusal_at_turn(run.files, conversion, found)) return refusal;
  return failure_of(ahead.outcome, conversion, ahead.cause, ahead.error);
}

// The destination checked, then converted and committed; a new name is
// checked only where the entry fails, since its link fails on any entry.
[[nodiscard]] std::optional<Failure> convert_alone(FolderRun& run, std::size_t index) {
  const Conversion& conversion = run.plan[index];
  const bool looked_up_first = !is_linked_without_lookup(run, conversion);
  DestinationState found;
  if (looked_up_first) {
    if (std::optional<Failure> refusal = refusal_at_turn(run.files, conversion, found)) return refusal;
  }
  UnseenFile converted;
  const ConversionOutcome outcome =
      convert_entry(run.facts, conversion, found, run.header_template, run.copy_buffer, run.run_buffers,
                    BlockAllocation::kLargeFiles, SourceLinks::kFollowed, run.progress, converted);
  if (outcome == ConversionOutcome::kConverted) return commit(run, index, converted);
  // Judged before any lookup below.
  const AheadOutcome failed{outcome, cause_of(outcome), error_of(outcome)};
  return looked_up_first ? failure_of(outcome, conversion, failed.cause, failed.error)
                         : report_own_failure(run, index, failed);
}

// Given back when memory runs out, so that the message can still be printed.
constexpr std::size_t kMemoryReserveSize = 64 << 10;

// The run once the settings are known; every failure ends the process in fail.
void convert_folder(const RunSettings& settings) {
  say(kSuffixEcho, settings.source_suffix, settings.target_suffix);
  say(kSettingsReport, settings.sample_rate, settings.bits_per_sample, settings.channel_count);
  WaveHeader header_template;
  make_header_template(header_template, settings.sample_rate, settings.bits_per_sample, settings.channel_count);

  std::vector<ListedEntry> listing = list_current_directory();
  // Had before any worker starts, so that no worker's memory can fail the run's own.
  const CopyBuffer buffer = obtain_copy_buffer(settings.buffer_size);
  const auto run_buffers = std::make_unique<ConverterBuffers>();
  // Only a run that will go on touches the folder.
  remove_leftover_temporaries(listing);
  const std::vector<Conversion> plan = plan_conversions(listing, settings);

  RunFiles files(names_of(std::move(listing)), plan);
  const FolderFacts facts;
  const unsigned at_once = conversions_at_once(plan, facts);
  // Outlives the pool, whose workers count in it, and erases its line as the run ends.
  RunProgress progress(plan, at_once + 1);
  FolderRun run{facts, plan, files, header_template, buffer.bytes, *run_buffers, progress};
  ConversionPool pool(
      plan.size(), at_once, entries_ahead_per_worker(facts), *run_buffers,
      {std::bind_front(convert_ahead, std::cref(run)), std::bind_front(commit, std::ref(run)),
       std::bind_front(convert_alone, std::ref(run)), std::bind_front(report_own_failure, std::ref(run))});
  for (std::size_t index = 0; index < plan.size(); ++index) {
    say(kConversionReport, plan[index].source_name.c_str(), plan[index].destination_name.c_str());
    if (const std::optional<Failure> failure = pool.next(index)) {
      fail(failure->error, failure->message, failure->name);
    }
  }
}

}  // namespace

bool map_name(std::string_view entry_name, const RunSettings& settings, std::string& destination_name) {
  const std::string_view source_suffix = settings.source_suffix;
  if (entry_name.size() < source_suffix.size()) return false;
  const std::size_t stem_size = entry_name.size() - source_suffix.size();
  if (!equal_ignoring_ascii_case(entry_name.substr(stem_size), source_suffix)) return false;
  destination_name.assign(entry_name.substr(0, stem_size));
  destination_name.append(settings.target_suffix);
  return true;
}

int run_batch(int argument_count, char** arguments) {
  const bool output_open = prepare_process();
  if (const Request request = request_of(argument_count, arguments); request != Request::kRun) {
    const int status = answer(request);
    return output_open ? status : -1;
  }
  const std::optional<RunSettings> settings = parse_command_line(argument_count, arguments);
  if (!settings) fail(0, kUsage);
  std::unique_ptr<char[]> memory_reserve(new (std::nothrow) char[kMemoryReserveSize]);  // none is no failure
  try {
    convert_folder(*settings);
  } catch (const std::bad_alloc&) {
    // Only the run's thread comes here, its workers ended.
    memory_reserve.reset();
    fail(0, kCannotAllocate);
  }
  // Files already committed stay whole, but a run whose report was lost did not succeed.
  const bool reported = output_written() && output_open;
  end_unless_stopped();
  return reported ? 0 : -1;
}
