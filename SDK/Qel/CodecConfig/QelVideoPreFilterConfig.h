// The pre-filter's standard values, and its thresholds set and read in the
// groups in which the encoder's callers handle them. Every store goes through
// the record setters, so each is copy on write and a group is not one step.
#pragma once

#include "CodecConfig/QelVideoCommonConfigAuto.h"

// Every threshold and bound at its standard value; null when memory runs out.
QelDynamicRange* QelDynamicRangeConstructStandard(QelDynamicRange* range, QelAllocator* allocator);
QelTemporalFilter* QelTemporalFilterConstructStandard(QelTemporalFilter* filter, QelAllocator* allocator);
// The fifteen thresholds back to their standard values; "on" and the kept
// elements stay as they are.
void QelTemporalFilterSetStandardThresholds(QelTemporalFilter* filter);

// Each returns 0; a handle without a record, or a copy that cannot be made,
// leaves the thresholds as they were.
QelUint QelTemporalFilterSetBlockThresholds(QelTemporalFilter* filter, QelUint16 luma, QelUint16 chroma);
QelUint QelTemporalFilterSetBackgroundThresholds(QelTemporalFilter* filter, QelUint8 luma, QelUint8 chroma);
QelUint QelTemporalFilterSetNonBackgroundThresholds(QelTemporalFilter* filter, QelUint8 luma, QelUint8 chroma);
QelUint QelTemporalFilterSetBackgroundCriteria(QelTemporalFilter* filter, QelUint16 sadAllowed, QelUint8 maxY,
                                               QelUint8 maxCb, QelUint8 maxCr);

// The low 8 bits of the two thresholds; the handle must hold a record.
void QelTemporalFilterGetBackgroundThresholds(const QelTemporalFilter* filter, QelUint8* luma, QelUint8* chroma);
void QelTemporalFilterGetNonBackgroundThresholds(const QelTemporalFilter* filter, QelUint8* luma, QelUint8* chroma);
