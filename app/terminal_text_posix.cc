#include "app/console.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "files/file_handle.h"

namespace {

// What iconv_open returns on failure.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr): iconv's own value

bool is_one_of(const std::string& codeset, std::initializer_list<const char*> aliases) {
  return std::any_of(aliases.begin(), aliases.end(),
                     [&codeset](const char* alias) { return ::strcasecmp(codeset.c_str(), alias) == 0; });
}

// The character set a locale named but not installed gives (en_US.UTF-8):
// the first of LC_ALL, LC_CTYPE and LANG set decides; none is UTF-8.
std::string codeset_from_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* name = std::getenv(variable);
    if (name == nullptr || *name == '\0') continue;
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) break;
    const std::string codeset(dot + 1, std::strcspn(dot + 1, "@"));
    return codeset.empty() ? "UTF-8" : codeset;
  }
  return "UTF-8";
}

// What standard output and standard error are, decided once, on the run's
// thread before any other: files and pipes always get the Shift_JIS bytes,
// whatever the locale.
struct Output {
  bool terminal = false;  // standard output
  // Standard error's terminal, opened again for the progress line alone:
  // non-blocking, so that a terminal held (Ctrl-S) holds up neither the run
  // nor a stop, which the shared descriptor's own flag would change for the shell too.
  FileHandle progress_terminal;
  std::string codeset;  // the terminal's, where the texts are converted to it
  bool utf8 = false;
  bool iso_8859 = false;  // whose bytes 0x80-0x9F are C1 controls
};

const Output& output() {
  static const Output decided = [] {
    Output output;
    output.terminal = ::isatty(STDOUT_FILENO) == 1;
    const char* error_terminal = ::isatty(STDERR_FILENO) == 1 ? ::ttyname(STDERR_FILENO) : nullptr;
    if (error_terminal != nullptr) {
      output.progress_terminal = FileHandle{::open(error_terminal, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    }
    if (!output.terminal && !output.progress_terminal.is_open()) return output;
    // Only the character set and the system's wording of errors are taken
    // from the locale: numbers stay plain.
    const bool installed = std::setlocale(LC_CTYPE, "") != nullptr;
    (void)std::setlocale(LC_MESSAGES, "");
    std::string named = installed ? std::string(::nl_langinfo(CODESET)) : codeset_from_locale_name();
    // The C locale claims plain ASCII, yet terminals today nearly all show UTF-8.
    if (is_one_of(named, {"ANSI_X3.4-1968", "ASCII", "US-ASCII"})) named = "UTF-8";
    output.utf8 = is_one_of(named, {"UTF-8", "UTF8"});
    output.iso_8859 =
        ::strncasecmp(named.c_str(), "ISO-8859", 8) == 0 || ::strncasecmp(named.c_str(), "ISO8859", 7) == 0;
    if (!is_one_of(named, {"", "SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI"})) {
      output.codeset = named;
    }
    return output;
  }();
  return decided;
}

struct ConverterCloser {
  void operator()(void* converter) const { ::iconv_close(static_cast<iconv_t>(converter)); }
};

bool is_ascii(const char* text) {
  for (; *text != '\0'; ++text) {
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  }
  return true;
}

// The text to print: the Shift_JIS itself, or converted for the terminal and
// kept in storage. Placeholders pass through unchanged.
const char* format_for_output(const char* shift_jis_format, std::string& storage) {
  if (!output().terminal || is_ascii(shift_jis_format) || output().codeset.empty()) return shift_jis_format;
  // One converter per message: iconv's converters keep state between calls.
  const iconv_t converter = ::iconv_open(output().codeset.c_str(), "CP932");
  if (converter == kNoConverter) return shift_jis_format;
  const std::unique_ptr<void, ConverterCloser> owned(converter);

  std::string input = shift_jis_format;
  storage.assign(input.size() * 4 + 1, '\0');  // ample for any Japanese text in UTF-8 or UTF-16
  char* in = input.data();
  std::size_t in_left = input.size();
  char* out = storage.data();
  std::size_t out_left = storage.size() - 1;
  if (::iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
      ::iconv(converter, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1)) {
    return shift_jis_format;  // a character the terminal's set lacks: show the original bytes
  }
  storage.resize(storage.size() - 1 - out_left);
  return storage.c_str();
}

// A name as a terminal is shown it: its control characters as '?', so that
// none moves the cursor, clears the screen or sets the title. C1 is U+0080 to
// U+009F in UTF-8 and the bytes 0x80 to 0x9F in ISO-8859; multibyte sets
// (EUC-JP, GBK) use those bytes inside characters.
void append_shown(std::string& line, std::string_view name, const Output& terminal) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const bool c1 = terminal.utf8 && byte == 0xC2 && i + 1 < name.size() &&
                    (static_cast<unsigned char>(name[i + 1]) & 0xE0) == 0x80;
    if (byte < 0x20 || byte == 0x7F || c1 || (terminal.iso_8859 && (byte & 0xE0) == 0x80)) {
      line += '?';
      i += c1 ? 1 : 0;
    } else {
      line += name[i];
    }
  }
}

}  // namespace

