#include "wave/file_system.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/scratch_folder.h"

namespace {

UnseenFile finished_file(const std::string& destination, const std::string& bytes) {
  UnseenFile unseen;
  EXPECT_TRUE(create_unseen_file(destination.c_str(), 0644, unseen));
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

}  // namespace
