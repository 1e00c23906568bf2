#include "app/batch_run.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/ahead_conversions.h"
#include "app/ascii_case.h"
#include "app/console.h"
#include "app/conversion.h"
#include "app/conversions_at_once.h"
#include "app/directory_listing.h"
#include "app/help_version.h"
#include "app/messages.h"
#include "app/process_start.h"
#include "app/run_files.h"
#include "app/run_settings.h"
#include "wave/file_system.h"
#include "wave/room_reservation.h"
#include "wave/temporary_name.h"
#include "wave/wave_writer.h"

namespace {

// Hidden temporaries are no entries to convert: those a killed run left are
// removed, and those of live runs left to them.
void set_hidden_temporaries_aside(std::vector<std::string>& listing) {
  std::erase_if(listing, [](const std::string& entry_name) {
    const std::optional<std::uint64_t> maker = maker_of_temporary(entry_name);
    if (maker) (void)remove_leftover_temporary(entry_name.c_str(), *maker);
    return maker.has_value();
  });
}

// The listing is taken whole first, so a destination the run creates is never
// visited again as a source.
std::vector<Conversion> plan_conversions(const std::vector<std::string>& listing) {
  const std::unordered_set<std::string_view> listed(listing.begin(), listing.end());
  std::vector<Conversion> plan;
  for (const std::string& entry_name : listing) {
    std::string destination_name;
    if (!map_name(entry_name, destination_name)) continue;
    // A name in another folder was never listed here.
    const bool destination_may_exist =
        destination_name.find('/') != std::string::npos || listed.contains(destination_name);
    plan.push_back({entry_name, std::move(destination_name), destination_may_exist});
  }
  return plan;
}

// Reads smaller than this cost a call each for little: at a file's turn a
// run copies in blocks at least this large, whatever size it is given, so its
// memory is the larger of the two.
constexpr std::size_t kLeastCopyBlockSize = 1 << 20;

struct CopyBuffer {
  std::unique_ptr<char[]> owner;
  std::span<char> bytes;  // empty for a buffer size of 0, which writes headers alone
};

CopyBuffer obtain_copy_buffer(std::int32_t buffer_size) {
  if (buffer_size < 0) fail(kInvalidBufferSize);
  if (buffer_size == 0) return {};
  const std::size_t size = std::max(static_cast<std::size_t>(buffer_size), kLeastCopyBlockSize);
  CopyBuffer buffer{std::unique_ptr<char[]>(new (std::nothrow) char[size]), {}};
  if (!buffer.owner) fail(kCannotAllocate);
  buffer.bytes = {buffer.owner.get(), size};
  return buffer;
}

// Ends the run unless destination_name, which has what found says, may take a new file.
void fail_if_refused(RunFiles& files, const std::string& destination_name, const DestinationState& found) {
  const char* name = destination_name.c_str();
  switch (files.refusal_for(destination_name, found)) {
    case Refusal::kNone:
      return;
    case Refusal::kReachesSource:
      fail(kDestinationIsSource, name);
    case Refusal::kReachesWritten:
      fail(kDestinationOfAnother, name);
    case Refusal::kUnusableName:
      fail(kCannotOpen, name);
  }
}

// What ends the run at an entry: its message and the name it names.
struct Failure {
  const char* message;
  const char* name;
  bool of_destination;  // writing or naming the destination, which a full disk may fail
};

std::optional<Failure> failure_of(ConversionOutcome outcome, const Conversion& conversion) {
  const char* source = conversion.source_name.c_str();
  const char* destination = conversion.destination_name.c_str();
  switch (outcome) {
    case ConversionOutcome::kConverted:
      return std::nullopt;
    case ConversionOutcome::kCannotOpenSource:
      return Failure{kCannotOpen, source, false};
    case ConversionOutcome::kCannotRead:
      return Failure{kCannotRead, source, false};
    case ConversionOutcome::kTooLarge:
      return Failure{kTooLarge, source, false};
    case ConversionOutcome::kCannotWrite:
      return Failure{kCannotWrite, destination, true};
    case ConversionOutcome::kCannotOpenDestination:
    case ConversionOutcome::kLeftForItsTurn:
      break;
  }
  return Failure{kCannotOpen, destination, true};
}

std::optional<Failure> failure_of(CommitResult result, const std::string& destination_name) {
  if (result == CommitResult::kCommitted) return std::nullopt;
  return Failure{result == CommitResult::kWriteFailed ? kCannotWrite : kCannotOpen, destination_name.c_str(), true};
}

// Most destinations are new names: one no file of the run has, and that had
// no entry when its file was made, is linked without a lookup, since the link
// fails on any entry. Any other is looked up and goes through every check,
// and a refusal ends the run here.
[[nodiscard]] CommitResult commit(RunFiles& files, UnseenFile& converted, const std::string& destination_name) {
  const char* name = destination_name.c_str();
  const bool may_be_free =
      !files.is_named_in_run(destination_name) && converted.made_for.known != DestinationState::Known::kEntry;
  CommitResult result = may_be_free ? commit_unseen_file(converted, name, kNotLookedUp) : CommitResult::kNeedsLookup;
  if (result == CommitResult::kNeedsLookup) {
    const DestinationState found = look_up_destination(name);
    fail_if_refused(files, destination_name, found);
    result = commit_unseen_file(converted, name, found);
  }
  if (result == CommitResult::kCommitted) files.add_written(destination_name, converted.identity);
  return result;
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
  if (const Request request = request_of(argument_count, arguments); request != Request::kRun) return answer(request);
  parse_command_line(argument_count, arguments);
  const RunSettings& settings = run_settings;
  say(kSettingsReport, settings.sample_rate, settings.bits_per_sample, settings.channel_count);
  WaveHeader header_template;
  make_header_template(header_template, settings.sample_rate, settings.bits_per_sample, settings.channel_count);

  std::vector<std::string> listing = list_current_directory();
  const CopyBuffer buffer = obtain_copy_buffer(settings.buffer_size);
  const std::span<char> copy_buffer = buffer.bytes;
  // Only a run that will go on touches the folder.
  set_hidden_temporaries_aside(listing);
  const std::vector<Conversion> plan = plan_conversions(listing);

  const unsigned at_once = conversions_at_once(plan);
  RunFiles files(std::move(listing), plan, at_once);
  const auto convert = [&](std::size_t index, const DestinationState& destination, ConversionTurn turn,
                           UnseenFile& converted) {
    const Conversion& conversion = plan[index];
    return convert_file(conversion.source_name.c_str(), conversion.destination_name.c_str(), header_template,
                        copy_buffer, destination, turn, converted);
  };
  AheadConversions ahead(plan.size(), at_once, [&](std::size_t index, UnseenFile& converted) {
    const Conversion& conversion = plan[index];
    // A name the listing lacked rarely turns up before the commit, which finds it then.
    const DestinationState destination =
        conversion.destination_may_exist ? look_up_destination(conversion.destination_name.c_str()) : kNotLookedUp;
    return convert(index, destination, ConversionTurn::kAhead, converted);
  });
  // At the entry's turn: checked before anything is written, the lookup
  // serving the file's making too; converted and committed.
  const auto convert_at_its_turn = [&](std::size_t index) -> std::optional<Failure> {
    const Conversion& conversion = plan[index];
    const DestinationState found = look_up_destination(conversion.destination_name.c_str());
    fail_if_refused(files, conversion.destination_name, found);
    UnseenFile converted;
    const ConversionOutcome outcome = convert(index, found, ConversionTurn::kItsTurn, converted);
    if (outcome != ConversionOutcome::kConverted) return failure_of(outcome, conversion);
    return failure_of(commit(files, converted, conversion.destination_name), conversion.destination_name);
  };
  ahead.start(0);
  for (std::size_t index = 0; index < plan.size(); ++index) {
    const Conversion& conversion = plan[index];
    say(kConversionReport, conversion.source_name.c_str(), conversion.destination_name.c_str());
    UnseenFile converted;
    if (ahead.take(index, converted) == ConversionOutcome::kConverted &&
        commit(files, converted, conversion.destination_name) == CommitResult::kCommitted) {
      ahead.retire(index, std::move(converted));
      continue;
    }
    // Done again with nothing else in flight, so that it fails, if at all, as
    // it would one file at a time: a full disk may be its neighbours' doing.
    ahead.stop();
    std::optional<Failure> failure = convert_at_its_turn(index);
    // The room of files dropped or freed ahead may count only once the file
    // system's journal is written: only then is a full disk really full.
    if (failure && failure->of_destination && at_once > 1) {
      settle_freed_room();
      failure = convert_at_its_turn(index);
    }
    if (failure) fail(failure->message, failure->name);
    ahead.start(index + 1);
  }
  ahead.stop();
  // Files already committed stay whole, but a run whose report was lost did not succeed.
  return output_written() ? 0 : -1;
}
