// The 4-byte NAL unit header of the scalable extension (prefix NAL units,
// scalable slices and PACSI): the H.264 header byte plus dependency, quality
// and temporal layer ids and the SVC flags.
#pragma once

#include "Os/QelDataBuffer.h"

struct QelH264SvcNalHeader {
  QelUint8 forbiddenZero;
  QelUint8 nri;  // 0 to 3
  QelUint8 nalUnitType;
  QelUint8 idrFlag;
  QelUint8 priorityId;  // 0 to 63
  QelUint8 noInterLayerPred;
  QelUint8 dependencyId;  // 0 to 7
  QelUint8 qualityId;     // 0 to 15
  QelUint8 temporalId;    // 0 to 7
  QelUint8 useRefBasePic;
  QelUint8 discardable;
  QelUint8 output;
};

// Reads the header from the buffer's first 4 bytes (its bit position is left
// alone). Null when fewer bytes are there, the extension flag is 0 or the
// reserved bits are not 11.
QelH264SvcNalHeader* QelH264SvcNalHeaderParse(QelH264SvcNalHeader* header, const QelDataBuffer* buffer);
// Appends the 4 bytes at the output's bit position; false without memory.
QelBool QelH264SvcNalHeaderWrite(const QelH264SvcNalHeader* header, QelDataBuffer* out, QelAllocator* allocator);

// False, header unchanged, when the value does not fit its field.
QelBool QelH264SvcNalHeaderSetNri(QelH264SvcNalHeader* header, QelUint8 value);
QelBool QelH264SvcNalHeaderSetPriorityId(QelH264SvcNalHeader* header, QelUint8 value);
QelBool QelH264SvcNalHeaderSetDependencyId(QelH264SvcNalHeader* header, QelUint8 value);
QelBool QelH264SvcNalHeaderSetQualityId(QelH264SvcNalHeader* header, QelUint8 value);
QelBool QelH264SvcNalHeaderSetTemporalId(QelH264SvcNalHeader* header, QelUint8 value);

QelH264SvcNalHeader* QelH264SvcNalHeaderConstructCopy(QelH264SvcNalHeader* header, const QelH264SvcNalHeader* other);
QelH264SvcNalHeader* QelH264SvcNalHeaderAssign(QelH264SvcNalHeader* header, const QelH264SvcNalHeader* other);
