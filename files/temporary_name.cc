#include "files/temporary_name.h"

#include <atomic>
#include <charconv>

namespace {

constexpr std::string_view kPrefix = ".wavwrap-";
constexpr std::string_view kSuffix = ".tmp";

// The decimal number that text starts with, and what follows it.
std::optional<std::uint64_t> leading_number(std::string_view& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

}  // namespace

std::string temporary_name(const std::string& folder, std::uint64_t process, unsigned count) {
  return folder + std::string(kPrefix) + std::to_string(process) + "-" + std::to_string(count) + std::string(kSuffix);
}

std::string next_temporary_name(const std::string& folder, std::uint64_t process) {
  static std::atomic<unsigned> count{0};
  return temporary_name(folder, process, count++);
}

std::string folder_part(std::string_view name, std::string_view separators) {
  const std::size_t last_separator = name.find_last_of(separators);
  return std::string(name.substr(0, last_separator == std::string_view::npos ? 0 : last_separator + 1));
}

std::optional<std::uint64_t> maker_of_temporary(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  std::string_view rest = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  const std::optional<std::uint64_t> process = leading_number(rest);
  if (!process || !rest.starts_with('-')) return std::nullopt;
  rest.remove_prefix(1);
  const std::optional<std::uint64_t> count = leading_number(rest);
  // Only the very name a run writes: no leading zeros, no sign, nothing more.
  if (!count || !rest.empty() || *count > 0xFFFFFFFFu ||
      temporary_name("", *process, static_cast<unsigned>(*count)) != name) {
    return std::nullopt;
  }
  return process;
}
