// The text string workers, written once over the unit type. QelString (bytes)
// and QelWideString (32-bit code points) are the same record counted in their
// own units: {allocator, buffer, length, capacity}, a real buffer holding
// capacity + 1 units with a 0 unit at the length, an unset string (no buffer,
// or the shared empty text) reading as the empty text. Each string's source
// forwards its named functions here. Included only by those sources.
//
// Rules every operation keeps:
// - A block holds (capacity + 1) units and goes back with exactly that size.
// - Growth is refused when the content's byte size would exceed the
//   allocator's maximum single allocation; it doubles the capacity while the
//   new length stays below twice the old capacity, else takes exactly the new
//   length.
// - A source may lie inside the string's own buffer.
// - Failures leave the string unchanged unless stated otherwise.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelCStr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qel {

template <class String, class Unit, const Unit* kEmptyText>
struct TextOps {
  // ------------------------------------------------------------------ helpers

  static Unit* EmptyText() { return const_cast<Unit*>(kEmptyText); }
  static bool IsReal(const String* s) { return s->buffer != nullptr && s->buffer != kEmptyText; }
  static const Unit* Data(const String* s) { return s->buffer != nullptr ? s->buffer : kEmptyText; }

  static bool PointsInto(const void* p, const Unit* first, QelSizeT count) {
    auto address = reinterpret_cast<std::uintptr_t>(p);
    auto begin = reinterpret_cast<std::uintptr_t>(first);
    return address >= begin && address < begin + count * sizeof(Unit);
  }

  // The most units a string bound to this allocator may hold.
  static QelSizeT MaxUnits(const QelAllocator* allocator) { return allocator->maxSingleAllocation / sizeof(Unit); }

  static void FreeText(QelAllocator* allocator, Unit* block, QelSizeT capacity) {
    QelAllocatorDeallocate(allocator, block, (capacity + 1) * sizeof(Unit));
  }

  static void Release(String* s) {
    if (IsReal(s)) FreeText(s->allocator, s->buffer, s->capacity);
  }

  static void SetLength(String* s, QelSizeT length) {
    s->length = length;
    if (IsReal(s)) s->buffer[length] = 0;
  }

  static QelSizeT DoubledWithin(QelSizeT size, QelSizeT maximum) {
    QelSizeT doubled;
    return __builtin_mul_overflow(size, 2, &doubled) || doubled > maximum ? maximum : doubled;
  }

  static QelSizeT GrowthCapacity(QelSizeT capacity, QelSizeT newLength, QelSizeT maximum) {
    const bool belowTwice = newLength / 2 < capacity;  // newLength < 2 * capacity, without overflow
    return capacity < newLength && belowTwice ? DoubledWithin(capacity, maximum) : newLength;
  }

  // A block of capacity + 1 units, or null when the size wraps or is refused.
  static Unit* AllocateText(QelAllocator* allocator, QelSizeT capacity) {
    QelSizeT units, bytes;
    if (__builtin_add_overflow(capacity, 1, &units) || __builtin_mul_overflow(units, sizeof(Unit), &bytes)) {
      return nullptr;
    }
    return static_cast<Unit*>(QelAllocatorAllocate(allocator, bytes));
  }

  static QelSizeT Clip(QelSizeT length, QelSizeT position, QelSizeT count) {
    return std::min(count, length - position);
  }

  static void Copy(Unit* destination, const Unit* source, QelSizeT count) {
    if (count != 0) std::memcpy(destination, source, count * sizeof(Unit));
  }

  static void Move(Unit* destination, const Unit* source, QelSizeT count) {
    if (count != 0) std::memmove(destination, source, count * sizeof(Unit));
  }

  // --------------------------------------------------------------- the splice

