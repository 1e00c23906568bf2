/*
 * Fills a folder with sources drawn from one seeded generator and, after a run, checks it against
 * the map of bytes returned at the filling. Mismatches go through EXPECT_EQ, which lets the loop
 * go on to the remaining sources.
 */
#include "tests/source_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/expected_header.h"
#include "tests/scratch_folder.h"

std::string random_bytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  // One draw per byte, so changing one source's size also changes the sources after it.
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

std::map<std::string, std::string> make_sources(const std::string& folder, const SourceMix& mix) {
  std::mt19937 random(mix.seed);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same folder every time
  const std::string in_folder = folder + "/";
  std::map<std::string, std::string> sources;
  for (int i = 0; i < mix.count; ++i) {
    // Each kind at its own offset, so that with periods above 3 no two fall on one source.
    const auto every = [i](int n, int offset) { return n > 0 && i % n == offset % n; };
    // smaller_than must exceed at_least: were they equal, the modulo would divide by zero.
    std::size_t size = mix.at_least + random() % (mix.smaller_than - mix.at_least);
    if (every(mix.large_every, 1)) size = mix.large_size;
    // Tested last, so empty wins where both periods meet, as at i = 1 with both 2.
    if (every(mix.empty_every, 3)) size = 0;
    std::string name = "take" + std::to_string(i);
    const std::size_t unpadded = name.size() + 5;  // with "_" and the suffix
    // With name_length 20, take3 gets "_" and ten x's: 5 + 1 + 10 + 4 bytes.
    if (mix.name_length > unpadded) name += "_" + std::string(mix.name_length - unpadded, 'x');
    name += i % 2 ? ".zdk" : ".ZDK";
    sources[name] = random_bytes(random, size);
    write_file(in_folder + name, sources[name]);
    if (every(mix.earlier_destination_every, 0)) write_file(in_folder + destination_of(name), "earlier");
  }
  return sources;
}

std::string destination_of(const std::string& source) { return source.substr(0, source.size() - 3) + "WAV"; }

std::size_t count_whole_destinations(const std::string& folder, const std::map<std::string, std::string>& sources) {
  const std::string in_folder = folder + "/";
  std::size_t whole = 0;
  for (const auto& [name, bytes] : sources) {
    EXPECT_EQ(read_file(in_folder + name), bytes) << name;
    // A missing destination is only left uncounted; one still holding "earlier" fails the
    // comparison below.
    if (::access((in_folder + destination_of(name)).c_str(), F_OK) != 0) continue;
    EXPECT_EQ(read_file(in_folder + destination_of(name)),
              expected_header(static_cast<std::uint32_t>(bytes.size())) + bytes)
        << name;
    ++whole;
  }
  return whole;
}
