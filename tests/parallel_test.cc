#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cpu_pinning.h"
#include "tests/expected_header.h"
#include "tests/expected_output.h"
#include "tests/folder_state.h"
#include "tests/hidden_file_folder.h"
#include "tests/loop_disk.h"
#include "tests/scratch_folder.h"
#include "tests/small_tmpfs.h"
#include "tests/source_folder.h"
#include "tests/tool_run.h"

namespace {

using FolderMaker = std::function<void(const std::string& folder)>;

struct RunOutcome {
  ToolRun run;
  std::map<std::string, std::string> folder;
};

// A run as it comes must not differ in a single byte from one pinned to one CPU.
void expect_same_outcome(const RunOutcome& one_cpu, const RunOutcome& at_once) {
  EXPECT_EQ(at_once.run.status, one_cpu.run.status);
  EXPECT_EQ(at_once.run.output, one_cpu.run.output);
  EXPECT_TRUE(at_once.folder == one_cpu.folder) << "the folders differ";
}

// The same folder made twice, run once pinned to one CPU and once as it
// comes: the first run, for what a test expects of both.
ToolRun expect_same_as_one_cpu_run(const std::string& parent, const FolderMaker& make_folder,
                                   const std::vector<std::string>& arguments, ToolRunOptions options = {}) {
  std::vector<RunOutcome> outcomes;
  for (const unsigned cpus : {1u, 0u}) {
    ScratchFolder folder(parent);
    make_folder(folder.path());
    options.cpus = cpus;
    outcomes.push_back({run_tool(folder.path(), arguments, options), snapshot_of(folder.path())});
  }
  expect_same_outcome(outcomes[0], outcomes[1]);
  return outcomes[0].run;
}

// Mostly small, a few of some MiB, some empty; every tenth with an earlier destination.
void make_mixed_sources(const std::string& folder, int count, std::size_t largest = 3u << 20) {
  make_sources(folder, {.count = count,
                        .seed = static_cast<std::uint32_t>(count),
                        .smaller_than = 20000,
                        .large_every = 50,
                        .large_size = largest,
                        .empty_every = 40,
                        .earlier_destination_every = 10});
}

// The matching entries of a folder in the order its listing gives them.
std::vector<std::string> listing_order(const std::string& folder) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> directory{::opendir(folder.c_str()), &::closedir};
  for (const dirent* entry; directory && (entry = ::readdir(directory.get())) != nullptr;) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && (name.ends_with(".ZDK") || name.ends_with(".zdk"))) names.push_back(name);
  }
  return names;
}

std::vector<std::string> reported_sources(const std::string& output) {
  std::vector<std::string> sources;
  std::istringstream lines(output.substr(run_opening().size()));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t arrow = line.find(" => ");
    if (arrow != std::string::npos) sources.push_back(line.substr(0, arrow));
  }
  return sources;
}

