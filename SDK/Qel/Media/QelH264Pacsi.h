// The PACSI NAL unit of scalable H.264 over RTP: the scalability information
// of its aggregation packet (layer ids, picture start and end, TL0 picture
// index, IDR picture id) and, optionally, NAL units carried inside it.
#pragma once

#include "Media/QelDataBufferVector.h"
#include "Media/QelH264SvcNalHeader.h"

struct QelH264Pacsi {
  QelH264SvcNalHeader header;  // type 30
  QelBool x;
  QelBool y;  // tl0PicIdx and idrPicId present
  QelBool a;
  QelBool p;
  QelBool c;
  QelBool s;  // first packet of a picture
  QelBool e;  // last packet of a picture
  QelUint8 tl0PicIdx;
  QelUint16 idrPicId;
  QelVector_QelDataBuffer nals;  // views into the packet
  QelAllocator* allocator;
};

// Every field 0, NAL unit type 30, no NAL units.
QelH264Pacsi* QelH264PacsiConstruct(QelH264Pacsi* pacsi, QelAllocator* allocator);
void QelH264PacsiDestruct(QelH264Pacsi* pacsi);
QelH264Pacsi* QelH264PacsiConstructCopy(QelH264Pacsi* pacsi, const QelH264Pacsi* other);
QelH264Pacsi* QelH264PacsiAssign(QelH264Pacsi* pacsi, const QelH264Pacsi* other);

// Builds the PACSI from a whole PACSI NAL unit, its contained NAL units
// included; null (nothing to destroy) when the unit is malformed or memory
// runs out.
QelH264Pacsi* QelH264PacsiParse(QelH264Pacsi* pacsi, const QelDataBuffer* packet, QelAllocator* allocator);
// Reads the header and fields of a PACSI NAL unit into a built PACSI,
// ignoring what follows them; its NAL units are left alone. Null, PACSI
// unchanged, when the unit is too short or its header malformed.
QelH264Pacsi* QelH264PacsiParseHeader(QelH264Pacsi* pacsi, const QelDataBuffer* buffer);
// The PACSI NAL unit (without DONC) in place of the output's content.
QelBool QelH264PacsiWrite(const QelH264Pacsi* pacsi, QelDataBuffer* out, QelAllocator* allocator);

// Inserts a NAL unit before `index`, or appends for a negative index. False
// for a NAL of 65536 bytes or more, an index past the end, or without memory.
QelBool QelH264PacsiInsertNal(QelH264Pacsi* pacsi, const QelDataBuffer* nal, QelInt index);
// Removes the NAL unit at index when there is one.
void QelH264PacsiRemoveNal(QelH264Pacsi* pacsi, QelInt index);
