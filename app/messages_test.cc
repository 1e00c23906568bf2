/*
 * Checks the message constants byte for byte: the first test against their Japanese text put
 * through shift_jis, the second against sizes and bytes written out by hand, which do not rest on
 * that conversion.
 */
#include "app/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/expected_output.h"
#include "tests/shift_jis.h"

namespace {

struct MessageCase {
  const char* constant;
  // Carried along because constant is only a pointer here, and sizeof on it would no longer give
  // the array's size.
  std::size_t size_with_terminator;
  const char* japanese;
};

TEST(Messages, AreTheShiftJisBytesOfTheirJapanese) {
  const MessageCase cases[] = {
      {kUsage, sizeof kUsage, "使い方の例） > ZDK WAV 22050 16 2 4096\n\n"},
      {kArgumentHelp, sizeof kArgumentHelp, kArgumentHelpJapanese},
      {kVersionLine, sizeof kVersionLine, "wavwrap %s\n"},
      {kSuffixEcho, sizeof kSuffixEcho, "[%s]->[%s]\n"},
      {kSettingsReport, sizeof kSettingsReport,
       "サンプリング周波数：%d Hz \n量子化ビット数：%d bit \nチャンネル数：%d ch\n\n"},
      {kConversionReport, sizeof kConversionReport, "%s => %s\n"},
      {kCannotListDirectory, sizeof kCannotListDirectory, "エラー：ディレクトリが開けません。\n"},
      {kCannotOpen, sizeof kCannotOpen, "エラー：%sが開けません。\n"},
      {kDestinationIsSource, sizeof kDestinationIsSource, "エラー：%sは変換元のファイルです。\n"},
      {kDestinationOfAnother, sizeof kDestinationOfAnother, "エラー：%sは別のファイルの変換先です。\n"},
      {kCannotRead, sizeof kCannotRead, "エラー：%sが読み込めません。\n"},
      {kCannotWrite, sizeof kCannotWrite, "エラー：%sに書き込めません。\n"},
      {kTooLarge, sizeof kTooLarge, "エラー：%sは大きすぎます。\n"},
      {kInvalidBufferSize, sizeof kInvalidBufferSize, "エラー：バッファサイズが不正です。\n"},
      {kCannotAllocate, sizeof kCannotAllocate, "エラー：メモリが確保できません。\n"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.japanese);
    // Built from the size, not up to the first zero byte, so a stray zero inside a message shows
    // as a difference.
    EXPECT_EQ(std::string(c.constant, c.size_with_terminator - 1), shift_jis(c.japanese));
  }
}

TEST(Messages, HaveTheirKnownByteCounts) {
  // Six Japanese characters of two bytes each make 12, and the 28 ASCII bytes after them, both
  // newlines included, make 40.
  EXPECT_EQ(sizeof kUsage - 1, 40u);
  EXPECT_EQ(sizeof kSuffixEcho - 1, 11u);
  EXPECT_EQ(sizeof kCannotListDirectory - 1, 35u);
  EXPECT_EQ(sizeof kConversionReport - 1, 9u);
  EXPECT_EQ(sizeof kSettingsReport - 1, 72u);
  // The "%s" counts as its own two bytes: 8 before it, 14 after it and the newline give 25.
  EXPECT_EQ(sizeof kCannotOpen - 1, 25u);
  EXPECT_EQ(std::string(kUsage, 12), "\x8e\x67\x82\xa2\x95\xfb\x82\xcc\x97\xe1\x81\x6a");
}

}  // namespace