  // Replaces [position, position + count) by `added` units that `fill` writes.
  // The fill runs while the old buffer is still alive, so it may read from it
  // when the string reallocates; in place it must not read the content.
  template <class Fill>
  static bool Splice(String* s, QelSizeT position, QelSizeT count, QelSizeT added, Fill fill) {
    const QelSizeT length = s->length;
    const QelSizeT tail = length - position - count;
    QelSizeT newLength;
    if (__builtin_add_overflow(length - count, added, &newLength)) return false;
    if (IsReal(s) && newLength <= s->capacity) {
      Unit* at = s->buffer + position;
      Move(at + added, at + count, tail);
      fill(at);
      SetLength(s, newLength);
      return true;
    }
    if (newLength == 0) {  // only an unset string gets here: it stays unset
      s->buffer = EmptyText();
      s->length = 0;
      return true;
    }
    const QelSizeT maximum = MaxUnits(s->allocator);
    if (newLength > maximum) return false;
    const QelSizeT capacity = GrowthCapacity(s->capacity, newLength, maximum);
    Unit* block = AllocateText(s->allocator, capacity);
    if (block == nullptr) return false;
    const Unit* old = Data(s);
    Copy(block, old, position);
    fill(block + position);
    Copy(block + position + added, old + position + count, tail);
    block[newLength] = 0;
    Release(s);
    s->buffer = block;
    s->capacity = capacity;
    s->length = newLength;
    return true;
  }

  // In-place replacement whose source lies inside the string's own buffer:
  // moves the units in an order that keeps the source intact.
  static void ReplaceAliasedInPlace(String* s, QelSizeT position, QelSizeT count, const Unit* source, QelSizeT added) {
    Unit* at = s->buffer + position;
    const QelSizeT tail = s->length - position - count;
    if (added <= count) {
      Move(at, source, added);
      Move(at + added, at + count, tail);
    } else {
      Move(at + added, at + count, tail);
      if (source + added <= at + count) {
        Move(at, source, added);  // wholly before the moved tail
      } else if (source >= at + count) {
        Copy(at, source + (added - count), added);  // wholly inside the tail, which moved
      } else {
        const auto before = static_cast<QelSizeT>(at + count - source);
        Move(at, source, before);
        Copy(at + before, at + added, added - before);
      }
    }
    SetLength(s, s->length - count + added);
  }

  static bool ReplaceUnits(String* s, QelSizeT position, QelSizeT count, const Unit* source, QelSizeT added) {
    if (IsReal(s) && PointsInto(source, s->buffer, s->capacity + 1) && s->length - count + added <= s->capacity) {
      ReplaceAliasedInPlace(s, position, count, source, added);
      return true;
    }
    return Splice(s, position, count, added, [&](Unit* at) { Copy(at, source, added); });
  }

  static bool ReplaceFill(String* s, QelSizeT position, QelSizeT count, QelSizeT added, Unit c) {
    return Splice(s, position, count, added, [&](Unit* at) { std::fill_n(at, added, c); });
  }

  // ---------------------------------------------------------- construction

  static String* ConstructDefault(String* s, QelAllocator* allocator) {
    s->allocator = allocator;
    s->buffer = nullptr;
    s->length = 0;
    s->capacity = 0;
    return s;
  }

  static String* ConstructUnits(String* s, const Unit* units, QelSizeT count, QelAllocator* allocator) {
    ConstructDefault(s, allocator);
    if (count == 0) return s;
    Unit* block = count > MaxUnits(allocator) ? nullptr : AllocateText(allocator, count);
    if (block == nullptr) {
      s->allocator = nullptr;
      return nullptr;
    }
    Copy(block, units, count);
    block[count] = 0;
    s->buffer = block;
    s->length = count;
    s->capacity = count;
    return s;
  }

  static String* ConstructSubstring(String* s, const String* source, QelSizeT position, QelSizeT count,
                                    QelAllocator* allocator) {
    if (position > source->length) {
      ConstructDefault(s, allocator);
      return nullptr;
    }
    return ConstructUnits(s, Data(source) + position, Clip(source->length, position, count), allocator);
  }

  // Takes over a block of bufferSize units that the allocator handed out.
  static String* ConstructFromBuffer(String* s, Unit* buffer, QelSizeT length, QelSizeT bufferSize,
                                     QelAllocator* allocator) {
    ConstructDefault(s, allocator);
    if (bufferSize == 0 || length >= bufferSize) return nullptr;
    if (buffer[length] != 0) buffer[length] = 0;
    s->buffer = buffer;
    s->length = length;
    s->capacity = bufferSize - 1;
    return s;
  }

