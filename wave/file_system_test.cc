#include "wave/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>  // getpid, in mingw-w64 too

#include <string>

#include "tests/scratch_folder.h"

namespace {

UnseenFile finished_file(const std::string& destination, const std::string& bytes, const DestinationState& state) {
  UnseenFile unseen;
  EXPECT_TRUE(create_unseen_file(destination.c_str(), 0644, state, UnseenKind::kAny, unseen));
  EXPECT_TRUE(write_all_at(unseen.file, bytes.data(), bytes.size(), 0));
  EXPECT_TRUE(finish_unseen_file(unseen));
  return unseen;
}

// The commit without a lookup must never replace: a name taken after the file
// was made keeps its file, and the commit after a lookup still has a file to give it.
TEST(CommitUnseenFile, WithoutALookupNeverReplaces) {
  const ScratchFolder folder;
  const std::string destination = folder / "A.WAV";
  UnseenFile unseen = finished_file(destination, "new", look_up_destination(destination.c_str()));
  write_file(destination, "old");

  EXPECT_EQ(commit_unseen_file(unseen, destination.c_str(), DestinationState{}), CommitResult::kNeedsLookup);
  EXPECT_EQ(read_file(destination), "old");
  EXPECT_EQ(commit_unseen_file(unseen, destination.c_str(), look_up_destination(destination.c_str())),
            CommitResult::kCommitted);
  unseen = UnseenFile{};
  EXPECT_EQ(read_file(destination), "new");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"A.WAV"});
}

TEST(CommitUnseenFile, WithoutALookupNamesAnUnnamedFileWhileTheNameIsFree) {
  const ScratchFolder folder;
  const std::string destination = folder / "A.WAV";
  UnseenFile unseen = finished_file(destination, "new", DestinationState{});
  if (!unseen.temporary_name.empty()) GTEST_SKIP() << "a file made under a hidden name is named after a lookup";

  EXPECT_EQ(commit_unseen_file(unseen, destination.c_str(), DestinationState{}), CommitResult::kCommitted);
  unseen = UnseenFile{};
  EXPECT_EQ(read_file(destination), "new");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"A.WAV"});
}

#ifndef _WIN32  // permission bits come from the folder there
// Made without a look at its name, it still keeps the bits of the file it
// replaces, though that file only turns up at the commit.
TEST(CommitUnseenFile, AFileMadeUnlookedTakesOnTheBitsOfTheFileItReplaces) {
  const ScratchFolder folder;
  const std::string destination = folder / "A.WAV";
  UnseenFile unseen = finished_file(destination, "new", DestinationState{});
  write_file(destination, "old");
  ASSERT_EQ(::chmod(destination.c_str(), 0604), 0);

  EXPECT_EQ(commit_unseen_file(unseen, destination.c_str(), look_up_destination(destination.c_str())),
            CommitResult::kCommitted);
  unseen = UnseenFile{};
  EXPECT_EQ(read_file(destination), "new");
  struct stat status {};
  ASSERT_EQ(::stat(destination.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
}
#endif

// Every hidden name it may try is taken: it fails, and what had those names stays.
TEST(CreateUnseenFile, NeverRemovesAHiddenNameItDidNotMake) {
  const ScratchFolder folder;
  const std::string prefix = ".wavwrap-" + std::to_string(getpid()) + "-";
  // Past any count of names this test process has used, and the hundred it may try.
  constexpr int kPlanted = 2000;
  for (int i = 0; i < kPlanted; ++i) write_file(folder / (prefix + std::to_string(i) + ".tmp"), "planted");

  UnseenFile unseen;
  const bool made = create_unseen_file((folder / "A.WAV").c_str(), 0644, DestinationState{}, UnseenKind::kAny, unseen);
  if (made && unseen.temporary_name.empty()) GTEST_SKIP() << "unnamed files here need no hidden name";
  EXPECT_FALSE(made);
  EXPECT_EQ(folder.names().size(), static_cast<std::size_t>(kPlanted));
}

}  // namespace
