#include "Api/Records/ZoketVideoCapability.h"

#include "Api/Records/Private/ZoketJsonForm.h"
#include "Api/Records/Private/ZoketRecordElement.h"
#include "Os/QelVectorDefine.h"

#include <algorithm>
#include <cstdint>

ZoketVideoCapabilityRange* ZoketVideoCapabilityRangeConstructDefault(ZoketVideoCapabilityRange* range,
                                                                     QelAllocator* allocator) {
  return ZoketVideoCapabilityRangeConstruct(range, 0, 0, 1, nullptr, allocator);
}

ZoketVideoCapabilityRange* ZoketVideoCapabilityRangeConstruct(ZoketVideoCapabilityRange* range, QelInt64 begin,
                                                              QelInt64 end, QelInt64 step,
                                                              const QelVector_ZoketMediaFormat* formats,
                                                              QelAllocator* allocator) {
  range->allocator = allocator;
  range->range = {begin, end};
  range->step = step;
  QelVector_ZoketMediaFormatConstructDefault(&range->formats, allocator);
  if (formats == nullptr || QelVector_ZoketMediaFormatAssign(&range->formats, formats) != nullptr) return range;
  QelVector_ZoketMediaFormatDestruct(&range->formats);
  return nullptr;
}

ZoketVideoCapabilityRange* ZoketVideoCapabilityRangeConstructCopy(ZoketVideoCapabilityRange* range,
                                                                  const ZoketVideoCapabilityRange* source) {
  return ZoketVideoCapabilityRangeConstruct(range, source->range.minimum, source->range.maximum, source->step,
                                            &source->formats, source->allocator);
}

void ZoketVideoCapabilityRangeDestruct(ZoketVideoCapabilityRange* range) {
  QelVector_ZoketMediaFormatDestruct(&range->formats);
}

ZoketVideoCapabilityRange* ZoketVideoCapabilityRangeAssign(ZoketVideoCapabilityRange* range,
                                                           const ZoketVideoCapabilityRange* source) {
  if (QelVector_ZoketMediaFormatAssign(&range->formats, &source->formats) == nullptr) return nullptr;
  range->range = source->range;
  range->step = source->step;
  return range;
}

QelBool ZoketVideoCapabilityRangeSwap(ZoketVideoCapabilityRange* a, ZoketVideoCapabilityRange* b) {
  ZoketVideoCapabilityRange saved;
  if (ZoketVideoCapabilityRangeConstructCopy(&saved, a) == nullptr) return false;
  const bool swapped =
      ZoketVideoCapabilityRangeAssign(a, b) != nullptr && ZoketVideoCapabilityRangeAssign(b, &saved) != nullptr;
  ZoketVideoCapabilityRangeDestruct(&saved);
  return swapped;
}

QelBool ZoketVideoCapabilityRangeEqual(const ZoketVideoCapabilityRange* a, const ZoketVideoCapabilityRange* b) {
  return QelTimeRangeEqual(&a->range, &b->range) && a->step == b->step &&
         QelVector_ZoketMediaFormatEqual(&a->formats, &b->formats);
}

QelBool ZoketVideoCapabilityRangeLess(const ZoketVideoCapabilityRange* a, const ZoketVideoCapabilityRange* b) {
  const QelTime beginA = QelTimeRangeGetBegin(&a->range), beginB = QelTimeRangeGetBegin(&b->range);
  if (beginA != beginB) return beginA > beginB;
  return QelTimeRangeGetEnd(&a->range) < QelTimeRangeGetEnd(&b->range);
}

const QelTimeRange* ZoketVideoCapabilityRangeGetRange(const ZoketVideoCapabilityRange* range) { return &range->range; }
QelInt64 ZoketVideoCapabilityRangeGetBegin(const ZoketVideoCapabilityRange* range) {
  return QelTimeRangeGetBegin(&range->range);
}
QelInt64 ZoketVideoCapabilityRangeGetEnd(const ZoketVideoCapabilityRange* range) {
  return QelTimeRangeGetEnd(&range->range);
}
QelInt64 ZoketVideoCapabilityRangeGetStep(const ZoketVideoCapabilityRange* range) { return range->step; }
const QelVector_ZoketMediaFormat* ZoketVideoCapabilityRangeGetFormats(const ZoketVideoCapabilityRange* range) {
  return &range->formats;
}

