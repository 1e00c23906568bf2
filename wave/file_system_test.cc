#include "wave/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/scratch_folder.h"

namespace {

UnseenFile finished_file(const std::string& destination, const std::string& bytes,
                         NameLookup lookup = NameLookup::kNow) {
  UnseenFile unseen;
  EXPECT_TRUE(create_unseen_file(destination.c_str(), 0644, unseen, UnseenKind::kAny, lookup));
  EXPECT_TRUE(write_all_at(unseen.file, bytes.data(), bytes.size(), 0));
  EXPECT_TRUE(finish_unseen_file(unseen));
  return unseen;
}

// The quick commit must never replace: a name taken after the file was made
// keeps its file, and the full commit still has a file to give it.
TEST(CommitToFreeName, LeavesANameTakenMeanwhileToTheFullCommit) {
  const ScratchFolder folder;
  const std::string destination = folder / "A.WAV";
  UnseenFile unseen = finished_file(destination, "new");
  write_file(destination, "old");

  EXPECT_FALSE(commit_to_free_name(unseen, destination.c_str()));
  EXPECT_EQ(read_file(destination), "old");
  EXPECT_EQ(commit_unseen_file(unseen, destination.c_str()), CommitResult::kCommitted);
  unseen = UnseenFile{};
  EXPECT_EQ(read_file(destination), "new");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"A.WAV"});
}

TEST(CommitToFreeName, NamesTheFileWhileTheNameIsFree) {
  const ScratchFolder folder;
  const std::string destination = folder / "A.WAV";
  UnseenFile unseen = finished_file(destination, "new");
  if (!unseen.temporary_name.empty()) GTEST_SKIP() << "a file made under a hidden name is named by the full commit";

  EXPECT_TRUE(commit_to_free_name(unseen, destination.c_str()));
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
  UnseenFile unseen = finished_file(destination, "new", NameLookup::kAtCommit);
  write_file(destination, "old");
  ASSERT_EQ(::chmod(destination.c_str(), 0604), 0);

  EXPECT_EQ(commit_unseen_file(unseen, destination.c_str()), CommitResult::kCommitted);
  unseen = UnseenFile{};
  EXPECT_EQ(read_file(destination), "new");
  struct stat status {};
  ASSERT_EQ(::stat(destination.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
}
#endif

}  // namespace
