#include "files/temporary_name.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <random>

namespace {

constexpr std::string_view kPrefix = ".wavwrap-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomDigits = 16;
// Names are random, so a taken one is a rare coincidence or a neighbour's doing.
constexpr int kNameAttempts = 100;

// splitmix64's finaliser: every bit of the count moves every bit of the result.
std::uint64_t mixed(std::uint64_t value) {
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
  return value ^ (value >> 31);
}

std::uint64_t random_key() {
  try {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  } catch (const std::exception&) {
    // No randomness to be had: the clock and an address, which only a
    // neighbour's guess may hit, and the bounded retries then fail the file.
    static const int here = 0;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&here)) ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

}  // namespace

std::string temporary_name(const std::string& folder, std::uint64_t process, std::uint64_t random) {
  std::array<char, kRandomDigits + 1> digits{};
  (void)std::snprintf(digits.data(), digits.size(), "%016llx", static_cast<unsigned long long>(random));
  return folder + std::string(kPrefix) + std::to_string(process) + "-" + digits.data() + std::string(kSuffix);
}

TemporaryNames::TemporaryNames() : key_(random_key()) {}

std::string TemporaryNames::next(const std::string& folder, std::uint64_t process) const {
  return temporary_name(folder, process, mixed(key_ + count_++));
}

std::optional<std::string> give_hidden_name(const TemporaryNames& names, const std::string& folder,
                                            std::uint64_t process,
                                            const std::function<NamingResult(const std::string& name)>& give) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = names.next(folder, process);
    const NamingResult named = give(name);
    if (named == NamingResult::kNamed) return name;
    if (named == NamingResult::kFailed) break;
  }
  return std::nullopt;
}

std::string folder_part(std::string_view name, std::string_view separators) {
  const std::size_t last_separator = name.find_last_of(separators);
  return std::string(name.substr(0, last_separator == std::string_view::npos ? 0 : last_separator + 1));
}

std::optional<std::uint64_t> maker_of_temporary(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  const char* const start = name.data() + kPrefix.size();
  const char* const end = name.data() + name.size() - kSuffix.size();
  std::uint64_t process = 0;
  std::uint64_t random = 0;
  const auto [dash, process_error] = std::from_chars(start, end, process);
  if (process_error != std::errc{} || dash == end || *dash != '-') return std::nullopt;
  // Only the very name a run writes, which comes out the same written again:
  // no leading zeros, no sign, lower case, nothing more.
  if (std::from_chars(dash + 1, end, random, 16).ec != std::errc{} || temporary_name("", process, random) != name) {
    return std::nullopt;
  }
  return process;
}