QelBool ZoketVideoCapabilityRangeHasFormat(const ZoketVideoCapabilityRange* range, const ZoketMediaFormat* format) {
  if (QelVector_ZoketMediaFormatIsEmpty(&range->formats)) return false;
  return format == nullptr || QelVector_ZoketMediaFormatCount(&range->formats, *format) != 0;
}

QelBool ZoketVideoCapabilityRangeAddFormat(ZoketVideoCapabilityRange* range, ZoketMediaFormat format) {
  return QelVector_ZoketMediaFormatCount(&range->formats, format) != 0 ||
         QelVector_ZoketMediaFormatPushBack(&range->formats, &format);
}

QelBool ZoketVideoCapabilityRangeAddFormats(ZoketVideoCapabilityRange* range,
                                            const QelVector_ZoketMediaFormat* formats) {
  // A copy first: the formats may be the range's own.
  QelVector_ZoketMediaFormat added;
  if (QelVector_ZoketMediaFormatConstructCopy(&added, formats) == nullptr) return false;
  bool grown = true;
  for (const ZoketMediaFormat* format = added.begin; grown && format != added.end; ++format)
    grown = ZoketVideoCapabilityRangeAddFormat(range, *format);
  QelVector_ZoketMediaFormatDestruct(&added);
  return grown;
}

QelBool ZoketVideoCapabilityRangeMatchesInterval(const ZoketVideoCapabilityRange* range, QelInt64 interval,
                                                 const ZoketMediaFormat* format) {
  if (interval != 0 && (interval < range->range.maximum || interval > range->range.minimum)) return false;
  return ZoketVideoCapabilityRangeHasFormat(range, format);
}

QelBool ZoketVideoCapabilityRangeMatchesRate(const ZoketVideoCapabilityRange* range, QelFloat64 rate,
                                             const ZoketMediaFormat* format) {
  if (rate != 0.0) {
    const QelFloat64 second = 1000000000.0;
    // An interval of 0 gives an infinite bound, as the division does.
    const QelFloat64 lowest = second / static_cast<QelFloat64>(range->range.minimum);
    const QelFloat64 highest = second / static_cast<QelFloat64>(range->range.maximum);
    if (!(rate >= lowest && rate <= highest)) return false;
  }
  return ZoketVideoCapabilityRangeHasFormat(range, format);
}

template <>
struct qel::ElementTraits<ZoketVideoCapabilityRange> : ZOKET_RECORD_ELEMENT_TRAITS(ZoketVideoCapabilityRange) {
  static bool Equal(const ZoketVideoCapabilityRange* a, const ZoketVideoCapabilityRange* b) {
    return ZoketVideoCapabilityRangeEqual(a, b);
  }
};

QEL_VECTOR_DEFINE(ZoketVideoCapabilityRange)
QEL_VECTOR_DEFINE_EQUAL(ZoketVideoCapabilityRange)

ZoketVideoCapability* ZoketVideoCapabilityConstructDefault(ZoketVideoCapability* capability, QelAllocator* allocator) {
  capability->allocator = allocator;
  capability->width = 0;
  capability->height = 0;
  QelVector_ZoketVideoCapabilityRangeConstructDefault(&capability->ranges, allocator);
  return capability;
}

ZoketVideoCapability* ZoketVideoCapabilityConstruct(ZoketVideoCapability* capability, QelUint width, QelUint height,
                                                    const QelVector_ZoketVideoCapabilityRange* ranges,
                                                    QelAllocator* allocator) {
  ZoketVideoCapabilityConstructDefault(capability, allocator);
  capability->width = width;
  capability->height = height;
  if (QelVector_ZoketVideoCapabilityRangeAssign(&capability->ranges, ranges) != nullptr) return capability;
  ZoketVideoCapabilityDestruct(capability);
  return nullptr;
}

ZoketVideoCapability* ZoketVideoCapabilityConstructCopy(ZoketVideoCapability* capability,
                                                        const ZoketVideoCapability* source) {
  return ZoketVideoCapabilityConstruct(capability, source->width, source->height, &source->ranges, source->allocator);
}

void ZoketVideoCapabilityDestruct(ZoketVideoCapability* capability) {
  QelVector_ZoketVideoCapabilityRangeDestruct(&capability->ranges);
}

ZoketVideoCapability* ZoketVideoCapabilityAssign(ZoketVideoCapability* capability, const ZoketVideoCapability* source) {
  if (QelVector_ZoketVideoCapabilityRangeAssign(&capability->ranges, &source->ranges) == nullptr) return nullptr;
  capability->width = source->width;
  capability->height = source->height;
  return capability;
}

