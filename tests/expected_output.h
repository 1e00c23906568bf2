#ifndef WAVWRAP_TESTS_EXPECTED_OUTPUT_H_
#define WAVWRAP_TESTS_EXPECTED_OUTPUT_H_

#include <string>
#include <vector>

// What runs print, spelt out in Japanese here rather than taken from the
// tool's message table, so a wrong text in the tool cannot pass.

/// What the help prints after the usage example, in UTF-8.
inline constexpr char kArgumentHelpJapanese[] =
    "  ZDK    変換元のファイル名の末尾（英字の大文字と小文字は区別しない）\n"
    "  WAV    変換先のファイル名の末尾\n"
    "  22050  サンプリング周波数（Hz）\n"
    "  16     量子化ビット数（bit）\n"
    "  2      チャンネル数（ch）\n"
    "  4096   バッファサイズ（バイト。0 ならヘッダーのみ）\n"
    "\n"
    "詳しくは man wavwrap（Windows では wavwrap.txt）を参照してください。\n";

/// The six arguments for 22050 Hz, 16 bits, 2 channels.
std::vector<std::string> wavwrap_arguments(const std::string& source_suffix = "ZDK",
                                           const std::string& target_suffix = "WAV",
                                           const std::string& buffer_size = "4096");

std::string settings_report(const std::string& rate, const std::string& bits, const std::string& channels);

/// What every run with wavwrap_arguments prints first.
std::string run_opening(const std::string& source_suffix = "ZDK", const std::string& target_suffix = "WAV");

/// The line printed before each conversion.
std::string report(const std::string& source, const std::string& destination);

std::string cannot_open(const std::string& name);
std::string is_source(const std::string& name);
std::string is_another_destination(const std::string& name);
std::string cannot_read(const std::string& name);
std::string cannot_write(const std::string& name);
std::string too_large(const std::string& name);
std::string cannot_allocate();

#endif  // WAVWRAP_TESTS_EXPECTED_OUTPUT_H_