TEST(AtOnce, ManySourcesGiveTheOneCpuRunToTheByte) {
  const std::string parent = memory_folder();
  if (parent.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm; on a disk the run may be one at a time anyway";
  // A tiny buffer too, with smaller large files: where there is no in-kernel
  // copy, every byte goes through it. With none, headers alone.
  const struct {
    const char* buffer_size;
    std::size_t largest;
  } cases[] = {{"4096", 3u << 20}, {"7", 256u << 10}, {"0", 3u << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buffer_size);
    expect_same_as_one_cpu_run(
        parent, [&c](const std::string& folder) { make_mixed_sources(folder, 300, c.largest); },
        wavwrap_arguments("ZDK", "WAV", c.buffer_size));
  }
}

// It calls itself empty and comes a page a read: read to its end, ahead of its turn as at it.
TEST(AtOnce, ASourceThatReadsShortGivesTheOneCpuRunsFile) {
  const std::string parent = memory_folder();
  if (parent.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm";
  if (::access("/proc/kallsyms", R_OK) != 0) GTEST_SKIP() << "no /proc/kallsyms here";
  expect_same_as_one_cpu_run(
      parent,
      [](const std::string& folder) {
        make_mixed_sources(folder, 100);
        ASSERT_EQ(::symlink("/proc/kallsyms", (folder + "/kallsyms.ZDK").c_str()), 0);
      },
      wavwrap_arguments());
}

// A source that is a symbolic link may lead through a destination that an
// earlier entry commits, and find another file, or none, once it has: what
// it leads to is read at its turn, as one at a time reads it. In memory the
// newest entries come first, so a.zdk is listed before s.zdk.
TEST(AtOnce, ASourceLinkedThroughADestinationGivesTheOneCpuRun) {
  SKIP_ON_WINDOWS("symbolic links");
  const std::string parent = memory_folder();
  if (parent.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm";
  const struct {
    const char* what;
    std::function<void(const std::string& folder)> plant_links;
  } cases[] = {
      {"a loop that a.zdk's commit breaks",
       [](const std::string& folder) {
         ASSERT_EQ(::symlink("s.zdk", (folder + "/a.WAV").c_str()), 0);
         ASSERT_EQ(::symlink("a.WAV", (folder + "/s.zdk").c_str()), 0);
       }},
      {"a folder that a.zdk's commit replaces",
       [](const std::string& folder) {
         ASSERT_EQ(::mkdir((folder + "/d").c_str(), 0755), 0);
         write_file(folder + "/d/x", "the folder's file");
         ASSERT_EQ(::symlink("d", (folder + "/a.WAV").c_str()), 0);
         ASSERT_EQ(::symlink("a.WAV/x", (folder + "/s.zdk").c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_same_as_one_cpu_run(
        parent,
        [&c](const std::string& folder) {
          make_mixed_sources(folder, 40, 256u << 10);  // listed after the three below
          c.plant_links(folder);
          write_file(folder + "/a.zdk", std::string(1000, 'a'));
        },
        wavwrap_arguments());
  }
}

// Where a worker cannot have a pipe, a file or a thread, its entries wait for
// their turn: with descriptors for little more than one conversion, the run
// still converts everything as one at a time does.
TEST(AtOnce, FewDescriptorsGiveTheOneCpuRun) {
  SKIP_ON_WINDOWS("resource limits");
#ifdef WAVWRAP_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own, and fails threads without them";
#endif
  const std::string parent = memory_folder();
  if (parent.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm";
  for (const rlim_t descriptors : {6u, 8u, 12u, 20u}) {
    SCOPED_TRACE(testing::Message() << descriptors << " descriptors");
    expect_same_as_one_cpu_run(parent, [](const std::string& folder) { make_mixed_sources(folder, 100, 256u << 10); },
                               wavwrap_arguments(), {.descriptor_limit = descriptors});
  }
}

// Workers that start while the pool is still being made, one of them
// failing to start late, as where no more threads can be had: the pool ends
// without its workers having committed anything, and the run goes alone.
// The process's threads: the stop's first, then the workers.
TEST(AtOnce, AThreadShortPartWayGivesTheOneCpuRun) {
  SKIP_WITHOUT_FAULT_INJECTION();
  if (cpus_this_test_may_use() < 2) GTEST_SKIP() << "one CPU: no worker to start";
  const std::string parent = memory_folder();
  if (parent.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm";
  for (const char* failing : {"2", "3"}) {
    SCOPED_TRACE(testing::Message() << "thread " << failing << " fails");
    expect_same_as_one_cpu_run(
        parent, [](const std::string& folder) { make_sources(folder, {.count = 40, .seed = 9, .smaller_than = 400}); },
        wavwrap_arguments(), {.environment = {preloading_faults(), std::string("WAVWRAP_THREAD_FAILS_AT=") + failing}});
  }
}

// A fault that no other conversion can cause, met ahead of its entry's turn,
// is that entry's own: reported at its turn, as one at a time meets it, and
// never converted again (which would succeed where one at a time fails).
TEST(AtOnce, AnEntrysOwnFaultAheadEndsTheRunAtItsTurn) {
  SKIP_WITHOUT_FAULT_INJECTION();
  const std::string in_memory = memory_folder();
  if (in_memory.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm";
  // Closes are checked for errors only where the file system can report one
  // late: there, where files ahead have hidden names.
  const ScratchFolder scratch;
  const FolderOfHiddenFiles hidden_files(scratch.path());
  // Of a size no other source here has, small enough to go in one write with its header.
  constexpr std::size_t kFaultySize = 23456;
  const std::string written = std::to_string(44 + kFaultySize);  // with the header
  const struct {
    const char* what;
    std::string setting;
    std::string message;
    bool where_closes_are_checked;
    std::size_t faulty_size = kFaultySize;
  } cases[] = {
      {"a read error", "WAVWRAP_FAIL_READ_OF=faulty.zdk", cannot_read("faulty.zdk"), false},
      {"a write error", "WAVWRAP_FAIL_WRITE_OF_SIZE=" + written, cannot_write("faulty.WAV"), false},
      {"a late write error, reported by the close", "WAVWRAP_FAIL_CLOSE_OF_SIZE=" + written, cannot_write("faulty.WAV"),
       true},
      // Ahead, it grows past what its header can hold; at its turn it is as small as it was. Too large to be
      // read whole: a small source read whole, short of what was asked, is at its end with no read more.
      {"a source that grows past its header while it is copied", "WAVWRAP_GROW_ONCE=faulty.zdk",
       too_large("faulty.zdk"), false, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.where_closes_are_checked && hidden_files.path().empty()) {
      std::cout << "skipped, " << c.what << ": " << hidden_files.why_not() << "\n";
      continue;
    }
    const ToolRun one_cpu =
        expect_same_as_one_cpu_run(c.where_closes_are_checked ? hidden_files.path() : in_memory,
                                   [&c](const std::string& folder) {
                                     make_mixed_sources(folder, 100, 256u << 10);
                                     write_file(folder + "/faulty.zdk", std::string(c.faulty_size, 'f'));
                                   },
                                   wavwrap_arguments(), {.environment = {preloading_faults(), c.setting}});
    EXPECT_EQ(one_cpu.status, 255) << "the fault never fired";
    EXPECT_TRUE(one_cpu.output.ends_with(c.message)) << one_cpu.output;
  }
}

// Memory so short that some or all of the workers' threads and buffers
// cannot be had: the run's own buffers are had before any, so whatever the
// limit, the run ends as one at a time does. A sweep, since the limits where
// threads stop being made move with the build.
TEST(AtOnce, AMemoryLimitGivesTheOneCpuRun) {
  SKIP_ON_WINDOWS("resource limits");
#ifdef WAVWRAP_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime reserves more address space than any limit here";
#endif
  const std::string parent = memory_folder();
  if (parent.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm";
  const FolderMaker make_folder = [](const std::string& folder) {
    // A source before a read-only destination and a private one, as found.
    write_file(folder + "/b.ZDK", std::string(45141, 'b'));
    write_file(folder + "/b.WAV", std::string(1504, 'w'));
    ASSERT_EQ(::chmod((folder + "/b.WAV").c_str(), 0444), 0);
    write_file(folder + "/a.zdk", std::string(64859, 'a'));
    ASSERT_EQ(::chmod((folder + "/a.zdk").c_str(), 0600), 0);
    make_mixed_sources(folder, 60, 256u << 10);
  };
  for (rlim_t mebibytes = 12; mebibytes <= 96; mebibytes += 4) {
    SCOPED_TRACE(testing::Message() << mebibytes << " MiB of address space");
    expect_same_as_one_cpu_run(parent, make_folder, wavwrap_arguments("ZDK", "WAV", "4096"),
                               {.address_space_limit = mebibytes << 20});
  }
}

// Small sources only, none with a destination yet: every name is new to the run.
void make_fresh_sources(const std::string& folder, int count) {
  for (int i = 0; i < count; ++i)
    write_file(folder + "/take" + std::to_string(i) + ".ZDK", std::string(static_cast<std::size_t>(i % 700), 'x'));
}

TEST(AtOnce, AFailureMidListingStopsWhereTheOneCpuRunStops) {
  const std::string parent = memory_folder();
  if (parent.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm";
  const struct {
    const char* what;
    FolderMaker make_folder;
    std::string output_end;
  } cases[] = {
      {"a folder that cannot be a source",
       [](const std::string& folder) {
         make_mixed_sources(folder, 150);
         ::mkdir((folder + "/in-the-middle.ZDK").c_str(), 0755);
         for (int i = 0; i < 150; ++i) {
           write_file(folder + "/later" + std::to_string(i) + ".ZDK", std::string(5000, 'x'));
           write_file(folder + "/later" + std::to_string(i) + ".WAV", "earlier");
         }
       },
       report("in-the-middle.ZDK", "in-the-middle.WAV") + cannot_open("in-the-middle.ZDK")},
      // The only name that exists, found while workers run ahead: the sources
      // are first needed there.
      {"a destination that is another source's hard link",
       [](const std::string& folder) {
         make_fresh_sources(folder, 300);
         write_file(folder + "/in-the-middle.ZDK", "source");
         ASSERT_EQ(::link((folder + "/take7.ZDK").c_str(), (folder + "/in-the-middle.WAV").c_str()), 0);
       },
       report("in-the-middle.ZDK", "in-the-middle.WAV") + is_source("in-the-middle.WAV")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_same_as_one_cpu_run(parent, c.make_folder, wavwrap_arguments());

    ScratchFolder folder(parent);
    c.make_folder(folder.path());
    const std::map<std::string, std::string> before = snapshot_of(folder.path());
    const std::vector<std::string> order = listing_order(folder.path());
    const ToolRun run = run_tool(folder.path(), wavwrap_arguments());
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(run.output.ends_with(c.output_end)) << run.output.substr(run.output.size() - 200);
    const std::vector<std::string> reported = reported_sources(run.output);
    ASSERT_FALSE(reported.empty());
    ASSERT_LT(reported.size(), order.size()) << "the failing entry came last; the test shows nothing";
    if (!kToolRunsOnWindows) {  // wine lists a folder in an order of its own
      EXPECT_EQ(reported, std::vector<std::string>(order.begin(), order.begin() + static_cast<long>(reported.size())));
    }
    // Nothing after the failure was touched: earlier files stay, no new file appears.
    const std::set<std::string> converted(reported.begin(), reported.end());
    const std::map<std::string, std::string> after = snapshot_of(folder.path());
    for (const std::string& source : order) {
      if (converted.contains(source)) continue;
      const std::string destination = destination_of(source);
      EXPECT_EQ(after.contains(destination), before.contains(destination)) << destination;
      if (before.contains(destination)) {
        EXPECT_EQ(after.at(destination), before.at(destination)) << destination;
      }
    }
  }
}

// A recorder's exFAT card makes no unnamed file, so files ahead of their
// turns are written under hidden names: the outcome is the one-CPU run's.
TEST(AtOnce, OnAnExfatCardHiddenFilesAheadGiveTheOneCpuRun) {
  SKIP_ON_WINDOWS("loop devices and FUSE");
  const ScratchFolder folder;
  const LoopDisk card(folder.path(), LoopDisk::Kind::kExfatThroughFuse, "64M");
  if (!card.why_not().empty()) GTEST_SKIP() << card.why_not();
  expect_same_as_one_cpu_run(
      card.path(), [](const std::string& on_card) { make_mixed_sources(on_card, 150, 512u << 10); },
      wavwrap_arguments());
}

// A stop finds dozens of hidden files ahead and leaves not one. Only
// SIGKILL, which no run can catch, leaves them, and the next run removes them.
// Under wine, SIGINT is Ctrl-C.
TEST(AtOnce, AStopLeavesNoHiddenFileAhead) {
  const ScratchFolder folder;
  const FolderOfHiddenFiles hidden_files(folder.path());
  if (hidden_files.path().empty()) GTEST_SKIP() << hidden_files.why_not();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signal);
    if (signal != SIGINT && skipped_on_windows("SIGTERM, SIGHUP, SIGKILL", "Unix signals")) continue;
    const ScratchFolder cut(hidden_files.path());
    // No larger than a read-ahead, so that even a build that cannot tell
    // whether the folder's disk turns converts them several at once.
    const auto sources =
        make_sources(cut.path(), {.count = 200, .seed = 5, .at_least = 100000, .smaller_than = 120000});
    // The signal lands with the workers' hidden files ahead of the run.
    const std::size_t making = cpus_this_test_may_use() > 1 ? 3 : 1;
    const ToolRun stopped =
        run_tool(cut.path(), wavwrap_arguments(), {.kill_while_making_files = making, .kill_signal = signal});
    EXPECT_EQ(stopped.status, kToolRunsOnWindows ? kControlCExitStatus : 128 + signal);
    const std::size_t complete = count_whole_destinations(cut.path(), sources);
    std::vector<std::string> names = cut.names();
    const auto hidden = static_cast<std::size_t>(std::erase_if(names, is_hidden_temporary));
    EXPECT_EQ(names.size(), sources.size() + complete);
    if (signal != SIGKILL) {
      EXPECT_EQ(hidden, 0u);
    } else if (cpus_this_test_may_use() > 1) {
      EXPECT_GT(hidden, 1u) << "the workers had no file ahead: the stops above proved nothing";
    }

    const ToolRun again = run_tool(cut.path(), wavwrap_arguments());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(count_whole_destinations(cut.path(), sources), sources.size());
    EXPECT_EQ(cut.names().size(), 2 * sources.size());
  }
}

// A hasty second stop, microseconds after the first, the same signal or
// another, must not end the run before the first has removed its hidden
// files. Many stops, since the moment that matters is short.
TEST(AtOnce, ASecondStopAtOnceLeavesNoHiddenFileAhead) {
  SKIP_ON_WINDOWS("Unix signals");
  const ScratchFolder folder;
  const FolderOfHiddenFiles hidden(folder.path());
  if (hidden.path().empty()) GTEST_SKIP() << hidden.why_not();
  const ScratchFolder cut(hidden.path());
  make_sources(cut.path(), {.count = 600, .seed = 9, .at_least = 4000, .smaller_than = 60000});
  constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  constexpr int kStops = 30;
  for (int stop = 0; stop < kStops; ++stop) {
    const int first = kSignals[stop % 3];
    const int second = stop % 2 == 0 ? first : kSignals[(stop + 1) % 3];
    SCOPED_TRACE(testing::Message() << "stop " << stop << ": " << first << " then " << second);
    // The stops land while one to three files are being made.
    const std::size_t making = cpus_this_test_may_use() > 1 ? 1 + static_cast<std::size_t>(stop % 3) : 1;
    const ToolRun stopped = run_tool(cut.path(), wavwrap_arguments(),
                                     {.kill_while_making_files = making, .kill_signal = first, .then_signal = second});
    EXPECT_TRUE(stopped.status == 128 + first || stopped.status == 128 + second) << stopped.status;
    for (const std::string& name : cut.names()) {
      ASSERT_FALSE(is_hidden_temporary(name)) << name;
      if (name.ends_with(".WAV")) std::filesystem::remove(cut / name);
    }
  }
}

// Where no thread can be had to wait for the stops (too few processes
// allowed), the run's own thread takes one after its next message: the run
// still ends by the signal, and leaves nothing hidden.
TEST(AtOnce, AStopWithNoThreadToTakeItLeavesNoHiddenFile) {
  SKIP_ON_WINDOWS("Unix signals and limits");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as nobody, whom the process limit binds";
  const ScratchFolder folder;
  const FolderOfHiddenFiles hidden(folder.path());
  if (hidden.path().empty()) GTEST_SKIP() << hidden.why_not();
  // A copy of the tool that user can reach, wherever the build lives.
  const std::string program = folder / "wavwrap";
  std::filesystem::copy_file(WAVWRAP_BINARY, program);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const ScratchFolder cut(hidden.path());
    ASSERT_EQ(::chmod(cut.path().c_str(), 0777), 0);  // nobody's to write in
    const auto sources =
        make_sources(cut.path(), {.count = 40, .seed = 4, .at_least = 1u << 20, .smaller_than = 2u << 20});
    // A user nobody else runs as, so that the limit counts this run alone,
    // whatever else the suite runs as nobody meanwhile.
    const ToolRun stopped = run_tool(cut.path(), wavwrap_arguments(),
                                     {.process_limit = 1,
                                      .drop_root = true,
                                      .user = 64999,
                                      .program = program.c_str(),
                                      .kill_while_making_files = 1,
                                      .kill_signal = signal});
    EXPECT_EQ(stopped.status, 128 + signal);
    const std::size_t complete = count_whole_destinations(cut.path(), sources);
    EXPECT_LT(complete, sources.size());
    EXPECT_EQ(cut.names().size(), sources.size() + complete) << "something hidden left behind";
  }
}

// A refusal part-way ends the run while workers are busy with the files
// ahead, small and large: it waits for them and leaves none of their hidden
// files, and the run ends. Many rounds, since the moment that matters is short.
TEST(AtOnce, ARefusalWithWorkersBusyLeavesNoHiddenFileAhead) {
  if (cpus_this_test_may_use() < 2) GTEST_SKIP() << "one CPU: no worker to be busy";
  const ScratchFolder folder;
  const FolderOfHiddenFiles hidden(folder.path());
  if (hidden.path().empty()) GTEST_SKIP() << hidden.why_not();
  const ScratchFolder cut(hidden.path());
  make_sources(
      cut.path(),
      {.count = 200, .seed = 11, .at_least = 1000, .smaller_than = 9000, .large_every = 100, .large_size = 24u << 20});
  ASSERT_EQ(::mkdir((cut / "take109.WAV").c_str(), 0755), 0);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Pinned to two CPUs, so that however many the machine has, both workers have files ahead.
    const ToolRun run = run_tool(cut.path(), wavwrap_arguments(), {.timeout_seconds = 30, .cpus = 2});
    ASSERT_EQ(run.status, 255);
    EXPECT_TRUE(run.output.ends_with(cannot_open("take109.WAV"))) << run.output.substr(run.output.size() - 200);
    for (const std::string& name : cut.names()) {
      ASSERT_FALSE(is_hidden_temporary(name)) << name;
      if (name.ends_with(".WAV") && name != "take109.WAV") std::filesystem::remove(cut / name);
    }
  }
}

// Whoever read the messages has gone, as after `| head`: the run stops as by
// any other stop, here by SIGPIPE, and leaves no hidden file ahead. Started
// with SIGPIPE ignored, it converts every file and ends with -1, its
// messages lost.
TEST(AtOnce, AClosedOutputPipeStopsTheRunLeavingNoHiddenFileAhead) {
  SKIP_ON_WINDOWS("Unix signals");
  const ScratchFolder folder;
  const FolderOfHiddenFiles hidden(folder.path());
  if (hidden.path().empty()) GTEST_SKIP() << hidden.why_not();
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as by default");
    const ScratchFolder cut(hidden.path());
    // Long names: the messages are more than the pipe holds, so the run
    // cannot finish writing them all before its reader has gone.
    const auto sources = make_sources(
        cut.path(), {.count = 600, .seed = 3, .at_least = 4000, .smaller_than = 60000, .name_length = 200});
    const ToolRun run = run_tool(cut.path(), wavwrap_arguments(), {.reader_leaves = true, .sigpipe_ignored = ignored});
    EXPECT_EQ(run.status, ignored ? 255 : 128 + SIGPIPE);
    const std::size_t complete = count_whole_destinations(cut.path(), sources);
    if (ignored) {
      EXPECT_EQ(complete, sources.size());
    } else {
      EXPECT_LT(complete, sources.size()) << "the run was done before its reader left: the test proved little";
    }
    EXPECT_EQ(cut.names().size(), sources.size() + complete) << "something hidden left behind";
  }
}

// Writes a file into folder that leaves its file system room_left bytes, as
// its own blocks are counted once the folder's writes are on the disk.
void fill_leaving(const std::string& folder, std::uint64_t room_left) {
  const auto settle = [&folder] {
    const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    EXPECT_EQ(::syncfs(opened), 0);
    ::close(opened);
  };
  settle();
  struct statvfs room {};
  ASSERT_EQ(::statvfs(folder.c_str(), &room), 0);
  const std::uint64_t free_bytes = std::uint64_t{room.f_bavail} * room.f_frsize;
  ASSERT_GT(free_bytes, room_left);
  write_file(folder + "/filler", std::string(free_bytes - room_left, 'f'));
  settle();
}

// An ext4 disk that fills part-way through the run: files held ahead may take
// the blocks its folder needs to name a file, and files written side by side
// may take their blocks in pieces, yet the run must stop exactly where one at
// a time stops. Long names fill many folder blocks, which hidden names ahead
// split, never to be given back; a filler leaves room for about 45 of the
// files, and less than one more. Several runs, since the workers' timing varies.
TEST(AtOnce, ANearlyFullDiskStopsWhereTheOneCpuRunStops) {
  SKIP_ON_WINDOWS("loop devices");
  const struct {
    const char* what;
    const char* disk_size;
    SourceMix sources;
    bool earlier_destinations;  // each of the source's size
    std::uint64_t room_left;    // by a filler made after the sources (0: none)
  } cases[] = {
      {"new names", "8M", {.count = 56, .seed = 11, .at_least = 64000, .smaller_than = 68000}, false, 0},
      {"replaced files", "14600K", {.count = 20, .seed = 22, .at_least = 280000, .smaller_than = 320000}, true, 0},
      {"long names beside a filler",
       "8M",
       {.count = 60, .seed = 33, .at_least = 19500, .smaller_than = 20400, .name_length = 250},
       false,
       942u << 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RunOutcome> outcomes;
    for (const unsigned cpus : {1u, 0u, 0u, 0u, 0u}) {
      SCOPED_TRACE(testing::Message() << "run " << outcomes.size());
      const ScratchFolder folder;
      const LoopDisk disk(folder.path(), LoopDisk::Kind::kSmallExt4, c.disk_size);
      if (!disk.why_not().empty()) GTEST_SKIP() << disk.why_not();
      const auto sources = make_sources(disk.path(), c.sources);
      if (c.earlier_destinations) {
        std::mt19937 random(c.sources.seed);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same folder every time
        for (const auto& [name, bytes] : sources) {
          write_file(disk.path() + "/" + destination_of(name), random_bytes(random, bytes.size() + 44));
        }
      }
      if (c.room_left > 0) fill_leaving(disk.path(), c.room_left);
      outcomes.push_back({run_tool(disk.path(), wavwrap_arguments(), {.cpus = cpus}), snapshot_of(disk.path())});
      if (outcomes.size() > 1) expect_same_outcome(outcomes[0], outcomes.back());
    }
  }
}

// A file system that fills part-way through the run: workers ahead may fill it
// first, yet the run must stop exactly where one at a time stops. Needs root.
TEST(AtOnce, AFullDiskStopsWhereTheOneCpuRunStops) {
  SKIP_ON_WINDOWS("mounting a file system");
  std::vector<RunOutcome> outcomes;
  for (const unsigned cpus : {1u, 0u}) {
    const ScratchFolder folder;
    const SmallTmpfs disk(folder / "small", "1m");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
    const std::string& small = disk.path();
    make_mixed_sources(small, 40, 200u << 10);
    outcomes.push_back({run_tool(small, wavwrap_arguments(), {.cpus = cpus}), snapshot_of(small)});
  }
  const std::vector<std::string> reported = reported_sources(outcomes[0].run.output);
  ASSERT_FALSE(reported.empty());
  const std::string last = destination_of(reported.back());
  EXPECT_EQ(outcomes[0].run.status, 255);
  EXPECT_TRUE(outcomes[0].run.output.ends_with(cannot_write(last))) << outcomes[0].run.output;
  expect_same_outcome(outcomes[0], outcomes[1]);
}

}  // namespace