QelBool ZoketVideoCapabilitySwap(ZoketVideoCapability* a, ZoketVideoCapability* b) {
  ZoketVideoCapability saved;
  if (ZoketVideoCapabilityConstructCopy(&saved, a) == nullptr) return false;
  const bool swapped = ZoketVideoCapabilityAssign(a, b) != nullptr && ZoketVideoCapabilityAssign(b, &saved) != nullptr;
  ZoketVideoCapabilityDestruct(&saved);
  return swapped;
}

QelBool ZoketVideoCapabilityEqual(const ZoketVideoCapability* a, const ZoketVideoCapability* b) {
  return a->width == b->width && a->height == b->height &&
         QelVector_ZoketVideoCapabilityRangeEqual(&a->ranges, &b->ranges);
}

QelBool ZoketVideoCapabilityLess(const ZoketVideoCapability* a, const ZoketVideoCapability* b) {
  return a->width != b->width ? a->width < b->width : a->height < b->height;
}

QelUint ZoketVideoCapabilityGetWidth(const ZoketVideoCapability* capability) { return capability->width; }
QelUint ZoketVideoCapabilityGetHeight(const ZoketVideoCapability* capability) { return capability->height; }
const QelVector_ZoketVideoCapabilityRange* ZoketVideoCapabilityGetRanges(const ZoketVideoCapability* capability) {
  return &capability->ranges;
}

namespace {

// The records hold no pointers into themselves, so the sort may move them
// as plain bytes.
void VideoCapabilitySortRanges(ZoketVideoCapability* capability) {
  std::sort(capability->ranges.begin, capability->ranges.end,
            [](const ZoketVideoCapabilityRange& a, const ZoketVideoCapabilityRange& b) {
              return ZoketVideoCapabilityRangeLess(&a, &b);
            });
}

}  // namespace

QelBool ZoketVideoCapabilityAddRange(ZoketVideoCapability* capability, const ZoketVideoCapabilityRange* range) {
  QelVector_ZoketVideoCapabilityRangePushBack(&capability->ranges, range);
  VideoCapabilitySortRanges(capability);
  return true;
}

QelBool ZoketVideoCapabilityAddRanges(ZoketVideoCapability* capability,
                                      const QelVector_ZoketVideoCapabilityRange* ranges) {
  QelVector_ZoketVideoCapabilityRange added;
  if (QelVector_ZoketVideoCapabilityRangeConstructCopy(&added, ranges) != nullptr) {
    for (const ZoketVideoCapabilityRange* range = added.begin; range != added.end; ++range)
      QelVector_ZoketVideoCapabilityRangePushBack(&capability->ranges, range);
    QelVector_ZoketVideoCapabilityRangeDestruct(&added);
  }
  VideoCapabilitySortRanges(capability);
  return true;
}

const ZoketVideoCapabilityRange* ZoketVideoCapabilityFindRangeByInterval(const ZoketVideoCapability* capability,
                                                                         QelInt64 interval,
                                                                         const ZoketMediaFormat* format) {
  for (const ZoketVideoCapabilityRange* range = capability->ranges.begin; range != capability->ranges.end; ++range)
    if (ZoketVideoCapabilityRangeMatchesInterval(range, interval, format)) return range;
  return nullptr;
}

const ZoketVideoCapabilityRange* ZoketVideoCapabilityFindRangeByRate(const ZoketVideoCapability* capability,
                                                                     QelFloat64 rate, const ZoketMediaFormat* format) {
  for (const ZoketVideoCapabilityRange* range = capability->ranges.begin; range != capability->ranges.end; ++range)
    if (ZoketVideoCapabilityRangeMatchesRate(range, rate, format)) return range;
  return nullptr;
}

QelBool ZoketVideoCapabilityMatches(const ZoketVideoCapability* capability, QelUint width, QelUint height,
                                    QelInt64 interval, const ZoketMediaFormat* format) {
  return capability->width == width && capability->height == height &&
         ZoketVideoCapabilityFindRangeByInterval(capability, interval, format) != nullptr;
}

QelInt64 ZoketVideoCapabilityGetMinFrameInterval(const ZoketVideoCapability* capability) {
  QelInt64 shortest = INT64_MAX;
  for (const ZoketVideoCapabilityRange* range = capability->ranges.begin; range != capability->ranges.end; ++range)
    shortest = std::min(shortest, range->range.maximum);
  return shortest;
}

