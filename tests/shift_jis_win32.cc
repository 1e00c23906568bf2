/*
 * Converts by way of UTF-16, the form that both Windows conversion calls share.
 */
#include <windows.h>

#include <string>

#include "tests/shift_jis.h"

std::string shift_jis(const std::string& utf8) {
  // With no buffer the call only returns the size needed; the explicit length keeps a terminating
  // null out of the count.
  const int wide_size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wide_size);
  const int size = ::WideCharToMultiByte(932, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(932, 0, wide.data(), wide_size, bytes.data(), size, nullptr, nullptr);
  return bytes;
}
