#include "files/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>  // getpid, in mingw-w64 too

#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/scratch_folder.h"

namespace {

// As a run asks them, once, in the folder the tests run from.
const FolderFacts& run_facts() {
  static const FolderFacts facts;
  return facts;
}

UnseenFile finished_file(const std::string& destination, const std::string& bytes, const DestinationState& state) {
  UnseenFile unseen;
  EXPECT_TRUE(create_unseen_file(run_facts(), destination.c_str(), FileAccess{0644}, state, unseen));
  EXPECT_TRUE(write_all_at(unseen.file, bytes.data(), bytes.size(), 0));
  EXPECT_TRUE(finish_unseen_file(unseen));
  return unseen;
}

struct CommitCase {
  const char* what;
  // Done to the folder between the file's making and its commit.
  std::function<void(const ScratchFolder& folder)> meanwhile;
  bool looked_up;  // else committed without a lookup
  CommitResult expected;
  std::vector<std::string> names_after;
  const char* destination_after;  // the bytes at A.WAV then, if a file
  bool needs_unnamed_file = false;
};

// Without a lookup the commit never replaces, so a name taken meanwhile keeps
// its file; a commit that fails leaves the name as it was and nothing else.
TEST(LinkOrReplaceUnseenFile, ReplacesOnlyAfterALookupAndLeavesNothingWhenRefused) {
  const auto nothing = [](const ScratchFolder&) {};
  const CommitCase cases[] = {
      {"a free name, without a lookup", nothing, false, CommitResult::kCommitted, {"A.WAV"}, "new", true},
      {"a name taken meanwhile, without a lookup",
       [](const ScratchFolder& f) { write_file(f / "A.WAV", "old"); },
       false,
       CommitResult::kNotLinked,
       {"A.WAV"},
       "old"},
      {"a name taken meanwhile, after a lookup",
       [](const ScratchFolder& f) { write_file(f / "A.WAV", "old"); },
       true,
       CommitResult::kCommitted,
       {"A.WAV"},
       "new"},
      {"a folder planted since the lookup",
       [](const ScratchFolder& f) {
         std::filesystem::create_directory(f / "A.WAV");
         write_file(f / "A.WAV/inside", "kept");
       },
       true,
       CommitResult::kNameRefused,
       {"A.WAV"},
       nullptr},
  };
  for (const CommitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchFolder folder;
    const std::string destination = folder / "A.WAV";
    const DestinationState found = look_up_destination(destination.c_str());
    UnseenFile unseen = finished_file(destination, "new", found);
    if (c.needs_unnamed_file && !unseen.temporary_name.empty()) {
      std::cout << "skipped: a file made under a hidden name is named only after a lookup\n";
      continue;
    }
    c.meanwhile(folder);
    EXPECT_EQ(c.looked_up ? replace_with_unseen_file(unseen, destination.c_str(), found)
                          : link_unseen_file(unseen, destination.c_str()),
              c.expected);
    discard_unseen_file(unseen);  // a file left uncommitted, under a hidden name, say
    EXPECT_EQ(folder.names(), c.names_after);
    if (c.destination_after != nullptr) {
      EXPECT_EQ(read_file(destination), c.destination_after);
    }
  }
}

// A link that fails for another reason than a name taken drops the file at
// once: the same link after a lookup could only fail alike.
TEST(LinkOrReplaceUnseenFile, ALinkRefusedOtherwiseDropsTheFile) {
  const ScratchFolder folder;
  UnseenFile unseen = finished_file(folder / "A.WAV", "new", DestinationState{});
  if (!unseen.temporary_name.empty()) GTEST_SKIP() << "a file made under a hidden name is named only after a lookup";
  const std::string too_long = folder / std::string(300, 'x');
  EXPECT_EQ(link_unseen_file(unseen, too_long.c_str()), CommitResult::kNameRefused);
  EXPECT_FALSE(unseen.file.is_open());
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

#ifndef _WIN32  // permission bits come from the folder there
// Made without a look at its name, it still keeps the bits of the file it
// replaces, though that file only turns up at the commit.
TEST(LinkOrReplaceUnseenFile, AFileMadeWithoutALookupTakesOnTheBitsOfTheFileItReplaces) {
  const ScratchFolder folder;
  const std::string destination = folder / "A.WAV";
  UnseenFile unseen = finished_file(destination, "new", DestinationState{});
  write_file(destination, "old");
  ASSERT_EQ(::chmod(destination.c_str(), 0604), 0);

  EXPECT_EQ(replace_with_unseen_file(unseen, destination.c_str(), look_up_destination(destination.c_str())),
            CommitResult::kCommitted);
  unseen = UnseenFile{};
  EXPECT_EQ(read_file(destination), "new");
  struct stat status {};
  ASSERT_EQ(::stat(destination.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
}

// What the name has at the commit counts, not what it had when the file was
// made: a file made private since stays private, one gone since leaves the
// new file as any new one.
TEST(LinkOrReplaceUnseenFile, TakesTheBitsTheNameHasAtTheCommit) {
  const mode_t saved_umask = ::umask(022);
  const struct {
    const char* what;
    std::function<void(const std::string& destination)> meanwhile;
    unsigned expected_bits;
  } cases[] = {
      {"unchanged", [](const std::string&) {}, 0640},
      {"made private", [](const std::string& d) { ASSERT_EQ(::chmod(d.c_str(), 0600), 0); }, 0600},
      {"replaced by a private file",
       [](const std::string& d) {
         ASSERT_EQ(::unlink(d.c_str()), 0);
         write_file(d, "another");
         ASSERT_EQ(::chmod(d.c_str(), 0600), 0);
       },
       0600},
      {"removed", [](const std::string& d) { ASSERT_EQ(::unlink(d.c_str()), 0); },
       0644},  // the source's, less the umask
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchFolder folder;
    const std::string destination = folder / "A.WAV";
    write_file(destination, "old");
    ASSERT_EQ(::chmod(destination.c_str(), 0640), 0);
    UnseenFile unseen = finished_file(destination, "new", look_up_destination(destination.c_str()));
    c.meanwhile(destination);
    EXPECT_EQ(replace_with_unseen_file(unseen, destination.c_str(), look_up_destination(destination.c_str())),
              CommitResult::kCommitted);
    discard_unseen_file(unseen);
    EXPECT_EQ(read_file(destination), "new");
    struct stat status {};
    ASSERT_EQ(::stat(destination.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.expected_bits);
  }
  ::umask(saved_umask);
}
#endif

// Names planted beforehand, as another user might in a shared folder, take
// none of the names it tries, and what had them stays.
TEST(CreateUnseenFile, NamesPlantedBeforehandNeitherStopItNorAreRemoved) {
  const ScratchFolder folder;
  const std::string prefix = ".wavwrap-" + std::to_string(getpid()) + "-";
  constexpr int kPlanted = 2000;
  for (int i = 0; i < kPlanted; ++i) write_file(folder / (prefix + std::to_string(i) + ".tmp"), "planted");

  UnseenFile unseen;
  ASSERT_TRUE(
      create_unseen_file(run_facts(), (folder / "A.WAV").c_str(), FileAccess{0644}, DestinationState{}, unseen));
  const bool hidden_name = !unseen.temporary_name.empty();
  discard_unseen_file(unseen);
  EXPECT_EQ(folder.names().size(), static_cast<std::size_t>(kPlanted));
  for (const std::string& name : folder.names()) EXPECT_EQ(read_file(folder / name), "planted") << name;
  if (!hidden_name) std::cout << "unnamed files here need no hidden name\n";
}

#ifdef __linux__  // Windows files vanish with the process by their marks instead; /proc tells who waits
// Whether this process's thread tid waits in the kernel on a lock (futex).
bool waits_in_futex(pid_t tid) {
  std::ifstream call("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return (call >> number) && number == SYS_futex;
}

// A stop removes every hidden file the run has, whichever thread made it, and
// nothing else, not even a file made since under a name it dropped; once it
// is under way no file can be made that it would miss.
TEST(RemoveHiddenTemporaries, RemovesEveryThreadsHiddenFilesAndNoneMadeAfter) {
  const ScratchFolder folder;
  UnseenFile probe;
  ASSERT_TRUE(
      create_unseen_file(run_facts(), (folder / "probe.WAV").c_str(), FileAccess{0644}, DestinationState{}, probe));
  const bool hidden_names = !probe.temporary_name.empty();
  discard_unseen_file(probe);
  if (!hidden_names) GTEST_SKIP() << "unnamed files here need no hidden name";
  write_file(folder / "keep.WAV", "the user's");
  constexpr std::size_t kThreads = 4;
  constexpr std::size_t kFilesEach = 8;

  EXPECT_EXIT(
      {
        // Of the stopping process's own form, but never made by it.
        write_file(folder / (".wavwrap-" + std::to_string(getpid()) + "-999999.tmp"), "the user's");
        std::vector<UnseenFile> files(kThreads * kFilesEach);
        std::vector<std::thread> makers;
        makers.reserve(kThreads);
        for (std::size_t t = 0; t < kThreads; ++t) {
          makers.emplace_back([&folder, &files, t] {
            for (std::size_t i = 0; i < kFilesEach; ++i) {
              const std::string name = folder / ("T" + std::to_string(t) + "-" + std::to_string(i) + ".WAV");
              UnseenFile& file = files[t * kFilesEach + i];
              if (!create_unseen_file(run_facts(), name.c_str(), FileAccess{0644}, DestinationState{}, file) ||
                  i % 2 == 0)
                continue;
              // Dropped, and its name taken by a file of somebody else's.
              const std::string dropped = file.temporary_name;
              discard_unseen_file(file);
              write_file(dropped, "the user's");
            }
          });
        }
        for (std::thread& maker : makers) maker.join();
        remove_hidden_temporaries();
        // A maker after it waits for the process to end, its file never made:
        // the process ends once that maker is seen waiting for the lock.
        std::atomic<pid_t> late_maker{0};
        std::thread([&folder, &late_maker] {
          late_maker = static_cast<pid_t>(::syscall(SYS_gettid));
          UnseenFile late;
          std::exit(
              create_unseen_file(run_facts(), (folder / "late.WAV").c_str(), FileAccess{0644}, DestinationState{}, late)
                  ? 2
                  : 3);
        }).detach();
        for (int tick = 0; tick < 1000; ++tick) {
          if (late_maker != 0 && waits_in_futex(late_maker)) std::_Exit(0);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::_Exit(4);  // never seen waiting
      },
      testing::ExitedWithCode(0), "");
  const std::vector<std::string> names = folder.names();
  EXPECT_EQ(names.size(), 2 + kThreads * kFilesEach / 2);
  for (const std::string& name : names) EXPECT_EQ(read_file(folder / name), "the user's") << name;
}
#endif

}  // namespace