QelInt64 ZoketVideoCapabilityGetMaxFrameInterval(const ZoketVideoCapability* capability) {
  QelInt64 longest = 0;
  for (const ZoketVideoCapabilityRange* range = capability->ranges.begin; range != capability->ranges.end; ++range)
    longest = std::max(longest, range->range.minimum);
  return longest;
}

QEL_RECORD_ELEMENT(ZoketVideoCapability)
QEL_VECTOR_DEFINE(ZoketVideoCapability)

QelJson* ZoketVideoCapabilityRangeToJson(const ZoketVideoCapabilityRange* range, QelJson* object,
                                         QelAllocator* allocator) {
  if (QelJson* formats = zoket::form::PlaceArray(object, "formats", allocator)) {
    for (const ZoketMediaFormat* format = range->formats.begin; format != range->formats.end; ++format)
      if (const char* name = ZoketMediaFormatGetName(*format)) QelJsonArrayAppendString(formats, name);
  }
  if (QelJson* bounds = zoket::form::PlaceObject(object, "range", allocator)) {
    QelJsonObjectSetUint64(bounds, "begin", static_cast<QelUint64>(range->range.minimum));
    QelJsonObjectSetUint64(bounds, "end", static_cast<QelUint64>(range->range.maximum));
  }
  QelJsonObjectSetUint64(object, "step", static_cast<QelUint64>(range->step));
  return object;
}

ZoketVideoCapabilityRange* ZoketVideoCapabilityRangeFromJson(ZoketVideoCapabilityRange* range, const QelJson* value,
                                                             QelAllocator* allocator) {
  using zoket::form::ReadUnsigned;
  ZoketVideoCapabilityRangeConstructDefault(range, allocator);
  if (!QelJsonIsObject(value)) return range;
  const QelJson* formats = QelJsonObjectGet(value, "formats");
  const QelSizeT count = formats != nullptr && QelJsonIsArray(formats) ? QelJsonArrayGetSize(formats) : 0;
  for (QelSizeT i = 0; i < count; ++i) {
    const QelString* name = QelJsonGetString(QelJsonArrayGetAt(formats, i));
    if (name == nullptr) continue;
    ZoketMediaFormat format;
    if (!ZoketMediaFormatFromName(QelStringCStr(name), &format)) {
      if (QelVector_ZoketMediaFormatIsEmpty(&range->formats)) continue;
      format = range->formats.end[-1];
    }
    QelVector_ZoketMediaFormatPushBack(&range->formats, &format);
  }
  if (const QelJson* bounds = QelJsonObjectGet(value, "range"); bounds != nullptr && QelJsonIsObject(bounds)) {
    if (QelUint64 begin; ReadUnsigned(bounds, "begin", &begin)) range->range.minimum = static_cast<QelInt64>(begin);
    if (QelUint64 end; ReadUnsigned(bounds, "end", &end)) range->range.maximum = static_cast<QelInt64>(end);
  }
  if (QelUint64 step; ReadUnsigned(value, "step", &step)) range->step = static_cast<QelInt64>(step);
  return range;
}

QelJson* ZoketVideoCapabilityToJson(const ZoketVideoCapability* capability, QelJson* object, QelAllocator* allocator) {
  QelJsonObjectSetUint64(object, "height", capability->height);
  zoket::form::WriteArray(object, "ranges", capability->ranges.begin, capability->ranges.end,
                          ZoketVideoCapabilityRangeToJson, allocator);
  QelJsonObjectSetUint64(object, "width", capability->width);
  return object;
}

ZoketVideoCapability* ZoketVideoCapabilityFromJson(ZoketVideoCapability* capability, const QelJson* value,
                                                   QelAllocator* allocator) {
  using zoket::form::ReadUnsigned;
  ZoketVideoCapabilityConstructDefault(capability, allocator);
  if (!QelJsonIsObject(value)) return capability;
  if (QelUint64 height; ReadUnsigned(value, "height", &height)) capability->height = static_cast<QelUint>(height);
  zoket::form::ReadArray(value, "ranges", &capability->ranges, ZoketVideoCapabilityRangeFromJson,
                         QelVector_ZoketVideoCapabilityRangePushBack, ZoketVideoCapabilityRangeDestruct, allocator);
  if (QelUint64 width; ReadUnsigned(value, "width", &width)) capability->width = static_cast<QelUint>(width);
  return capability;
}
