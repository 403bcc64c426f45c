// ZoketVideoCapability: one picture size a camera can deliver, with the
// frame-interval ranges and pixel formats it offers at that size; the tests
// that decide whether a capture request fits; and the JSON forms of the
// capability and its ranges. Records own their lists; construction and
// copies that cannot get memory release what they built and return null.
#pragma once

#include "Api/Records/ZoketMediaFormat.h"
#include "Json/QelJsonValue.h"
#include "Os/QelTimeRange.h"
#include "Os/QelVector.h"

struct ZoketVideoCapabilityRange {
  QelAllocator* allocator;
  // Frame intervals in nanoseconds: the first member is the range's begin,
  // the longest interval (the lowest rate), the second its end, the shortest.
  QelTimeRange range;
  QelInt64 step;
  QelVector_ZoketMediaFormat formats;
};

// Begin 0, end 0, step 1, no formats.
ZoketVideoCapabilityRange* ZoketVideoCapabilityRangeConstructDefault(ZoketVideoCapabilityRange* range,
                                                                     QelAllocator* allocator);
// A null format list is empty.
ZoketVideoCapabilityRange* ZoketVideoCapabilityRangeConstruct(ZoketVideoCapabilityRange* range, QelInt64 begin,
                                                              QelInt64 end, QelInt64 step,
                                                              const QelVector_ZoketMediaFormat* formats,
                                                              QelAllocator* allocator);
ZoketVideoCapabilityRange* ZoketVideoCapabilityRangeConstructCopy(ZoketVideoCapabilityRange* range,
                                                                  const ZoketVideoCapabilityRange* source);
void ZoketVideoCapabilityRangeDestruct(ZoketVideoCapabilityRange* range);
ZoketVideoCapabilityRange* ZoketVideoCapabilityRangeAssign(ZoketVideoCapabilityRange* range,
                                                           const ZoketVideoCapabilityRange* source);
QelBool ZoketVideoCapabilityRangeSwap(ZoketVideoCapabilityRange* a, ZoketVideoCapabilityRange* b);
// Begin, end, step and the formats in order.
QelBool ZoketVideoCapabilityRangeEqual(const ZoketVideoCapabilityRange* a, const ZoketVideoCapabilityRange* b);
// The longer begin first, then the shorter end.
QelBool ZoketVideoCapabilityRangeLess(const ZoketVideoCapabilityRange* a, const ZoketVideoCapabilityRange* b);
const QelTimeRange* ZoketVideoCapabilityRangeGetRange(const ZoketVideoCapabilityRange* range);
QelInt64 ZoketVideoCapabilityRangeGetBegin(const ZoketVideoCapabilityRange* range);
QelInt64 ZoketVideoCapabilityRangeGetEnd(const ZoketVideoCapabilityRange* range);
QelInt64 ZoketVideoCapabilityRangeGetStep(const ZoketVideoCapabilityRange* range);
const QelVector_ZoketMediaFormat* ZoketVideoCapabilityRangeGetFormats(const ZoketVideoCapabilityRange* range);
// A null format matches any range that lists one; an empty list matches nothing.
QelBool ZoketVideoCapabilityRangeHasFormat(const ZoketVideoCapabilityRange* range, const ZoketMediaFormat* format);
// Appends unless already listed; false only when the list cannot grow.
QelBool ZoketVideoCapabilityRangeAddFormat(ZoketVideoCapabilityRange* range, ZoketMediaFormat format);
// Each in order, skipping those listed; false at the first failed growth.
QelBool ZoketVideoCapabilityRangeAddFormats(ZoketVideoCapabilityRange* range,
                                            const QelVector_ZoketMediaFormat* formats);
// Interval 0 is any interval, else end <= interval <= begin; then the format test.
QelBool ZoketVideoCapabilityRangeMatchesInterval(const ZoketVideoCapabilityRange* range, QelInt64 interval,
                                                 const ZoketMediaFormat* format);
// Rate 0.0 is any rate, else 10^9/begin <= rate <= 10^9/end; then the format test.
QelBool ZoketVideoCapabilityRangeMatchesRate(const ZoketVideoCapabilityRange* range, QelFloat64 rate,
                                             const ZoketMediaFormat* format);

QEL_VECTOR_DECLARE(ZoketVideoCapabilityRange)
QEL_VECTOR_DECLARE_EQUAL(ZoketVideoCapabilityRange)

