/*
 * Checks RunFiles::refusal_for against real files in a scratch folder, since its answers rest on
 * the identities look_up_destination finds there. A table covers names, links and folders; a
 * second test covers spellings that differ in letter case. Both need a file system that keeps such
 * spellings apart.
 */
#include "app/run_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/messages.h"
#include "files/file_system.h"
#include "tests/scratch_folder.h"

namespace {

struct RefusalCase {
  const char* what;
  // Makes what the destination name has, beside the source A.ZDK and the written B.WAV.
  std::function<void(const ScratchFolder& folder, const std::string& destination)> plant;
  // Compared as a pointer: the message constant itself, or null where the destination may be
  // taken.
  const char* expected;
  // X.WAV is neither the source nor the written file, so a case that keeps it rests on what plant
  // leaves under that name.
  std::string destination_name = "X.WAV";
};

TEST(RunFiles, RefusesEveryDestinationThatReachesAFileOfTheRun) {
  // 304 bytes, above the 255 that common file systems allow in a name, so the look-up fails
  // instead of finding no entry.
  const std::string too_long = std::string(300, 'n') + ".WAV";
  const RefusalCase cases[] = {
      {"a name nothing has", [](const ScratchFolder&, const std::string&) {}, nullptr},
      {"an unrelated file", [](const ScratchFolder&, const std::string& d) { write_file(d, "old"); }, nullptr},
      {"the source's own name", [](const ScratchFolder&, const std::string&) {}, kDestinationIsSource, "A.ZDK"},
      {"a hard link to the source",
       [](const ScratchFolder& f, const std::string& d) { ASSERT_EQ(::link((f / "A.ZDK").c_str(), d.c_str()), 0); },
       kDestinationIsSource},
      {"a symbolic link to the source",
       [](const ScratchFolder& f, const std::string& d) { ASSERT_EQ(::symlink((f / "A.ZDK").c_str(), d.c_str()), 0); },
       kDestinationIsSource},
      // As on exFAT through FUSE, which ignores case but numbers each spelling apart.
      {"another spelling of the source's name, with an entry",
       [](const ScratchFolder&, const std::string& d) { write_file(d, "its own number"); }, kDestinationIsSource,
       "a.zdk"},
      {"another spelling of the source's name, with no entry", [](const ScratchFolder&, const std::string&) {}, nullptr,
       "a.zdk"},
      {"a name already written", [](const ScratchFolder&, const std::string&) {}, kDestinationOfAnother, "B.WAV"},
      {"a hard link to a file written",
       [](const ScratchFolder& f, const std::string& d) { ASSERT_EQ(::link((f / "B.WAV").c_str(), d.c_str()), 0); },
       kDestinationOfAnother},
      // Replaced, never written through: what it leads to stays as it was.
      {"a symbolic link to a file written",
       [](const ScratchFolder& f, const std::string& d) { ASSERT_EQ(::symlink((f / "B.WAV").c_str(), d.c_str()), 0); },
       nullptr},
      {"a folder", [](const ScratchFolder&, const std::string& d) { ASSERT_EQ(::mkdir(d.c_str(), 0755), 0); },
       kCannotOpen},
      {"a name too long to look up", [](const ScratchFolder&, const std::string&) {}, kCannotOpen, too_long},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Several cases plant the same X.WAV, and link, symlink and mkdir fail on a name that exists,
    // so each gets a new folder.
    const ScratchFolder folder;
    write_file(folder / "A.ZDK", "source");
    write_file(folder / "B.WAV", "written");
    const std::string destination = folder / c.destination_name;
    c.plant(folder, destination);

    RunFiles files({folder / "A.ZDK"}, {{folder / "A.ZDK", folder / "A.WAV", false}});
    // The identity comes from the file on disk: a hard link to B.WAV shares it, while a symbolic
    // link has an entry of its own and passes.
    files.add_written(folder / "B.WAV", look_up_destination((folder / "B.WAV").c_str()).entry);
    EXPECT_EQ(files.refusal_for(destination, look_up_destination(destination.c_str())), c.expected);
  }
}

// Another spelling of a source's name is that source only where the listing
// lacks it: in a listing that has both, they are two files.
TEST(RunFiles, ASpellingOfASourcesNameInAnyLettersCaseIsThatSourceWhereTheListingLacksIt) {
  const ScratchFolder folder;
  const std::string source = folder / "x\xc3\xa4";       // xä
  const std::string destination = folder / "x\xc3\x84";  // xÄ
  write_file(source, "source");
  // Both files exist with identities of their own, so only the folded names can tie the
  // destination to the source.
  write_file(destination, "its own number, as on a card through FUSE");
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "listed" : "not listed");
    std::vector<std::string> listing = {source};
    if (listed) listing.push_back(destination);
    // Made anew for each pass, as the listing is fixed at construction; with both names listed,
    // the folded comparison is skipped.
    RunFiles files(listing, {{source, destination, listed}});
    EXPECT_EQ(files.refusal_for(destination, look_up_destination(destination.c_str())),
              listed ? nullptr : kDestinationIsSource);
  }
}

}  // namespace