  static void Destruct(String* s) {
    Release(s);
    s->allocator = nullptr;
    s->buffer = nullptr;
    s->length = 0;
    s->capacity = 0;
  }

  // ------------------------------------------------------------- conversion

  // Converts text of another encoding into the string in two passes: into the
  // room the string already has, then, when the converter reports a larger
  // need, again after reserving exactly that. Malformed input or a refused
  // reservation leaves the string empty.
  template <class Convert>
  static String* AssignConverted(String* s, Convert convert) {
    QelSizeT needed = 0;
    const QelSizeT room = IsReal(s) ? s->capacity + 1 : 0;
    if (!convert(room != 0 ? s->buffer : nullptr, room, &needed)) {
      SetLength(s, 0);
      return nullptr;
    }
    if (needed > s->capacity) {
      if (!Reserve(s, needed)) {
        SetLength(s, 0);
        return nullptr;
      }
      convert(s->buffer, s->capacity + 1, &needed);
    }
    SetLength(s, needed);
    return s;
  }

  // The same behind the present content, which stays as it was on failure.
  template <class Convert>
  static String* AppendConverted(String* s, Convert convert) {
    QelSizeT needed = 0;
    const QelSizeT length = s->length;
    const QelSizeT room = IsReal(s) ? s->capacity - length + 1 : 0;
    if (!convert(room != 0 ? s->buffer + length : nullptr, room, &needed)) {
      SetLength(s, length);
      return nullptr;
    }
    if (needed > s->capacity - length) {
      QelSizeT total;
      if (__builtin_add_overflow(length, needed, &total) || !Reserve(s, total)) {
        SetLength(s, length);
        return nullptr;
      }
      convert(s->buffer + length, s->capacity - length + 1, &needed);
    }
    SetLength(s, length + needed);
    return s;
  }

  // ----------------------------------------------------------------- editing

  // Replaces (position, count) with a unit range: the position must not lie
  // beyond the length, the count is clipped to the content.
  static String* ReplaceAt(String* s, QelSizeT position, QelSizeT count, const Unit* units, QelSizeT added) {
    if (position > s->length) return nullptr;
    return ReplaceUnits(s, position, Clip(s->length, position, count), units, added) ? s : nullptr;
  }

  // Single units are filled in rather than copied from the caller's variable.
  static String* ReplaceWithUnit(String* s, QelSizeT position, QelSizeT count, Unit c) {
    if (position > s->length) return nullptr;
    return ReplaceFill(s, position, Clip(s->length, position, count), 1, c) ? s : nullptr;
  }

  static String* Assign(String* s, const Unit* units, QelSizeT count) {
    return ReplaceUnits(s, 0, s->length, units, count) ? s : nullptr;
  }

  static String* Append(String* s, const Unit* units, QelSizeT count) {
    return ReplaceUnits(s, s->length, 0, units, count) ? s : nullptr;
  }

  static String* AppendFill(String* s, QelSizeT count, Unit c) {
    if (count == 0) return s;
    return ReplaceFill(s, s->length, 0, count, c) ? s : nullptr;
  }

  // Pointer forms: `at` points into the content or at its end.
  static QelSizeT OffsetOf(const String* s, const Unit* at) { return static_cast<QelSizeT>(at - Data(s)); }

  static Unit* InsertAt(String* s, Unit* at, const Unit* c) {
    const QelSizeT offset = OffsetOf(s, at);
    if (!ReplaceFill(s, offset, 0, 1, *c)) return nullptr;
    return s->buffer + offset;
  }

  static String* ReplaceRange(String* s, Unit* first, Unit* last, const Unit* newFirst, const Unit* newLast) {
    return ReplaceUnits(s, OffsetOf(s, first), static_cast<QelSizeT>(last - first), newFirst,
                        static_cast<QelSizeT>(newLast - newFirst))
               ? s
               : nullptr;
  }

  // Erasing never reallocates.
  static String* Erase(String* s, QelSizeT position, QelSizeT count) {
    if (position > s->length) return nullptr;
    count = Clip(s->length, position, count);
    if (count == 0) return s;
    Unit* at = s->buffer + position;
    Move(at, at + count, s->length - position - count);
    SetLength(s, s->length - count);
    return s;
  }

