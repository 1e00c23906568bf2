/*
 * Puts together the text a run is expected to print, byte for byte. Japanese passes through
 * shift_jis, while file names and suffixes are joined on as they are. The errors about a file
 * share error_about and differ only in the tail they hand it.
 */
#include "tests/expected_output.h"

#include "tests/shift_jis.h"

namespace {

// Names are bytes: only the Japanese around them goes through the converter.
std::string error_about(const std::string& name, const std::string& japanese_tail) {
  return shift_jis("エラー：") + name + shift_jis(japanese_tail);
}

}  // namespace

std::vector<std::string> wavwrap_arguments(const std::string& source_suffix, const std::string& target_suffix,
                                           const std::string& buffer_size) {
  return {source_suffix, target_suffix, "22050", "16", "2", buffer_size};
}

std::string settings_report(const std::string& rate, const std::string& bits, const std::string& channels) {
  // The space before each of the first two newlines and the blank line at the end belong to the
  // expected text.
  return shift_jis("サンプリング周波数：" + rate + " Hz \n量子化ビット数：" + bits + " bit \nチャンネル数：" +
                   channels + " ch\n\n");
}

std::string run_opening(const std::string& source_suffix, const std::string& target_suffix) {
  // These settings repeat the ones in wavwrap_arguments, so the two must change together. The
  // defaults give [ZDK]->[WAV] as the first line.
  return "[" + source_suffix + "]->[" + target_suffix + "]\n" + settings_report("22050", "16", "2");
}

std::string report(const std::string& source, const std::string& destination) {
  return source + " => " + destination + "\n";
}

std::string cannot_open(const std::string& name) { return error_about(name, "が開けません。\n"); }
std::string is_source(const std::string& name) { return error_about(name, "は変換元のファイルです。\n"); }
std::string is_another_destination(const std::string& name) {
  return error_about(name, "は別のファイルの変換先です。\n");
}
std::string cannot_read(const std::string& name) { return error_about(name, "が読み込めません。\n"); }
std::string cannot_write(const std::string& name) { return error_about(name, "に書き込めません。\n"); }
std::string too_large(const std::string& name) { return error_about(name, "は大きすぎます。\n"); }
// Names no file, so the whole line can go through the converter at once.
std::string cannot_allocate() { return shift_jis("エラー：メモリが確保できません。\n"); }