struct ZoketVideoCapability {
  QelAllocator* allocator;
  QelUint width;
  QelUint height;
  QelVector_ZoketVideoCapabilityRange ranges;
};

// 0 x 0, no ranges.
ZoketVideoCapability* ZoketVideoCapabilityConstructDefault(ZoketVideoCapability* capability, QelAllocator* allocator);
// The ranges copied as they are, unsorted.
ZoketVideoCapability* ZoketVideoCapabilityConstruct(ZoketVideoCapability* capability, QelUint width, QelUint height,
                                                    const QelVector_ZoketVideoCapabilityRange* ranges,
                                                    QelAllocator* allocator);
ZoketVideoCapability* ZoketVideoCapabilityConstructCopy(ZoketVideoCapability* capability,
                                                        const ZoketVideoCapability* source);
void ZoketVideoCapabilityDestruct(ZoketVideoCapability* capability);
ZoketVideoCapability* ZoketVideoCapabilityAssign(ZoketVideoCapability* capability, const ZoketVideoCapability* source);
QelBool ZoketVideoCapabilitySwap(ZoketVideoCapability* a, ZoketVideoCapability* b);
QelBool ZoketVideoCapabilityEqual(const ZoketVideoCapability* a, const ZoketVideoCapability* b);
// By width, then height.
QelBool ZoketVideoCapabilityLess(const ZoketVideoCapability* a, const ZoketVideoCapability* b);
QelUint ZoketVideoCapabilityGetWidth(const ZoketVideoCapability* capability);
QelUint ZoketVideoCapabilityGetHeight(const ZoketVideoCapability* capability);
const QelVector_ZoketVideoCapabilityRange* ZoketVideoCapabilityGetRanges(const ZoketVideoCapability* capability);
// Append, then sort the whole list by range order; true even when an append failed.
QelBool ZoketVideoCapabilityAddRange(ZoketVideoCapability* capability, const ZoketVideoCapabilityRange* range);
QelBool ZoketVideoCapabilityAddRanges(ZoketVideoCapability* capability,
                                      const QelVector_ZoketVideoCapabilityRange* ranges);
// The first range in list order that matches; null when none does.
const ZoketVideoCapabilityRange* ZoketVideoCapabilityFindRangeByInterval(const ZoketVideoCapability* capability,
                                                                         QelInt64 interval,
                                                                         const ZoketMediaFormat* format);
const ZoketVideoCapabilityRange* ZoketVideoCapabilityFindRangeByRate(const ZoketVideoCapability* capability,
                                                                     QelFloat64 rate, const ZoketMediaFormat* format);
QelBool ZoketVideoCapabilityMatches(const ZoketVideoCapability* capability, QelUint width, QelUint height,
                                    QelInt64 interval, const ZoketMediaFormat* format);
// The smallest end; the largest int64 without ranges.
QelInt64 ZoketVideoCapabilityGetMinFrameInterval(const ZoketVideoCapability* capability);
// The largest begin; 0 without ranges.
QelInt64 ZoketVideoCapabilityGetMaxFrameInterval(const ZoketVideoCapability* capability);

QEL_VECTOR_DECLARE(ZoketVideoCapability)

// Sets "formats" (names; a format without one is left out), "range"
// ({"begin", "end"}) and "step"; times are written unsigned.
QelJson* ZoketVideoCapabilityRangeToJson(const ZoketVideoCapabilityRange* range, QelJson* object,
                                         QelAllocator* allocator);
// Constructs the range from any JSON value: a member of the wrong kind reads
// as absent, a number member that is no number as 0; a format name that
// matches none repeats the format before it (and is dropped when first),
// elements that are no strings are dropped. Always returns the range.
ZoketVideoCapabilityRange* ZoketVideoCapabilityRangeFromJson(ZoketVideoCapabilityRange* range, const QelJson* value,
                                                             QelAllocator* allocator);
// Sets "height", "ranges" and "width".
QelJson* ZoketVideoCapabilityToJson(const ZoketVideoCapability* capability, QelJson* object, QelAllocator* allocator);
ZoketVideoCapability* ZoketVideoCapabilityFromJson(ZoketVideoCapability* capability, const QelJson* value,
                                                   QelAllocator* allocator);
