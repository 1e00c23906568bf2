#ifndef WAVWRAP_APP_RUN_FILES_H_
#define WAVWRAP_APP_RUN_FILES_H_

#include <string>
#include <unordered_set>
#include <vector>

#include "app/conversion.h"
#include "wave/file_identity.h"

/// The files of this run that no destination may reach: its sources (by name,
/// by entry and by the file the entry leads to), and the destinations it has
/// written (by name and by entry, which catches a file system that folds case).
struct RunFiles {
  std::unordered_set<std::string> source_names;
  // Looked up the first time a destination has an entry: a name with none
  // reaches nothing, and in a fresh folder no name has one.
  bool sources_looked_up = false;
  unsigned lookup_thread_count = 1;
  std::unordered_set<FileIdentity, FileIdentityHash> sources;
  std::unordered_set<std::string> written_names;
  std::unordered_set<FileIdentity, FileIdentityHash> written;
};

/// Records every source of the plan; their files are looked up when first
/// needed, on as many as thread_count threads.
void add_sources(RunFiles& files, const std::vector<Conversion>& plan, unsigned thread_count);

void add_written(RunFiles& files, const std::string& name, const FileIdentity& identity);

/// Whether name is that of a source or of a destination already written.
bool is_named_in_run(const RunFiles& files, const std::string& name);

/// Ends the run unless destination_name can take a new file of its own: it must
/// be no folder, and reach neither a source nor a file this run has written.
/// Else whether the name has an entry.
bool refuse_unsafe_destination(RunFiles& files, const std::string& destination_name);

#endif  // WAVWRAP_APP_RUN_FILES_H_
