#ifndef WAVWRAP_APP_RUN_FILES_H_
#define WAVWRAP_APP_RUN_FILES_H_

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/conversion.h"
#include "files/file_system.h"

/// The files of this run that no destination may reach: its sources (by name,
/// by entry, by the file the entry leads to, and by name with letter case
/// ignored where another spelling, not listed, has an entry), and the destinations it has
/// written (by name and by entry, which catches a file system that folds case).
class RunFiles {
 public:
  /// Knows every name of listing and every source of plan; the sources'
  /// files are looked up the first time a destination has an entry.
  RunFiles(std::vector<std::string> listing, const std::vector<Conversion>& plan);

  /// Whether name is that of a source or of a destination already written.
  [[nodiscard]] bool is_named_in_run(const std::string& name) const;

  /// The message of what keeps destination_name, which has what found says,
  /// from taking a new file: it cannot be looked up or is a folder, it is or
  /// leads to a source, or to a file the run wrote; null for nothing.
  [[nodiscard]] const char* refusal_for(const std::string& destination_name, const DestinationState& found);

  void add_written(const std::string& name, const FileIdentity& identity);

  /// Undoes add_written, for a name that could not be given after all.
  void forget_written(const std::string& name, const FileIdentity& identity);

 private:
  using IdentitySet = std::unordered_set<FileIdentity, FileIdentityHash>;

  // A name with no entry reaches nothing, and in a fresh folder no name has
  // one: so the sources' files are looked up only when first needed.
  const IdentitySet& source_files();

  // Only a name with an entry that no file of the run explains needs these:
  // made the first time, as a fresh folder has no such name.
  struct Spellings {
    std::unordered_set<std::string> listed;
    std::unordered_set<std::string> sources_folded;  // letter case folded
  };
  const Spellings& spellings();

  std::vector<std::string> listing_;
  std::unordered_set<std::string> source_names_;
  std::optional<IdentitySet> source_files_;
  std::optional<Spellings> spellings_;
  std::unordered_set<std::string> written_names_;
  IdentitySet written_;
};

#endif  // WAVWRAP_APP_RUN_FILES_H_
