#include "app/run_files.h"

#include <new>

#include "app/letter_case.h"
#include "app/messages.h"

namespace {

bool reaches(const DestinationState& found, const std::unordered_set<FileIdentity, FileIdentityHash>& identities) {
  return identities.contains(found.entry) || (found.target && identities.contains(*found.target));
}

}  // namespace

RunFiles::RunFiles(std::vector<std::string> listing, const std::vector<Conversion>& plan)
    : listing_(std::move(listing)) {
  for (const Conversion& conversion : plan) source_names_.insert(conversion.source_name);
}

bool RunFiles::is_named_in_run(const std::string& name) const {
  return source_names_.contains(name) || written_names_.contains(name);
}

const RunFiles::IdentitySet& RunFiles::source_files() {
  if (source_files_) return *source_files_;
  IdentitySet& files = source_files_.emplace();
  for (const std::string& name : source_names_) {
    const DestinationState state = look_up_destination(name.c_str());
    if (state.known != DestinationState::Known::kEntry) continue;
    files.insert(state.entry);
    if (state.target) files.insert(*state.target);
  }
  return files;
}

const RunFiles::Spellings& RunFiles::spellings() {
  if (spellings_) return *spellings_;
  Spellings& spellings = spellings_.emplace();
  spellings.listed.insert(listing_.begin(), listing_.end());
  for (const std::string& name : source_names_) spellings.sources_folded.insert(with_letter_case_folded(name));
  return spellings;
}

const char* RunFiles::refusal_for(const std::string& destination_name, const DestinationState& found) {
  if (found.known == DestinationState::Known::kUnusable || found.is_directory) return kCannotOpen;
  const bool has_entry = found.known == DestinationState::Known::kEntry;
  // Replacing a source, under any of its names, would lose that recording.
  if (source_names_.contains(destination_name) || (has_entry && reaches(found, source_files()))) {
    return kDestinationIsSource;
  }
  // Two sources of one name (a.zdk, a.ZDK): the first one's file stays.
  if (written_names_.contains(destination_name) || (has_entry && written_.contains(found.entry))) {
    return kDestinationOfAnother;
  }
  // A name the listing lacked that has an entry is another spelling of a
  // listed one on a file system that ignores case, even one that gives each
  // spelling a number of its own (exFAT and FAT through FUSE, as on a
  // recorder's card): a spelling of a source's name reaches that source.
  if (has_entry && !spellings().listed.contains(destination_name) &&
      spellings().sources_folded.contains(with_letter_case_folded(destination_name))) {
    return kDestinationIsSource;
  }
  return nullptr;
}

void RunFiles::add_written(const std::string& name, const FileIdentity& identity) {
  const auto [noted, inserted] = written_names_.insert(name);
  try {
    written_.insert(identity);
  } catch (const std::bad_alloc&) {
    if (inserted) written_names_.erase(noted);  // all or nothing, so that the run may try again
    throw;
  }
}

void RunFiles::forget_written(const std::string& name, const FileIdentity& identity) {
  written_names_.erase(name);
  written_.erase(identity);
}
