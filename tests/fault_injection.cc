// Preloaded into a tool run, fails one call once, as a flaky disk or a file
// system that reports a late write error would:
//   WAVWRAP_FAIL_READ_OF=NAME        the first read of the file named NAME
//   WAVWRAP_FAIL_WRITE_OF_SIZE=N     the first write of N bytes at once
//   WAVWRAP_FAIL_CLOSE_OF_SIZE=N     the first close of a file written, N bytes long
//   WAVWRAP_FAIL_FLUSH_OF_SIZE=N     the first fdatasync or fsync of a file N bytes long
//   WAVWRAP_GROW_ONCE=NAME           the first descriptor read of the file named NAME
//                                    reads on past its end, as if the file grew,
//                                    until it has given 4 GiB more (written past
//                                    1 MiB, those bytes go nowhere); later ones read
//                                    the file as it is
// each with EIO, which no other conversion could have caused; or holds the
// run at a moment a test must reach:
//   WAVWRAP_SLOW_CREATE=MARK         the first hidden file made takes 3 s more,
//                                    with the folder MARK made once it exists
//   WAVWRAP_PAUSE_AT_RENAME=FLAG     the first rename of a hidden file to a name shown waits, with
//                                    FLAG.reached made, until FLAG is gone
//   WAVWRAP_THREAD_FAILS_AT=N        the Nth thread made fails, 50 ms late, as where no
//                                    more can be had, the threads before it running meanwhile
//   WAVWRAP_FIFO_AT_OPEN=NAME        the first open of NAME for reading finds a FIFO
//                                    there, the file moved aside to NAME.aside, as
//                                    if swapped since the listing
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace {

std::atomic<bool> failed_once{false};

bool fail_now() {
  if (failed_once.exchange(true)) return false;
  errno = EIO;
  return true;
}

template <typename Function>
Function next_definition(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool names_file(int fd, const char* wanted) {
  char link[32];
  (void)std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t size = ::readlink(link, path, sizeof path);
  if (size <= 0) return false;
  const std::string_view name(path, static_cast<std::size_t>(size));
  const std::size_t slash = name.rfind('/');
  return name.substr(slash == std::string_view::npos ? 0 : slash + 1) == wanted;
}

bool is_hidden_file(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return std::string_view(slash == nullptr ? path : slash + 1).starts_with(".wavwrap-");
}

// Once per process, whichever thread comes first.
bool first_time(std::atomic<bool>& done) { return !done.exchange(true); }

bool written_file_of_size(int fd, const char* wanted) {
  struct stat status {};
  const int mode = ::fcntl(fd, F_GETFL);
  return mode >= 0 && (mode & O_ACCMODE) != O_RDONLY && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
         status.st_size == std::strtoll(wanted, nullptr, 10);
}

}  // namespace

namespace {

// The descriptor that grows, once chosen; then none, once it is closed.
constexpr int kNoneYet = -1;
constexpr int kGrownAndClosed = -2;
std::atomic<int> growing{kNoneYet};
std::atomic<std::uint64_t> grown_by{0};
constexpr std::uint64_t kGrowth = (std::uint64_t{1} << 32) + 1000;

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the library's names are reserved
extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto next = next_definition<ssize_t (*)(int, void*, size_t)>("read");
  static const char* const wanted = setting("WAVWRAP_FAIL_READ_OF");
  static const char* const grows = setting("WAVWRAP_GROW_ONCE");
  if (wanted != nullptr && names_file(fd, wanted) && fail_now()) return -1;
  const ssize_t count = next(fd, buffer, size);
  if (grows == nullptr || count != 0) return count;
  int none = kNoneYet;
  if (growing.load() != fd && !(names_file(fd, grows) && growing.compare_exchange_strong(none, fd))) return count;
  // What the buffer holds already stands in for the bytes that came since.
  const std::uint64_t given = std::min<std::uint64_t>(size, kGrowth - std::min(kGrowth, grown_by.load()));
  grown_by += given;
  return static_cast<ssize_t>(given);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the library's names are reserved
extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static const auto next = next_definition<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  static const char* const wanted = setting("WAVWRAP_FAIL_WRITE_OF_SIZE");
  static const bool grows = setting("WAVWRAP_GROW_ONCE") != nullptr;
  if (wanted != nullptr && size == std::strtoull(wanted, nullptr, 10) && fail_now()) return -1;
  if (grows && offset >= (1 << 20)) return static_cast<ssize_t>(size);  // no file here is that long
  return next(fd, data, size, offset);
}

// The same call by its other name, which some builds link to.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the library's names are reserved
extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  return pwrite(fd, data, size, static_cast<off_t>(offset));
}

