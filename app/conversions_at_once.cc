#include "app/conversions_at_once.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/process_start.h"
#include "files/file_system.h"
#include "wave/wave_header.h"

namespace {

// Past this, more threads add contention on the folder and nothing else.
constexpr unsigned kMostAtOnce = 8;
// A usual read-ahead: a source no larger comes in one request, which a disk's
// queue puts in order with the others' wherever it lies.
constexpr std::uint64_t kReadAheadSize = 128 << 10;
constexpr std::size_t kSampledSources = 8;
// What a file made ahead under a hidden name may take beyond the same file
// made at its turn: its two names may each split a folder block, which ext4
// never gives back, and written side by side it comes in pieces, which take
// a block to map.
constexpr std::uint64_t kSpareBlocksPerEntry = 3;
constexpr std::size_t kUnnamedEntriesAhead = 64;
constexpr std::size_t kHiddenEntriesAhead = 8;
constexpr std::uint64_t kMostFilesAhead = std::uint64_t{kMostAtOnce} * kHiddenEntriesAhead;

std::uint64_t in_whole_blocks(std::uint64_t size, std::uint64_t block) { return (size + block - 1) / block * block; }

}  // namespace

bool sources_need_no_seeking(const std::vector<Conversion>& plan) {
  const std::size_t sampled = std::min(plan.size(), kSampledSources);
  for (std::size_t i = 0; i < sampled; ++i) {
    if (!source_small_or_in_memory(plan[i * plan.size() / sampled].source_name.c_str(), kReadAheadSize)) return false;
  }
  return true;
}

bool room_for_files_ahead(const std::vector<Conversion>& plan, const FolderRoom& room) {
  const std::uint64_t block = std::max<std::uint64_t>(room.block_size, 1);
  const std::uint64_t entries = plan.size();
  const std::uint64_t spares = entries * kSpareBlocksPerEntry * block;
  // The sources hold no more than the file system does (save links
  // elsewhere): with room for that twice over, no source is looked at.
  const std::uint64_t files_at_most = room.used_bytes + entries * (kRf64HeaderSize + block);
  if (2 * files_at_most + spares <= room.free_bytes) return true;
  if (spares > room.free_bytes) return false;
  const std::uint64_t room_for_files = room.free_bytes - spares;
  std::uint64_t files = 0;  // each in whole blocks, with the larger header
  std::uint64_t largest = 0;
  for (const Conversion& conversion : plan) {
    const std::uint64_t size = size_without_opening(conversion.source_name.c_str());
    // Ended at the first file past the room, before the sum can overflow.
    if (size >= room_for_files) return false;
    const std::uint64_t file = in_whole_blocks(kRf64HeaderSize + size, block);
    files += file;
    largest = std::max(largest, file);
    if (files > room_for_files) return false;
  }
  // Files ahead that a pause drops are made again, their blocks maybe held
  // by the journal: room for the largest as many times as files can be ahead.
  const std::uint64_t made_again = largest > files / kMostFilesAhead ? files : kMostFilesAhead * largest;
  return made_again <= room_for_files - files;
}

std::size_t entries_ahead_per_worker(const FolderFacts& facts) {
  return facts.unnamed_files ? kUnnamedEntriesAhead : kHiddenEntriesAhead;
}

unsigned conversions_at_once(const std::vector<Conversion>& plan, const FolderFacts& facts) {
  const unsigned cpus = usable_cpus();
  if (cpus <= 1) return 1;
  // Streams read side by side from a turning disk make its head seek between them.
  if (folder_disk_may_turn() && !sources_need_no_seeking(plan)) return 1;
  // Files ahead under hidden names may fill the disk sooner than one at a
  // time: a run that may fill it goes one at a time, to stop where that stops.
  if (!facts.unnamed_files) {
    const std::optional<FolderRoom> room = folder_room();
    if (room && !room_for_files_ahead(plan, *room)) return 1;
  }
  return std::min(cpus, kMostAtOnce);
}
