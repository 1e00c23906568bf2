#ifndef WAVWRAP_TESTS_SOURCE_FOLDER_H_
#define WAVWRAP_TESTS_SOURCE_FOLDER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>

/// size bytes from random, so that a shifted or mixed-up copy shows.
std::string random_bytes(std::mt19937& random, std::size_t size);

/// A folder of sources: take0.ZDK, take1.zdk, take2.ZDK, ... of random bytes,
/// the same for the same seed.
struct SourceMix {
  int count = 0;
  std::uint32_t seed = 1;
  std::size_t at_least = 0;         // most sources are at least this long,
  std::size_t smaller_than = 8192;  // and shorter than this
  int large_every = 0;              // 0: none
  std::size_t large_size = 0;
  int empty_every = 0;
  int earlier_destination_every = 0;  // take<i>.WAV holding "earlier"
  std::size_t name_length = 0;        // names padded to this many bytes, take<i>_xxx...ZDK, where longer
};

/// Writes the sources into folder; each one's bytes by name.
std::map<std::string, std::string> make_sources(const std::string& folder, const SourceMix& mix);

/// The destination name of take<i>.ZDK or .zdk: take<i>.WAV.
std::string destination_of(const std::string& source);

/// After a run was stopped: how many of the sources have their destination,
/// each of which must be whole; a failure for any source changed or any
/// destination cut short.
std::size_t count_whole_destinations(const std::string& folder, const std::map<std::string, std::string>& sources);

#endif  // WAVWRAP_TESTS_SOURCE_FOLDER_H_
