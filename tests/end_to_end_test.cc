/*
 * Runs the built tool on folders set up for the purpose and checks its exit status, its exact
 * output bytes and what it leaves on disk. A test fills a ScratchFolder, hands its path and an
 * argument list to run_tool, then compares the output with text pieced together by run_opening,
 * report and the error helpers, and the converted files with an expected header followed by the
 * source's bytes. Tables of cases set up a new folder for each row, so rows share no files. Where
 * a snapshot is used it must be taken after the set-up and before the run, or it would record the
 * wrong state. Runs that convert several files are compared without regard to line order, as the
 * listing decides it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/expected_header.h"
#include "tests/expected_output.h"
#include "tests/folder_state.h"
#include "tests/scratch_folder.h"
#include "tests/shift_jis.h"
#include "tests/tool_run.h"

namespace {

// The report lines of a run, whose order is the file system's.
std::multiset<std::string> lines_after(const std::string& output, std::size_t prefix_size) {
  // A multiset, so that two identical report lines still count as two.
  std::multiset<std::string> lines;
  // substr throws std::out_of_range for a start past the end, so the start is clamped: output
  // shorter than the opening gives no lines, and the test fails on a comparison instead of an
  // exception.
  std::istringstream rest(output.substr(std::min(prefix_size, output.size())));
  // The newline that ends the last line yields no extra empty entry, so expected sets need none; a
  // blank line in the middle would be kept and cause a mismatch.
  for (std::string line; std::getline(rest, line);) lines.insert(line);
  return lines;
}

// A name as a pipe shows it: on Unix its bytes; under wine, in code page 1252,
// with '?' for each UTF-16 unit of a character that code page lacks.
std::string as_piped(const std::string& name) {
  if (!kToolRunsOnWindows) return name;
  std::string shown;
  // Walks the name one UTF-8 character at a time and relies on valid UTF-8, because only lead
  // bytes are examined. Of the characters outside ASCII only é has a branch of its own; a test
  // using another letter that code page 1252 holds would need one too.
  for (std::size_t at = 0; at < name.size();) {
    const auto lead = static_cast<unsigned char>(name[at]);
    if (lead < 0x80) {
      shown += name[at++];
    } else if (name.compare(at, 2, "\xc3\xa9") == 0) {
      shown += "\xe9";  // é
      at += 2;
    } else {
      const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      shown += length == 4 ? "??" : "?";
      at += length;
    }
  }
  return shown;
}

// Leaves a socket's node at path: closing the descriptor does not remove the name, and the name is
// all the test needs. Returns void because the ASSERT macros return from the function they stand
// in; a failure here is recorded but does not by itself stop the caller.
void bind_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, so that a zero byte remains after the path: std::string::copy adds no
  // terminator, and the one used is left from the zeroed address.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// Extends an empty file to size without writing data. The added range reads as zeros and, on file
// systems with holes, takes hardly any disk, so multi-gigabyte sources are quick to make.
void make_sparse_file(const std::string& path, off_t size) {
  write_file(path, "");
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

// False also when the file system cannot be queried, so the large tests are then skipped.
bool has_free_space(const std::string& path, unsigned long long bytes) {
  struct statvfs status {};
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast comes before
  // the multiplication so that the product is computed in at least 64 bits even where those fields
  // are narrower.
  return ::statvfs(path.c_str(), &status) == 0 &&
         static_cast<unsigned long long>(status.f_bavail) * status.f_frsize > bytes;
}

TEST(EndToEnd, ConvertsEveryMatchingEntryAndNothingElse) {
  ScratchFolder folder;
  const std::string hundred = patterned_bytes(100);
  // An odd length, three bytes over 4096, so the data ends neither on an even offset nor on a 4
  // KiB boundary.
  const std::string odd = patterned_bytes(4099);
  write_file(folder / "A.ZDK", hundred);
  // Matches although its case differs from the suffix given; the new name keeps the stem and takes
  // the target suffix as typed, giving b.WAV.
  write_file(folder / "b.zdk", odd);
  // The suffix is a plain tail of the name with no dot implied: X + ZDK becomes X + WAV.
  write_file(folder / "XZDK", "xy");
  // The whole name is the suffix, so the stem is empty and the destination is just WAV. The file
  // is empty too, which must still yield a header for zero bytes.
  write_file(folder / "ZDK", "");
  write_file(folder / "B.ZDK.bak", "keep");
  // Shorter than the suffix: a comparison of tails has to cope with a name that cannot hold it.
  write_file(folder / "DK", "keep");
  ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);

  const ToolRun run = run_tool(folder.path(), wavwrap_arguments("ZDK", "WAV"));

  EXPECT_EQ(run.status, 0);
  const std::string opening = run_opening("ZDK", "WAV");
  EXPECT_EQ(run.output.substr(0, opening.size()), opening);
  EXPECT_EQ(lines_after(run.output, opening.size()),
            (std::multiset<std::string>{"A.ZDK => A.WAV", "b.zdk => b.WAV", "XZDK => XWAV", "ZDK => WAV"}));
  // The expected list stands in byte order, capitals before small letters, so an added name has to
  // go in its sorted place.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"A.WAV", "A.ZDK", "B.ZDK.bak", "DK", "WAV", "XWAV", "XZDK", "ZDK",
                                                      "b.WAV", "b.zdk", "sub"}));
  EXPECT_EQ(read_file(folder / "A.WAV"), expected_header(100) + hundred);
  // Nothing follows the 4099th data byte: an odd length gets no padding byte here.
  EXPECT_EQ(read_file(folder / "b.WAV"), expected_header(4099) + odd);
  EXPECT_EQ(read_file(folder / "XWAV"), expected_header(2) + "xy");
  EXPECT_EQ(read_file(folder / "WAV"), expected_header(0));
  EXPECT_EQ(read_file(folder / "A.ZDK"), hundred);
}

TEST(EndToEnd, NoMatchPrintsTheOpeningOnlyAndSucceeds) {
  ScratchFolder folder;
  write_file(folder / "notes.txt", "x");
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments("ZDK", "WAV"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, run_opening("ZDK", "WAV"));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"notes.txt"});
}

TEST(EndToEnd, WrongArgumentCountPrintsTheUsageExampleOnly) {
  const std::string usage = shift_jis("使い方の例） > ZDK WAV 22050 16 2 4096\n\n");
  // The lists leave out the program's own name; a conversion takes exactly six arguments, so five
  // and seven lie on either side of the limit.
  std::vector<std::vector<std::string>> argument_lists = {
      {},
      {"ZDK", "WAV", "22050", "16", "2"},
      {"ZDK", "WAV", "22050", "16", "2", "4096", "x"},
      // Near misses of the help and the version.
      {"--hel"},
      {"-help"},
      {"--HELP"},
      {"-v"},
      {"--version=1"},
      {"--help", "x"},
      {"--version", "--help"},
  };
  // On Windows this spelling asks for help and is answered with status 0, as the next test
  // expects; elsewhere it is merely one argument where six are needed.
  if (!kToolRunsOnWindows) argument_lists.push_back({"/?"});
  for (const auto& arguments : argument_lists) {
    SCOPED_TRACE(testing::Message() << arguments.size() << " arguments, first "
                                    << (arguments.empty() ? "none" : arguments[0]));
    ScratchFolder folder;
    write_file(folder / "A.ZDK", "data");
    const ToolRun run = run_tool(folder.path(), arguments);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, usage);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"A.ZDK"});
  }
}

TEST(EndToEnd, HelpAndVersionAloneAreAnsweredWithStatusZero) {
  // Help begins with the same example that a wrong count prints, then goes on to explain the
  // arguments; only the status and the added text tell the two answers apart.
  const std::string help = shift_jis(std::string("使い方の例） > ZDK WAV 22050 16 2 4096\n\n") + kArgumentHelpJapanese);
  const std::string version = std::string("wavwrap ") + WAVWRAP_PROJECT_VERSION + "\n";
  std::vector<std::pair<std::string, std::string>> cases = {
      {"--help", help}, {"-h", help}, {"--version", version}, {"-V", version}};
  if (kToolRunsOnWindows) cases.emplace_back("/?", help);
  for (const auto& [argument, expected] : cases) {
    SCOPED_TRACE(argument);
    ScratchFolder folder;
    write_file(folder / "A.ZDK", "data");
    const ToolRun run = run_tool(folder.path(), {argument});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"A.ZDK"});
  }
}

TEST(EndToEnd, UnlistableFolderIsReported) {
  SKIP_ON_WINDOWS("permission bits, and a run as nobody");
  ScratchFolder folder;
  const std::string locked = folder / "locked";
  ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
  write_file(locked + "/A.ZDK", "data");
  // Enterable but not readable; as root the run drops to nobody so the bits hold.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  // Write and search for the owner, search alone for everyone else. The run can therefore enter
  // the folder and reach A.ZDK by name, but opening the folder to list it fails, which is the
  // error wanted here.
  ASSERT_EQ(::chmod(locked.c_str(), 0311), 0);
  // A copy of the tool where nobody can reach it, wherever the build lives.
  const std::string program = folder / "wavwrap";
  std::filesystem::copy_file(WAVWRAP_BINARY, program);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  const ToolRun run =
      run_tool(locked, wavwrap_arguments("ZDK", "WAV"), {.drop_root = true, .program = program.c_str()});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.output, run_opening("ZDK", "WAV") + shift_jis("エラー：ディレクトリが開けません。\n"));
  ::chmod(locked.c_str(), 0755);
  EXPECT_FALSE(::access((locked + "/A.WAV").c_str(), F_OK) == 0);
}

// Every name ends with the empty string, so even the folder's own entries "." and ".." match. Both
// are directories and cannot be opened as sources, so the run ends at whichever is listed first.
TEST(EndToEnd, EmptySourceSuffixStopsAtTheFirstDirectoryEntry) {
  ScratchFolder folder;
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments("", "WAV"));
  EXPECT_EQ(run.status, 255);
  const std::string opening = run_opening("", "WAV");
  // The empty suffix takes nothing off the name and WAV is added to the end: "." gives ".WAV" and
  // ".." gives "..WAV".
  const bool self_first = run.output == opening + report(".", ".WAV") + cannot_open(".");
  const bool parent_first = run.output == opening + report("..", "..WAV") + cannot_open("..");
  EXPECT_TRUE(self_first || parent_first) << run.output;
  EXPECT_TRUE(folder.names().empty());
}

// The new name A.X.ZDK itself ends with the source suffix. Were it picked up by the same run,
// A.X.X.ZDK would appear and the listing and the output would both differ.
TEST(EndToEnd, DestinationsCreatedByTheRunAreNotConvertedAgain) {
  ScratchFolder folder;
  write_file(folder / "A.ZDK", "abc");
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments("ZDK", "X.ZDK"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, run_opening("ZDK", "X.ZDK") + report("A.ZDK", "A.X.ZDK"));
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"A.X.ZDK", "A.ZDK"}));
  EXPECT_EQ(read_file(folder / "A.X.ZDK"), expected_header(3) + "abc");
}

// A run that stops at its one matching entry, with what it must say and leave.
struct FailureCase {
  const char* what;
  std::function<void(const ScratchFolder&)> set_up;
  // Must begin with the source suffix and the target suffix, since the test builds the expected
  // opening from the first two elements.
  std::vector<std::string> arguments;
  std::string expected_after_opening;
  // The complete listing after the run, in byte order, files planted by set_up included.
  std::vector<std::string> expected_names;
  // Rows are filled by position, so one that sets posix_only but needs no options has to put {}
  // here.
  ToolRunOptions options = {};
  const char* posix_only = nullptr;  // why the row has no meaning on Windows
};

TEST(EndToEnd, FailuresNameTheirFileLeaveNoPartialOutputAndEndTheRun) {
  // With ".ZDK" the name has 254 bytes and fits the usual limit of 255; with ".WAVWAV" it would
  // have 257, so the source can exist while its destination cannot.
  const std::string long_stem(250, 'n');
  const FailureCase cases[] = {
      {"destination is a directory",
       [](const ScratchFolder& f) {
         write_file(f / "A.ZDK", "data");
         ::mkdir((f / "A.WAV").c_str(), 0755);
       },
       wavwrap_arguments("ZDK", "WAV"),
       report("A.ZDK", "A.WAV") + cannot_open("A.WAV"),
       {"A.WAV", "A.ZDK"}},
      {"source is a directory",
       [](const ScratchFolder& f) { ::mkdir((f / "D.ZDK").c_str(), 0755); },
       wavwrap_arguments("ZDK", "WAV"),
       report("D.ZDK", "D.WAV") + cannot_open("D.ZDK"),
       {"D.ZDK"}},
      {"source is a FIFO",
       [](const ScratchFolder& f) { ::mkfifo((f / "P.ZDK").c_str(), 0644); },
       wavwrap_arguments("ZDK", "WAV"),
       report("P.ZDK", "P.WAV") + cannot_open("P.ZDK"),
       {"P.ZDK"},
       {},
       "FIFOs"},
      {"source is a socket",
       [](const ScratchFolder& f) { bind_socket(f / "K.ZDK"); },
       wavwrap_arguments("ZDK", "WAV"),
       report("K.ZDK", "K.WAV") + cannot_open("K.ZDK"),
       {"K.ZDK"},
       {},
       "sockets"},
      {"source is a device",
       [](const ScratchFolder& f) { ::symlink("/dev/zero", (f / "N.ZDK").c_str()); },
       wavwrap_arguments("ZDK", "WAV"),
       report("N.ZDK", "N.WAV") + cannot_open("N.ZDK"),
       {"N.ZDK"},
       {},
       "symbolic links and /dev"},
      {"destination is the source under its own name",
       [](const ScratchFolder& f) { write_file(f / "A.ZDK", "data"); },
       wavwrap_arguments("ZDK", "ZDK"),
       report("A.ZDK", "A.ZDK") + is_source("A.ZDK"),
       {"A.ZDK"}},
      {"destination is a hard link to the source",
       [](const ScratchFolder& f) {
         // Two names for one file: writing the destination would destroy the data being read, so
         // the run has to compare the files themselves and not their names.
         write_file(f / "A.ZDK", "data");
         ::link((f / "A.ZDK").c_str(), (f / "A.WAV").c_str());
       },
       wavwrap_arguments("ZDK", "WAV"),
       report("A.ZDK", "A.WAV") + is_source("A.WAV"),
       {"A.WAV", "A.ZDK"}},
      {"destination is a symbolic link to the source",
       [](const ScratchFolder& f) {
         // Here the destination is a separate entry that leads back to the source, so the identity
         // shows only when the link is followed.
         write_file(f / "A.ZDK", "data");
         ::symlink("A.ZDK", (f / "A.WAV").c_str());
       },
       wavwrap_arguments("ZDK", "WAV"),
       report("A.ZDK", "A.WAV") + is_source("A.WAV"),
       {"A.WAV", "A.ZDK"},
       {},
       "symbolic links"},
      {"source cannot be read",
       [](const ScratchFolder& f) {
         ::symlink("/proc/self/mem", (f / "S.ZDK").c_str());
         // The source opens like a regular file, but a read at offset 0 fails because nothing is
         // mapped at that address. The failure thus comes after opening, when this earlier file
         // must still be intact.
         write_file(f / "S.WAV", "earlier");
       },
       wavwrap_arguments("ZDK", "WAV"),
       report("S.ZDK", "S.WAV") + cannot_read("S.ZDK"),
       {"S.WAV", "S.ZDK"},
       {},
       "/proc"},
      {"destination cannot be written",
       [](const ScratchFolder& f) {
         // Ten times the 10 KiB limit set below, so writing fails partway through the data, not at
         // the start.
         write_file(f / "A.ZDK", patterned_bytes(100 << 10));
         write_file(f / "A.WAV", "earlier");
         ::chmod((f / "A.WAV").c_str(), 0640);
       },
       wavwrap_arguments("ZDK", "WAV"),
       report("A.ZDK", "A.WAV") + cannot_write("A.WAV"),
       {"A.WAV", "A.ZDK"},
       {.file_size_limit = 10 << 10},
       "a file-size limit"},
      {"destination cannot be written through the buffer",
       [](const ScratchFolder& f) { write_file(f / "A.ZDK", patterned_bytes(100 << 10)); },
       wavwrap_arguments("ZDK", "WAV", "7"),
       report("A.ZDK", "A.WAV") + cannot_write("A.WAV"),
       {"A.ZDK"},
       {.file_size_limit = 10 << 10},
       "a file-size limit"},
      {"header cannot be written",
       [](const ScratchFolder& f) {
         // The limit of 10 bytes is less than the 44 of a plain header, so even this tiny source
         // fails, and does so in the header.
         write_file(f / "A.ZDK", "data");
         write_file(f / "A.WAV", "earlier");
       },
       wavwrap_arguments("ZDK", "WAV", "0"),
       report("A.ZDK", "A.WAV") + cannot_write("A.WAV"),
       {"A.WAV", "A.ZDK"},
       {.file_size_limit = 10},
       "a file-size limit"},
      {"destination name too long",
       [&](const ScratchFolder& f) { write_file(f / (long_stem + ".ZDK"), "data"); },
       wavwrap_arguments("ZDK", "WAVWAV"),
       report(long_stem + ".ZDK", long_stem + ".WAVWAV") + cannot_open(long_stem + ".WAVWAV"),
       {long_stem + ".ZDK"}},
      {"negative buffer size",
       [](const ScratchFolder& f) { write_file(f / "A.ZDK", "data"); },
       wavwrap_arguments("ZDK", "WAV", "-1"),
       shift_jis("エラー：バッファサイズが不正です。\n"),
       {"A.ZDK"}},
#ifndef WAVWRAP_SANITIZED  // the sanitizers reserve terabytes of address space at start
      {"buffer cannot be obtained",
       [](const ScratchFolder& f) { write_file(f / "A.ZDK", "data"); },
       wavwrap_arguments("ZDK", "WAV", "2147483647"),
       cannot_allocate(),
       {"A.ZDK"},
       {.address_space_limit = 512u << 20},
       "an address-space limit"},
#endif
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Moves on to the next row; GTEST_SKIP would return from the test and drop all the rows after
    // it.
    if (skipped_on_windows(c.what, c.posix_only)) continue;
    ScratchFolder folder;
    c.set_up(folder);
    // Taken after set_up, so that planted links, directories and earlier files are part of the
    // state to be preserved.
    const std::map<std::string, std::string> before = snapshot_of(folder.path());
    const ToolRun run = run_tool(folder.path(), c.arguments, c.options);
    EXPECT_EQ(run.status, 255);
    // Compared whole, which works because the folder holds one matching entry at most: no listing
    // order can change the text, and any message after the error would show.
    EXPECT_EQ(run.output, run_opening(c.arguments[0], c.arguments[1]) + c.expected_after_opening);
    // The listing shows dot files as well, so a hidden temporary left by the failed run would also
    // fail here.
    EXPECT_EQ(folder.names(), c.expected_names);
    // Whatever was there before, an earlier file of a destination's name included, is as it was.
    for (const auto& [name, entry] : before) EXPECT_EQ(snapshot_of(folder.path())[name], entry) << name;
  }
}

// A FIFO or a device named like a source is refused without being opened,
// which can do things (a tape rewinds, a FIFO's writer wakes), by the run as
// by its workers ahead: inotify sees every open but a look (O_PATH).
TEST(EndToEnd, SpecialFilesNamedLikeSourcesAreNeverOpened) {
  SKIP_ON_WINDOWS("FIFOs, devices and inotify");
  const std::string parent = memory_folder();
  if (parent.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm";
  const ScratchFolder folder(parent);
  // Plenty of ordinary sources, so that workers have reason to run ahead of the file being
  // reported and could reach the special ones early.
  for (int i = 0; i < 200; ++i) write_file(folder / ("take" + std::to_string(i) + ".ZDK"), std::string(3000, 'x'));
  const std::vector<std::string> special = {"fifo.ZDK", "device.ZDK"};
  ASSERT_EQ(::mkfifo((folder / special[0]).c_str(), 0644), 0);
  if (::mknod((folder / special[1]).c_str(), S_IFCHR | 0644, ::makedev(1, 3)) != 0) {  // the null device's numbers
    GTEST_SKIP() << "cannot make a device node here (needs root)";
  }
  // Non-blocking, because no event is the outcome hoped for: the read at the end then returns -1
  // at once instead of waiting forever. The watches are added after the files are made and before
  // the run, so that only later opens are recorded.
  const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  for (const std::string& name : special) ASSERT_GE(::inotify_add_watch(watcher, (folder / name).c_str(), IN_OPEN), 0);

  const ToolRun run = run_tool(folder.path(), wavwrap_arguments());
  EXPECT_EQ(run.status, 255);
  // Both special files match the suffix and either is refused, so the run ends at the one that the
  // listing gives first.
  EXPECT_TRUE(run.output.ends_with(cannot_open("fifo.ZDK")) || run.output.ends_with(cannot_open("device.ZDK")))
      << run.output;
  char events[4096];
  EXPECT_LE(::read(watcher, events, sizeof events), 0) << "a special file was opened";
  ::close(watcher);
}

// On Windows NUL, CON and their kin name devices whatever their extension: no
// file can take such a name. Elsewhere it is a name like any other.
TEST(EndToEnd, AReservedDeviceNameIsNoDestinationOnWindows) {
  ScratchFolder folder;
  // Made by the test through Unix calls, so the file exists under this name even when the tool
  // runs under wine.
  write_file(folder / "NUL.ZDK", "data");
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments());
  if (kToolRunsOnWindows) {
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, run_opening() + report("NUL.ZDK", "NUL.WAV") + cannot_open("NUL.WAV"));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"NUL.ZDK"});
  } else {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(folder / "NUL.WAV"), expected_header(4) + "data");
  }
}

// Every name is the file it names: on Windows a trailing dot or blank, a
// device's name or a path past 260 characters never makes another file's
// bytes the destination's, and a destination name Windows cannot hold is
// refused as unopenable, with nothing else touched. Elsewhere these are names
// like any other.
TEST(EndToEnd, NamesWin32WouldRewriteAreTheFilesTheyName) {
  // The full name has 244 characters, within the limit for a single name; 16 more for the folder's
  // path are enough to bring the whole path to 260.
  const std::string long_stem(240, 'n');
  const struct {
    const char* what;
    // The rows with a trailing dot or blank add a decoy under the name that remains when that
    // character is dropped, with other bytes of another length, so opening the wrong file changes
    // both the header and the data.
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::vector<std::string> arguments;
    std::string source;
    std::string destination;
    // True where Windows has no such destination name; the run must then fail and leave the folder
    // as it was. On other systems these rows convert like the rest.
    bool refused_on_windows;
  } cases[] = {
      {"a trailing dot",
       {{"b.zdk.", "src"}, {"b.zdk", "s2"}},
       wavwrap_arguments("zdk.", "WAV"),
       "b.zdk.",
       "b.WAV",
       false},
      {"a trailing blank",
       {{"x.zdk ", "src"}, {"x.zdk", "s2"}},
       wavwrap_arguments("zdk ", "WAV"),
       "x.zdk ",
       "x.WAV",
       false},
      {"a device's name", {{"CON.zdk", "con"}}, wavwrap_arguments("zdk", "WAV"), "CON.zdk", "CON.WAV", true},
      {"a device's name in lower case",
       {{"aux.zdk", "aux"}},
       wavwrap_arguments("zdk", "WAV"),
       "aux.zdk",
       "aux.WAV",
       true},
      {"a destination with a trailing dot",
       {{"b.zdk", "src"}},
       wavwrap_arguments("zdk", "WAV."),
       "b.zdk",
       "b.WAV.",
       true},
      {"a path past 260 characters",
       {{long_stem + ".zdk", "long"}},
       wavwrap_arguments("zdk", "WAV"),
       long_stem + ".zdk",
       long_stem + ".WAV",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    for (const auto& [name, bytes] : c.files) write_file(folder / name, bytes);
    const std::map<std::string, std::string> before = snapshot_of(folder.path());
    const ToolRun run = run_tool(folder.path(), c.arguments);
    const std::string report_line = report(c.source, c.destination);
    if (kToolRunsOnWindows && c.refused_on_windows) {
      EXPECT_EQ(run.status, 255);
      EXPECT_EQ(run.output, run_opening(c.arguments[0], c.arguments[1]) + report_line + cannot_open(c.destination));
      EXPECT_EQ(snapshot_of(folder.path()), before);
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.output;
    // Read under the exact source name: for "b.zdk." that is the three bytes "src", so a
    // destination made from the decoy "s2" would not match.
    const std::string source_bytes = read_file(folder / c.source);
    EXPECT_EQ(read_file(folder / c.destination),
              expected_header(static_cast<std::uint32_t>(source_bytes.size())) + source_bytes);
  }
}

// Outside every ANSI code page, so that Windows lists and opens them by their
// wide names only; two of them share their ANSI form, yet not their destination.
TEST(EndToEnd, NamesOutsideEveryCodePageConvertEach) {
  const std::vector<std::string> stems = {"b\xf0\x9f\x98\x80", "b\xf0\x9f\x98\x81", "\xf0\x9f\x8e\x99", "y\xc4\x81"};
  ScratchFolder folder;
  std::multiset<std::string> reports;
  for (const std::string& stem : stems) {
    write_file(folder / (stem + ".ZDK"), stem);
    reports.insert(as_piped(stem + ".ZDK") + " => " + as_piped(stem + ".WAV"));
  }
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.substr(0, run_opening().size()), run_opening());
  EXPECT_EQ(lines_after(run.output, run_opening().size()), reports);
  for (const std::string& stem : stems) {
    EXPECT_EQ(read_file(folder / (stem + ".WAV")), expected_header(static_cast<std::uint32_t>(stem.size())) + stem);
  }
  // Four sources and four destinations: had two names been folded into one, the count would fall
  // short of eight.
  EXPECT_EQ(folder.names().size(), 2 * stems.size());
}

// Suffixes outside ASCII: é, which code page 1252 holds, and ā, which no
// ANSI code page does. Each names exactly the files spelled with it, never one
// with a look-alike letter, on Windows too.
TEST(EndToEnd, SuffixesOutsideAsciiNameExactlyTheirOwnFiles) {
  const std::string e_acute = "\xc3\xa9";
  // Conversion to code page 1252 can replace this letter with a plain a. The rows therefore plant
  // files that end in the plain letter, which must stay unconverted.
  const std::string a_macron = "\xc4\x81";
  const struct {
    const char* what;
    std::string source_suffix;
    std::string target_suffix;
    std::vector<std::string> files;  // the first is converted, the rest left alone
    std::string destination;
  } cases[] = {
      {"\xc3\xa9 as the source suffix", e_acute, "WAV", {"take." + e_acute, "take.e"}, "take.WAV"},
      {"\xc4\x81 as the source suffix", a_macron, ".WAV", {"song" + a_macron, "plana"}, "song.WAV"},
      {"\xc4\x81 as the target suffix", ".raw", "." + a_macron, {"take.raw", "take.a"}, "take." + a_macron},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    // Each file holds its own name, so the bytes in the destination show which source was
    // converted.
    for (const std::string& file : c.files) write_file(folder / file, file);
    ToolRunOptions options;
    options.locale = "C.UTF-8";  // code page 1252 under wine
    const ToolRun run = run_tool(folder.path(), wavwrap_arguments(c.source_suffix, c.target_suffix), options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, run_opening(as_piped(c.source_suffix), as_piped(c.target_suffix)) +
                              report(as_piped(c.files[0]), as_piped(c.destination)));
    // The size is in bytes, not letters: "take.é" counts 7, since é takes two.
    EXPECT_EQ(read_file(folder / c.destination),
              expected_header(static_cast<std::uint32_t>(c.files[0].size())) + c.files[0]);
    for (const std::string& file : c.files) EXPECT_EQ(read_file(folder / file), file);
    // Exactly one new file, so the look-alike was not converted as well.
    EXPECT_EQ(folder.names().size(), c.files.size() + 1);
  }
}

TEST(EndToEnd, DataSizePastTwoGibDoesNotWrap) {
  ScratchFolder folder;
  // 52 bytes past 2^31, so a size held in a signed 32-bit integer would turn negative, while an
  // unsigned header field still holds it.
  constexpr off_t kSize = 2147483700;
  // The source is sparse, but the copy may be written out in full, at a little over 2 GiB.
  if (!has_free_space(folder.path(), 3ull << 30)) GTEST_SKIP() << "needs 3 GiB of free disk";
  make_sparse_file(folder / "A.ZDK", kSize);
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments("ZDK", "WAV", "1048576"), {.timeout_seconds = 300});
  EXPECT_EQ(run.status, 0);
  struct stat status {};
  ASSERT_EQ(::stat((folder / "A.WAV").c_str(), &status), 0);
  EXPECT_EQ(status.st_size, kSize + 44);
  // Only the header is read back; loading the whole file would take 2 GiB of memory.
  std::string header(44, '\0');
  const int fd = ::open((folder / "A.WAV").c_str(), O_RDONLY);
  ASSERT_EQ(::read(fd, header.data(), header.size()), 44);
  ::close(fd);
  EXPECT_EQ(header, expected_header(2147483700u));
}

// Reads count bytes at offset without loading the rest of the file. The result is shorter at the
// end of the file and empty when the open or the read fails.
std::string bytes_at(const std::string& path, off_t offset, std::size_t count) {
  std::string bytes(count, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY);
  const ssize_t got = ::pread(fd, bytes.data(), count, offset);
  ::close(fd);
  // Cuts the buffer to what was really read. It starts out as zeros, so without this a failed read
  // would look like a run of zeros and satisfy the check for an empty stretch.
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

TEST(EndToEnd, SourcePastThePlainHeadersLimitBecomesRf64) {
  ScratchFolder folder;
  // The RIFF size field counts the data plus 36 header bytes: 4294967260 + 36 = 4294967296, which
  // is 2^32 and one more than 32 bits can hold.
  constexpr off_t kSize = 4294967260;  // one byte more than a plain header describes
  if (!has_free_space(folder.path(), 5ull << 30)) GTEST_SKIP() << "needs 5 GiB of free disk";
  make_sparse_file(folder / "A.ZDK", kSize);
  // Marks among the zeros, so a shifted or short copy shows.
  const std::vector<std::pair<off_t, std::string>> marks = {
      {0, "first"}, {(1LL << 31) - 2, "edge"}, {kSize - 4, "last"}};
  // "edge" starts two bytes before 2 GiB and so straddles that boundary; "last" fills the final
  // four bytes. None of the marks extends the file, so its size stays kSize.
  for (const auto& [offset, mark] : marks) {
    const int fd = ::open((folder / "A.ZDK").c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, mark.data(), mark.size(), offset), static_cast<ssize_t>(mark.size()));
    ::close(fd);
  }
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments("ZDK", "WAV", "1048576"), {.timeout_seconds = 300});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, run_opening() + report("A.ZDK", "A.WAV"));
  struct stat status {};
  ASSERT_EQ(::stat((folder / "A.WAV").c_str(), &status), 0);
  // The RF64 header takes 80 bytes, 36 more than the plain one, which is why the offsets below are
  // shifted by 80.
  EXPECT_EQ(status.st_size, kSize + 80);
  EXPECT_EQ(bytes_at(folder / "A.WAV", 0, 80), expected_rf64_header(4294967260u));
  for (const auto& [offset, mark] : marks) EXPECT_EQ(bytes_at(folder / "A.WAV", 80 + offset, mark.size()), mark);
  // An unmarked stretch at 3 GiB, which must still read as zeros: a mark copied to the wrong
  // place, or a file that ends early, would show.
  EXPECT_EQ(bytes_at(folder / "A.WAV", 80 + (3LL << 30), 4), std::string(4, '\0'));
}

}  // namespace

namespace {

// The README's form for a tree of folders on one machine: one run a folder,
// several at once under xargs -P.
TEST(EndToEnd, ATreeOfFoldersConvertsWithOneRunAFolderUnderXargs) {
  SKIP_ON_WINDOWS("a Unix shell pipeline");
  const ScratchFolder top;
  std::map<std::string, std::string> sources;  // by path below top
  for (const char* folder : {"recordings", "recordings/day1", "recordings/day2", "recordings/day2/late"}) {
    std::filesystem::create_directories(top / folder);
    for (int i = 0; i < 5; ++i) {
      const std::string name = std::string(folder) + "/take" + std::to_string(i) + ".ZDK";
      // The length of the name keeps take 0 from being empty: "recordings/take0.ZDK" gets 20
      // bytes.
      sources[name] = patterned_bytes(1000 * static_cast<std::size_t>(i) + name.size());
      write_file(top / name, sources[name]);
    }
  }
  // The null-separated list keeps a folder's name whole whatever it contains, and passing it as $1
  // keeps the inner shell from parsing it as code. The outer quotes require that neither the
  // scratch path nor the tool's path contains a single quote.
  const std::string command = "cd '" + top.path() + "' && WAVWRAP='" + WAVWRAP_BINARY +
                              "' && export WAVWRAP && find recordings -type d -print0 | xargs -0 -P 4 -I{} sh -c "
                              "'cd \"$1\" && \"$WAVWRAP\" ZDK WAV 22050 16 2 4096 >wavwrap.log' sh {}";
  // xargs returns a nonzero status when any of its commands fails, so zero here covers all the
  // runs and not just the last.
  ASSERT_EQ(std::system(command.c_str()), 0);  // NOLINT(cert-env33-c): the README's own pipeline
  for (const auto& [name, bytes] : sources) {
    // Three letters are cut and the dot stays: "recordings/take0.ZDK" leads to
    // "recordings/take0.WAV".
    EXPECT_EQ(read_file(top / (name.substr(0, name.size() - 3) + "WAV")),
              expected_header(static_cast<std::uint32_t>(bytes.size())) + bytes)
        << name;
  }
  // The deepest folder's log shows that the nested folder had a run of its own, with its output
  // kept apart from the runs beside it.
  EXPECT_TRUE(read_file(top / "recordings/day2/late/wavwrap.log").starts_with(run_opening()));
}

}  // namespace
