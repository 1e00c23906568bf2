#ifndef WAVWRAP_FILES_TEMPORARY_NAME_H_
#define WAVWRAP_FILES_TEMPORARY_NAME_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// The hidden name of a run's temporary in folder (empty, or ending in a
/// separator): .wavwrap-<process>-<16 hex digits>.tmp.
[[nodiscard]] std::string temporary_name(const std::string& folder, std::uint64_t process, std::uint64_t random);

/// The hidden names one run gives its temporaries: a random key mixed with a
/// count, so that nobody can foresee and take them, and no two are alike.
/// Safe on several threads at once.
class TemporaryNames {
 public:
  TemporaryNames();

  /// The next hidden name for a temporary of process in folder.
  [[nodiscard]] std::string next(const std::string& folder, std::uint64_t process) const;

 private:
  std::uint64_t key_;
  mutable std::atomic<std::uint64_t> count_{0};
};

/// What one try to give a file a name came to.
enum class NamingResult { kNamed, kNameTaken, kFailed };

/// Tries a bounded number of the next names of process in folder until
/// give(name) gives the file one (kNamed): that name. None where a try fails
/// or every name tried is taken, each then somebody else's.
[[nodiscard]] std::optional<std::string> give_hidden_name(
    const TemporaryNames& names, const std::string& folder, std::uint64_t process,
    const std::function<NamingResult(const std::string& name)>& give);

/// The folder part of name, with its closing separator (any byte of
/// separators): empty for a name in the current folder.
[[nodiscard]] std::string folder_part(std::string_view name, std::string_view separators);

/// The process whose temporary name is, if it is one of that very form and nothing else.
[[nodiscard]] std::optional<std::uint64_t> maker_of_temporary(std::string_view name);

#endif  // WAVWRAP_FILES_TEMPORARY_NAME_H_