void print_message(const char* shift_jis_format, va_list arguments) {
  std::string converted;
  const char* format = format_for_output(shift_jis_format, converted);
  if (!output().terminal) {
    std::vprintf(format, arguments);
    return;
  }
  // Every %s is a name and every %d a number: all that the messages hold.
  std::string line;
  for (const char* at = format; *at != '\0'; ++at) {
    if (at[0] == '%' && at[1] == 's') {
      append_shown(line, va_arg(arguments, const char*), output());
      ++at;
    } else if (at[0] == '%' && at[1] == 'd') {
      line += std::to_string(va_arg(arguments, int));
      ++at;
    } else {
      line += *at;
    }
  }
  (void)std::fputs(line.c_str(), stdout);
}

void print_reason(int error) {
  if (error != 0 && output().terminal) (void)std::printf("%s\n", std::strerror(error));
}

namespace {

// Columns of the progress line on the screen, at most: blanking as many
// never reaches past the line.
std::size_t progress_shown = 0;

// True once every byte is written. Through the descriptor of the line's own,
// a terminal that is held (Ctrl-S) takes nothing: the line is only ever a help.
bool write_to_terminal(int terminal, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(terminal, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

int line_terminal() { return static_cast<int>(output().progress_terminal.get()); }

// A background job writes nothing there: the shell has the terminal, and a
// write there would stop the job (stty tostop). A terminal that is not the
// run's own (-1) stops nobody.
bool in_foreground() {
  const pid_t foreground = ::tcgetpgrp(line_terminal());
  return foreground == -1 || foreground == ::getpgrp();
}

// The most columns text takes: in UTF-8 a character of two bytes takes one,
// of three or four two at most; every other byte, and each of a sequence that
// is no character, one, as a terminal shows it a replacement.
std::size_t columns_at_most(std::string_view text, bool utf8) {
  if (!utf8) return text.size();
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0                 ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 1;
    bool whole = length > 1 && i + length <= text.size() && lead < 0xF5;
    for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      ++columns;
      ++i;
      continue;
    }
    columns += length == 2 ? 1 : 2;
    i += length;
  }
  return columns;
}

// Fewer columns than the terminal has: a line that fills the last one wraps
// on some terminals.
std::size_t progress_room() {
  const int columns = progress_columns();
  return columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0;
}

// Allocates nothing: a stop calls it too. Only what is written all through
// counts as blanked.
void blank_progress_through(int terminal) {
  if (progress_shown == 0 || !in_foreground()) return;
  static constexpr char kBlanks[] = "                                                                ";
  bool blanked = write_to_terminal(terminal, "\r");
  for (std::size_t left = std::min(progress_shown, progress_room()); blanked && left > 0;) {
    const std::size_t count = std::min(left, sizeof kBlanks - 1);
    blanked = write_to_terminal(terminal, {kBlanks, count});
    left -= count;
  }
  if (blanked && write_to_terminal(terminal, "\r")) progress_shown = 0;
}

}  // namespace

int progress_columns() {
  if (!output().progress_terminal.is_open()) return 0;
  winsize size{};
  return ::ioctl(line_terminal(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

void draw_progress(std::string_view numbers, const char* name) {
  if (!in_foreground()) return;
  const std::size_t room = progress_room();
  std::string line = "\r";
  line += numbers.substr(0, room);
  std::size_t columns = line.size() - 1;
  if (name != nullptr) {
    std::string shown = "  ";
    append_shown(shown, name, output());
    const std::size_t name_columns = columns_at_most(shown, output().utf8);
    if (columns + name_columns <= room) {
      line += shown;
      columns += name_columns;
    }
  }
  // Blanks over what is left of the line before, as far as the terminal is wide now.
  const std::size_t over = std::min(progress_shown, room);
  if (columns < over) line.append(over - columns, ' ');
  progress_shown = std::max(columns, progress_shown);  // a line cut short may leave the old one's end
  if (write_to_terminal(line_terminal(), line)) progress_shown = columns;
}

void blank_progress() { blank_progress_through(line_terminal()); }

// A message waits for a held terminal anyway: its line is blanked first,
// through the descriptor the messages share, so they never run on from it.
// A file never shows on the terminal; a pipe may (tee), as may a device.
void blank_progress_before_message() {
  static const bool messages_may_show = [] {
    struct stat status {};
    return ::fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode);
  }();
  if (messages_may_show) blank_progress_through(STDERR_FILENO);
}
