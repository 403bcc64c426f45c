#include "Os/QelAlignedAllocator.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr QelUint kDefaultAlignment = 16;
constexpr QelSizeT kDistanceBytes = sizeof(std::uint32_t);

QelUint EffectiveAlignment(QelUint alignment) {
  alignment &= 0xFF;
  return alignment == 0 ? kDefaultAlignment : alignment;
}

QelAlignedAllocator* Self(QelAllocator* allocator) { return reinterpret_cast<QelAlignedAllocator*>(allocator); }

bool PaddedSize(QelSizeT size, QelUint alignment, QelSizeT* padded) {
  return !__builtin_add_overflow(size, kDistanceBytes + alignment, padded);
}

void* Allocate(QelAllocator* allocator, QelSizeT size) {
  QelAlignedAllocator* self = Self(allocator);
  QelSizeT padded;
  if (!PaddedSize(size, self->alignment, &padded)) return nullptr;
  return QelAlignedAllocatorAlign(QelAllocatorAllocate(self->baseAllocator, padded), self->alignment);
}

void Deallocate(QelAllocator* allocator, void* block, QelSizeT size) {
  if (block == nullptr) return;
  QelAlignedAllocator* self = Self(allocator);
  std::uint32_t distance;
  std::memcpy(&distance, static_cast<char*>(block) - kDistanceBytes, sizeof distance);
  // The same sum did not wrap when the block was handed out.
  const QelSizeT padded = size + kDistanceBytes + self->alignment;
  QelAllocatorDeallocate(self->baseAllocator, static_cast<char*>(block) - distance, padded);
}

}  // namespace

QelAlignedAllocator* QelAlignedAllocatorConstruct(QelAlignedAllocator* aligned, QelUint alignment,
                                                  QelAllocator* baseAllocator) {
  QelAllocatorConstruct(&aligned->allocator, &Allocate, &Deallocate, static_cast<QelSizeT>(-1), nullptr);
  aligned->baseAllocator = baseAllocator;
  aligned->alignment = static_cast<QelUint8>(EffectiveAlignment(alignment));
  return aligned;
}

QelAlignedAllocator* QelAlignedAllocatorConstructCopy(QelAlignedAllocator* aligned, const QelAlignedAllocator* source) {
  QelAllocatorConstruct(&aligned->allocator, source->allocator.allocate, source->allocator.deallocate,
                        static_cast<QelSizeT>(-1), nullptr);
  aligned->baseAllocator = source->baseAllocator;
  aligned->alignment = source->alignment;
  return aligned;
}

void QelAlignedAllocatorDestruct(QelAlignedAllocator* aligned) {
  QelAllocatorDestruct(&aligned->allocator);
  aligned->baseAllocator = nullptr;
}

void* QelAlignedAllocatorAlign(void* baseBlock, QelUint alignment) {
  if (baseBlock == nullptr) return nullptr;
  alignment = EffectiveAlignment(alignment);
  const std::uintptr_t afterWord = reinterpret_cast<std::uintptr_t>(baseBlock) + kDistanceBytes;
  const auto distance = static_cast<std::uint32_t>(kDistanceBytes - (afterWord & (alignment - 1)) + alignment);
  char* block = static_cast<char*>(baseBlock) + distance;
  std::memcpy(block - kDistanceBytes, &distance, sizeof distance);
  return block;
}
