// Any name and suffix bytes: map_name matches exactly when the name ends with
// the source suffix, ASCII letters folded, and then builds the name's stem
// followed by the target suffix. Every input sits in a heap block of its exact
// size, so AddressSanitizer sees any read outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/batch_run.h"
#include "app/command_line.h"

namespace {

char fold(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte; }

std::unique_ptr<char[]> exact_copy(std::string_view bytes, bool terminated) {
  auto copy = std::make_unique<char[]>(bytes.size() + (terminated ? 1 : 0));
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  if (terminated) copy[bytes.size()] = '\0';
  return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // name \0 source suffix \0 target suffix: suffixes are C strings, as arguments are.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = std::min(input.find('\0'), input.size());
  const std::string_view name = input.substr(0, first);
  const std::string_view rest = input.substr(std::min(first + 1, input.size()));
  const std::size_t second = std::min(rest.find('\0'), rest.size());
  const std::string_view source_suffix = rest.substr(0, second);
  std::string_view target_suffix = rest.substr(std::min(second + 1, rest.size()));
  target_suffix = target_suffix.substr(0, std::min(target_suffix.find('\0'), target_suffix.size()));

  const auto name_copy = exact_copy(name, false);
  const auto source_copy = exact_copy(source_suffix, true);
  const auto target_copy = exact_copy(target_suffix, true);
  const RunSettings settings{source_copy.get(), target_copy.get()};

  std::string destination;
  const bool matched = map_name(std::string_view(name_copy.get(), name.size()), settings, destination);

  bool expected = name.size() >= source_suffix.size();
  for (std::size_t i = 0; expected && i < source_suffix.size(); ++i) {
    expected = fold(name[name.size() - source_suffix.size() + i]) == fold(source_suffix[i]);
  }
  if (matched != expected) std::abort();
  if (matched &&
      destination != std::string(name.substr(0, name.size() - source_suffix.size())) + std::string(target_suffix)) {
    std::abort();
  }
  return 0;
}
