/*
 * Converts between code page 437 bytes and UTF-16, each way in two passes: a call without a buffer
 * asks for the length, then a second fills a string of that size.
 */
#include "host/windows/oem_name.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace hopgate {
namespace {

constexpr UINT kBoardCodePage = 437;

int checked_size(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long");
  return static_cast<int>(size);
}

}  // namespace

std::wstring wide_from_oem(std::string_view oem) {
  // The API counts a length of zero as an error, so empty text returns before the call.
  if (oem.empty()) return {};
  const int size = checked_size(oem.size());
  const int count = ::MultiByteToWideChar(kBoardCodePage, 0, oem.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  ::MultiByteToWideChar(kBoardCodePage, 0, oem.data(), size, wide.data(), count);
  return wide;
}

std::string oem_from_wide(std::wstring_view wide) {
  if (wide.empty()) return {};
  // Lengths go in as int; a longer text raises std::length_error instead of wrapping to a negative
  // one.
  const int size = checked_size(wide.size());
  const int count =
      ::WideCharToMultiByte(kBoardCodePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string oem(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(kBoardCodePage, 0, wide.data(), size, oem.data(), count, nullptr, nullptr);
  return oem;
}

}  // namespace hopgate