  static Unit* EraseAt(String* s, Unit* at) {
    Erase(s, OffsetOf(s, at), 1);
    return at;
  }

  static Unit* EraseRange(String* s, Unit* first, Unit* last) {
    Erase(s, OffsetOf(s, first), static_cast<QelSizeT>(last - first));
    return first;
  }

  // --------------------------------------------------------- size and storage

  // Always reallocates to the target: the larger of the request and the
  // length, raised to twice the length when strictly between the two; a
  // target of 0 frees the buffer.
  static bool Reserve(String* s, QelSizeT count) {
    QelSizeT target = std::max(count, s->length);
    if (target == 0) {
      Release(s);
      s->buffer = nullptr;
      s->capacity = 0;
      return true;
    }
    const QelSizeT maximum = MaxUnits(s->allocator);
    if (target > maximum) return false;
    if (target > s->length && target / 2 < s->length) target = DoubledWithin(s->length, maximum);
    Unit* block = AllocateText(s->allocator, target);
    if (block == nullptr) return false;
    Copy(block, Data(s), s->length + 1);
    Release(s);
    s->buffer = block;
    s->capacity = target;
    return true;
  }

  static bool Resize(String* s, QelSizeT length, const Unit* fill) {
    if (length <= s->length) {
      SetLength(s, length);
      return true;
    }
    const Unit c = *fill;  // the fill unit may live in the string itself
    return ReplaceFill(s, s->length, 0, length - s->length, c);
  }

  // After the caller wrote count units into the reserved space behind the
  // content: adds them to the length.
  static String* IncreaseLength(String* s, QelSizeT count) {
    if (count > s->capacity - s->length) return nullptr;
    SetLength(s, s->length + count);
    return s;
  }

  static String* SetLengthWithin(String* s, QelSizeT length) {
    if (length > s->capacity) return nullptr;
    SetLength(s, length);
    return s;
  }

  // ------------------------------------------------------ comparison, search

  static bool Equal(const String* s, const Unit* units, QelSizeT count) {
    return s->length == count && (count == 0 || std::memcmp(Data(s), units, count * sizeof(Unit)) == 0);
  }

  // The units' bytes as they lie in memory decide (-1 or 1); otherwise the
  // difference of the lengths.
  static int Compare(const Unit* a, QelSizeT aLength, const Unit* b, QelSizeT bLength) {
    const QelSizeT common = std::min(aLength, bLength) * sizeof(Unit);
    const int bytes = common == 0 ? 0 : std::memcmp(a, b, common);
    if (bytes != 0) return bytes < 0 ? -1 : 1;
    const auto difference = static_cast<std::int64_t>(aLength - bLength);
    return static_cast<int>(std::clamp<std::int64_t>(difference, INT32_MIN, INT32_MAX));
  }

  static bool InSet(const Unit* set, QelSizeT setLength, Unit c) {
    if constexpr (sizeof(Unit) == 1) {
      return setLength != 0 && std::memchr(set, static_cast<unsigned char>(c), setLength) != nullptr;
    } else {
      return std::find(set, set + setLength, c) != set + setLength;
    }
  }

  template <class Match>
  static QelSizeT FindForward(const String* s, QelSizeT position, Match match) {
    const Unit* text = Data(s);
    for (QelSizeT i = position; i < s->length; ++i) {
      if (match(text[i])) return i;
    }
    return static_cast<QelSizeT>(-1);
  }

  // From min(position, length - 1) down to 0.
  template <class Match>
  static QelSizeT FindBackward(const String* s, QelSizeT position, Match match) {
    if (s->length == 0) return static_cast<QelSizeT>(-1);
    const Unit* text = Data(s);
    for (QelSizeT i = std::min(position, s->length - 1) + 1; i-- > 0;) {
      if (match(text[i])) return i;
    }
    return static_cast<QelSizeT>(-1);
  }

  // The unit at a position, the terminator at the length, null beyond.
  static const Unit* At(const String* s, QelSizeT position) {
    if (position > s->length) return nullptr;
    return Data(s) + position;
  }
};

}  // namespace qel