extern "C" int close(int fd) {
  static const auto next = next_definition<int (*)(int)>("close");
  int closing = fd;
  (void)growing.compare_exchange_strong(closing, kGrownAndClosed);
  static const char* const wanted = setting("WAVWRAP_FAIL_CLOSE_OF_SIZE");
  // Closed all the same, as Linux closes a descriptor whose close reports an error.
  if (wanted != nullptr && written_file_of_size(fd, wanted) && !failed_once.load()) {
    (void)next(fd);
    return fail_now() ? -1 : 0;
  }
  return next(fd);
}

namespace {

bool fails_flush(int fd) {
  static const char* const wanted = setting("WAVWRAP_FAIL_FLUSH_OF_SIZE");
  return wanted != nullptr && written_file_of_size(fd, wanted) && fail_now();
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the library's names are reserved
extern "C" int fdatasync(int fd) {
  static const auto next = next_definition<int (*)(int)>("fdatasync");
  return fails_flush(fd) ? -1 : next(fd);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the library's names are reserved
extern "C" int fsync(int fd) {
  static const auto next = next_definition<int (*)(int)>("fsync");
  return fails_flush(fd) ? -1 : next(fd);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the library's names are reserved
extern "C" int open(const char* path, int flags, ...) {
  static const auto next = next_definition<int (*)(const char*, int, ...)>("open");
  static const char* const mark = setting("WAVWRAP_SLOW_CREATE");
  static std::atomic<bool> slowed{false};
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {  // O_TMPFILE holds O_DIRECTORY's bit
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  static const char* const swapped = setting("WAVWRAP_FIFO_AT_OPEN");
  static std::atomic<bool> swapped_once{false};
  if (swapped != nullptr && (flags & O_ACCMODE) == O_RDONLY && (flags & O_PATH) == 0 &&
      std::string_view(path) == swapped && first_time(swapped_once)) {
    (void)::rename(path, (std::string(path) + ".aside").c_str());
    (void)::mkfifo(path, 0644);
  }
  const int fd = next(path, flags, mode);
  if (fd >= 0 && mark != nullptr && (flags & O_CREAT) != 0 && is_hidden_file(path) && first_time(slowed)) {
    (void)::mkdir(mark, 0755);
    std::this_thread::sleep_for(std::chrono::seconds(3));
  }
  return fd;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the library's names are reserved
extern "C" int rename(const char* from, const char* to) {
  static const auto next = next_definition<int (*)(const char*, const char*)>("rename");
  static const char* const flag = setting("WAVWRAP_PAUSE_AT_RENAME");
  static std::atomic<bool> paused{false};
  if (flag != nullptr && is_hidden_file(from) && !is_hidden_file(to) && first_time(paused)) {
    (void)::mkdir((std::string(flag) + ".reached").c_str(), 0755);
    struct stat status {};
    for (int wait = 0; wait < 3000 && ::stat(flag, &status) == 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return next(from, to);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the library's names are reserved
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
  static const auto next =
      next_definition<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  static const char* const failing = setting("WAVWRAP_THREAD_FAILS_AT");
  static std::atomic<long> made{0};
  if (failing != nullptr && ++made == std::strtol(failing, nullptr, 10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return EAGAIN;
  }
  return next(thread, attributes, start, argument);
}
