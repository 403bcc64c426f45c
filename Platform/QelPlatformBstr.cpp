#include "Platform/QelPlatformBstr.h"

#include <cstdlib>
#include <cstring>

namespace {

// The byte count sits in the last four bytes of an eight-byte header, so the
// characters keep the block's alignment.
constexpr std::size_t kHeader = 8;
constexpr UINT kMaxLength = (UINT32_MAX - kHeader - sizeof(OLECHAR)) / sizeof(OLECHAR);

unsigned char* BlockOf(BSTR text) { return reinterpret_cast<unsigned char*>(text) - kHeader; }

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length <= kMaxLength ? SysAllocStringLen(text, static_cast<UINT>(length)) : nullptr;
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (length > kMaxLength) return nullptr;
  const uint32_t bytes = length * static_cast<uint32_t>(sizeof(OLECHAR));
  auto* block = static_cast<unsigned char*>(std::malloc(kHeader + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, kHeader - sizeof bytes);
  std::memcpy(block + kHeader - sizeof bytes, &bytes, sizeof bytes);
  auto* characters = reinterpret_cast<OLECHAR*>(block + kHeader);
  if (text != nullptr) {
    std::memcpy(characters, text, bytes);
  } else {
    std::memset(characters, 0, bytes);
  }
  characters[length] = 0;
  return characters;
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(BlockOf(text));
}

UINT SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  uint32_t bytes = 0;
  std::memcpy(&bytes, BlockOf(text) + kHeader - sizeof bytes, sizeof bytes);
  return bytes / static_cast<uint32_t>(sizeof(OLECHAR));
}
