#include "app/run_files.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "app/console.h"
#include "app/messages.h"
#include "wave/file_system.h"

namespace {

using IdentitySet = std::unordered_set<FileIdentity, FileIdentityHash>;

constexpr std::size_t kLookupsPerChunk = 256;

bool reaches(const NameStatus& status, const IdentitySet& identities) {
  return (status.entry && identities.contains(*status.entry)) || (status.target && identities.contains(*status.target));
}

void look_up_sources(RunFiles& files) {
  const std::vector<const std::string*> names = [&files] {
    std::vector<const std::string*> all;
    all.reserve(files.source_names.size());
    for (const std::string& name : files.source_names) all.push_back(&name);
    return all;
  }();
  // Each lookup waits on the kernel, so thousands of them go faster side by side.
  std::vector<NameStatus> statuses(names.size());
  std::atomic<std::size_t> next_chunk{0};
  const auto look_up = [&] {
    for (;;) {
      const std::size_t first = next_chunk.fetch_add(kLookupsPerChunk);
      if (first >= names.size()) return;
      const std::size_t end = std::min(first + kLookupsPerChunk, names.size());
      for (std::size_t i = first; i < end; ++i) statuses[i] = look_up_name(names[i]->c_str());
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t chunks = names.size() / kLookupsPerChunk;
  for (unsigned i = 1; i < files.lookup_thread_count && i < chunks; ++i) {
    try {
      helpers.emplace_back(look_up);
    } catch (const std::system_error&) {
      break;  // fewer helpers, or none, will do
    }
  }
  look_up();
  for (std::thread& helper : helpers) helper.join();

  for (const NameStatus& status : statuses) {
    if (status.entry) files.sources.insert(*status.entry);
    if (status.target) files.sources.insert(*status.target);
  }
  files.sources_looked_up = true;
}

}  // namespace

void add_sources(RunFiles& files, const std::vector<Conversion>& plan, unsigned thread_count) {
  for (const Conversion& conversion : plan) files.source_names.insert(conversion.source_name);
  files.lookup_thread_count = thread_count;
}

void add_written(RunFiles& files, const std::string& name, const FileIdentity& identity) {
  files.written_names.insert(name);
  files.written.insert(identity);
}

bool is_named_in_run(const RunFiles& files, const std::string& name) {
  return files.source_names.contains(name) || files.written_names.contains(name);
}

bool refuse_unsafe_destination(RunFiles& files, const std::string& destination_name) {
  const NameStatus status = look_up_name(destination_name.c_str());
  if (!status.can_be_looked_up || status.is_directory) fail(kCannotOpen, destination_name.c_str());
  if (status.exists && !files.sources_looked_up) look_up_sources(files);
  // Replacing a source, under any of its names, would lose that recording.
  if (files.source_names.contains(destination_name) || reaches(status, files.sources)) {
    fail(kDestinationIsSource, destination_name.c_str());
  }
  // Two sources of one name (a.zdk, a.ZDK): the first one's file stays.
  if (files.written_names.contains(destination_name) || (status.entry && files.written.contains(*status.entry))) {
    fail(kDestinationOfAnother, destination_name.c_str());
  }
  return status.exists;
}
