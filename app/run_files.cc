#include "app/run_files.h"

#include "app/console.h"
#include "app/messages.h"
#include "wave/file_system.h"

namespace {

using IdentitySet = std::unordered_set<FileIdentity, FileIdentityHash>;

bool reaches(const NameStatus& status, const IdentitySet& identities) {
  return (status.entry && identities.contains(*status.entry)) || (status.target && identities.contains(*status.target));
}

}  // namespace

void add_source(RunFiles& files, const std::string& name) {
  files.source_names.insert(name);
  const NameStatus status = look_up_name(name.c_str());
  if (status.entry) files.sources.insert(*status.entry);
  if (status.target) files.sources.insert(*status.target);
}

void add_written(RunFiles& files, const std::string& name, const FileIdentity& identity) {
  files.written_names.insert(name);
  files.written.insert(identity);
}

void refuse_unsafe_destination(const RunFiles& files, const char* destination_name) {
  const NameStatus status = look_up_name(destination_name);
  if (!status.can_be_looked_up || status.is_directory) fail(kCannotOpen, destination_name);
  // Replacing a source, under any of its names, would lose that recording.
  if (files.source_names.contains(destination_name) || reaches(status, files.sources)) {
    fail(kDestinationIsSource, destination_name);
  }
  // Two sources of one name (a.zdk, a.ZDK): the first one's file stays.
  if (files.written_names.contains(destination_name) || (status.entry && files.written.contains(*status.entry))) {
    fail(kDestinationOfAnother, destination_name);
  }
}
