// The machinery behind the subpacket operation rows. A kind is a struct of
// static functions over its record:
//   Init(record, allocator)        empty parts in the allocator
//   Destroy(record)
//   Copy(target, source)           fields and parts, in place
//   Allocator(record)              of its parts, or null
//   Length(record)                 wire bytes, 0 when it cannot be written
//   Count(record)                  the header's 5-bit field
//   WriteBody(record, out)         everything after the common header
//   Read(record, in, type, count)  refills a built record from a body
// Row<Kind> makes the eight operations of a row from it; Level<Select> makes
// a row that forwards to the rows of a further table.
#pragma once

#include "Os/QelString.h"
#include "Rtp/QelRtcpSubpacket.h"

#include <cstring>

namespace qel::rtp {

// A writer over bytes whose room was measured beforehand.
struct RtcpOut {
  QelUint8* p;
  void Put8(QelUint value) { *p++ = static_cast<QelUint8>(value); }
  void Put16(QelUint value) {
    Put8(value >> 8);
    Put8(value);
  }
  void Put24(QelUint value) {
    Put8(value >> 16);
    Put16(value & 0xFFFF);
  }
  void Put32(QelUint value) {
    Put16(value >> 16);
    Put16(value & 0xFFFF);
  }
  void PutBytes(const void* bytes, QelSizeT n) {
    if (n != 0) std::memcpy(p, bytes, n);
    p += n;
  }
  void PutString(const QelString* string) { PutBytes(string->buffer, string->length); }
  void PutZeros(QelSizeT n) {
    if (n != 0) std::memset(p, 0, n);
    p += n;
  }
};

// A bounded reader over one body.
struct RtcpIn {
  const QelUint8* p;
  const QelUint8* end;
  QelSizeT Left() const { return static_cast<QelSizeT>(end - p); }
  bool Has(QelSizeT n) const { return Left() >= n; }
  QelUint Get8() { return *p++; }
  QelUint Get16() {
    const QelUint high = Get8();
    return (high << 8) | Get8();
  }
  QelUint Get24() {
    const QelUint high = Get8();
    return (high << 16) | Get16();
  }
  QelUint Get32() {
    const QelUint high = Get16();
    return (high << 16) | Get16();
  }
  void Skip(QelSizeT n) { p += n; }
  // Copies n bytes into the string, reusing its buffer.
  bool GetString(QelString* string, QelSizeT n) {
    if (!Has(n) || QelStringAssignCStrLen(string, reinterpret_cast<const char*>(p), n) == nullptr) return false;
    p += n;
    return true;
  }
};

inline QelSizeT RoundUp4(QelSizeT n) { return (n + 3) & ~QelSizeT{3}; }

// Appends `length` bytes that `write` puts through a writer; the string grows
// once and is unchanged when it cannot.
template <class Write>
bool AppendWritten(QelString* out, QelSizeT length, Write write) {
  const QelSizeT old = out->length;
  if (QelStringAppendN(out, length, '\0') == nullptr) return false;
  RtcpOut writer{reinterpret_cast<QelUint8*>(out->buffer) + old};
  write(writer);
  return true;
}

// A reader over [position, end) of a string; false when that span does not
// lie inside it.
inline bool SpanOf(const QelString* buffer, QelSizeT position, QelSizeT end, RtcpIn* in) {
  if (position > end || end > buffer->length) return false;
  const auto* bytes = reinterpret_cast<const QelUint8*>(QelStringCStr(buffer));
  *in = RtcpIn{bytes + position, bytes + end};
  return true;
}

// A reader over the body bytes [start, end) of a received compound packet.
inline RtcpIn BodyOf(const QelString* packet, QelSizeT start, QelSizeT end) {
  const auto* bytes = reinterpret_cast<const QelUint8*>(QelStringCStr(packet));
  return RtcpIn{bytes + start, bytes + end};
}

// Records of every kind start with the type; feedback records continue with fmt.
template <class Record>
Record* As(QelRtcpSubpacket* subpacket) {
  return reinterpret_cast<Record*>(subpacket);
}
template <class Record>
const Record* As(const QelRtcpSubpacket* subpacket) {
  return reinterpret_cast<const Record*>(subpacket);
}

// Writes the common header and the kind's body; the string grows once.
template <class Kind, class Record>
bool WriteSubpacket(const Record* record, QelString* out, QelBool padding) {
  const QelSizeT length = Kind::Length(record);
  if (length == 0) return false;
  const QelSizeT old = out->length;
  if (QelStringAppendN(out, length, '\0') == nullptr) return false;
  RtcpOut writer{reinterpret_cast<QelUint8*>(out->buffer) + old};
  writer.Put8(0x80 | (padding ? 0x20 : 0) | (Kind::Count(record) & 0x1F));
  writer.Put8(record->type);
  writer.Put16(static_cast<QelUint>(length / 4 - 1));
  if (Kind::WriteBody(record, writer)) return true;
  QelStringErase(out, old, length);
  return false;
}

template <class Kind>
struct Row {
  using Record = typename Kind::Record;

  static QelRtcpSubpacket* ConstructCopy(QelRtcpSubpacket* target, const QelRtcpSubpacket* source,
                                         QelAllocator* allocator) {
    Record* record = As<Record>(target);
    if (!Kind::Init(record, allocator)) return nullptr;
    if (Kind::Copy(record, As<Record>(source))) return target;
    Kind::Destroy(record);
    return nullptr;
  }
  static void Destruct(QelRtcpSubpacket* subpacket) { Kind::Destroy(As<Record>(subpacket)); }
  static QelBool Assign(QelRtcpSubpacket* target, const QelRtcpSubpacket* source) {
    return target == source || Kind::Copy(As<Record>(target), As<Record>(source));
  }
  static QelAllocator* GetAllocator(const QelRtcpSubpacket* subpacket) {
    return Kind::Allocator(As<Record>(subpacket));
  }
  static QelBool WritePacket(const QelRtcpSubpacket* subpacket, QelString* out, QelBool padding) {
    return WriteSubpacket<Kind>(As<Record>(subpacket), out, padding);
  }
  static QelSizeT GetPacketLength(const QelRtcpSubpacket* subpacket) { return Kind::Length(As<Record>(subpacket)); }
  static QelBool ConstructFromBuffer(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT start, QelSizeT end,
                                     QelUint type, QelUint count, QelAllocator* allocator) {
    Record* record = As<Record>(subpacket);
    if (!Kind::Init(record, allocator)) return false;
    if (Kind::Read(record, BodyOf(packet, start, end), type, count)) return true;
    Kind::Destroy(record);
    return false;
  }
  static QelBool AssignFromBuffer(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT start, QelSizeT end,
                                  QelUint type, QelUint count) {
    return Kind::Read(As<Record>(subpacket), BodyOf(packet, start, end), type, count);
  }
  static constexpr QelRtcpSubpacketOps Ops(QelUint type) {
    return {type,
            ConstructCopy,
            Destruct,
            Assign,
            GetAllocator,
            WritePacket,
            GetPacketLength,
            ConstructFromBuffer,
            AssignFromBuffer};
  }
};

// A row that forwards to the row of a further table. Select gives the row
// of a record (Of) and of a received body (ForBody).
template <class Select>
struct Level {
  static QelRtcpSubpacket* ConstructCopy(QelRtcpSubpacket* target, const QelRtcpSubpacket* source,
                                         QelAllocator* allocator) {
    return Select::Of(source)->ConstructCopy(target, source, allocator);
  }
  static void Destruct(QelRtcpSubpacket* subpacket) { Select::Of(subpacket)->Destruct(subpacket); }
  // A copy of another kind is built aside and put in place only once it exists.
  static QelBool Assign(QelRtcpSubpacket* target, const QelRtcpSubpacket* source) {
    const QelRtcpSubpacketOps* row = Select::Of(target);
    if (row == Select::Of(source)) return row->Assign(target, source);
    QelAllocator* allocator = row->GetAllocator(target);
    if (allocator == nullptr) allocator = Select::Of(source)->GetAllocator(source);
    QelRtcpSubpacket copy;
    if (Select::Of(source)->ConstructCopy(&copy, source, allocator) == nullptr) return false;
    row->Destruct(target);
    std::memcpy(static_cast<void*>(target), &copy, sizeof copy);
    return true;
  }
  static QelAllocator* GetAllocator(const QelRtcpSubpacket* subpacket) {
    return Select::Of(subpacket)->GetAllocator(subpacket);
  }
  static QelBool WritePacket(const QelRtcpSubpacket* subpacket, QelString* out, QelBool padding) {
    return Select::Of(subpacket)->WritePacket(subpacket, out, padding);
  }
  static QelSizeT GetPacketLength(const QelRtcpSubpacket* subpacket) {
    return Select::Of(subpacket)->GetPacketLength(subpacket);
  }
  static QelBool ConstructFromBuffer(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT start, QelSizeT end,
                                     QelUint type, QelUint count, QelAllocator* allocator) {
    return Select::ForBody(BodyOf(packet, start, end), type, count)
        ->ConstructFromBuffer(subpacket, packet, start, end, type, count, allocator);
  }
  // A body of another kind is built aside in the record's allocator.
  static QelBool AssignFromBuffer(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT start, QelSizeT end,
                                  QelUint type, QelUint count) {
    const QelRtcpSubpacketOps* row = Select::ForBody(BodyOf(packet, start, end), type, count);
    const QelRtcpSubpacketOps* held = Select::Of(subpacket);
    if (row == held) return row->AssignFromBuffer(subpacket, packet, start, end, type, count);
    QelAllocator* allocator = held->GetAllocator(subpacket);
    QelRtcpSubpacket fresh;
    if (allocator == nullptr || !row->ConstructFromBuffer(&fresh, packet, start, end, type, count, allocator)) {
      return false;
    }
    held->Destruct(subpacket);
    std::memcpy(static_cast<void*>(subpacket), &fresh, sizeof fresh);
    return true;
  }
  static constexpr QelRtcpSubpacketOps Ops(QelUint type) {
    return {type,
            ConstructCopy,
            Destruct,
            Assign,
            GetAllocator,
            WritePacket,
            GetPacketLength,
            ConstructFromBuffer,
            AssignFromBuffer};
  }
};

// The rows of the feedback tables (QelRtcpFeedbackRows.cpp, QelRtcpAfbRows.cpp).
const QelRtcpSubpacketOps* RtpfbRowOf(QelUint fmt);
const QelRtcpSubpacketOps* PsfbRowOf(QelUint fmt);
const QelRtcpSubpacketOps* AfbRowOf(QelUint afbKind);
// The application-layer kind a received payload-specific type-15 body announces (0 for raw).
QelUint AfbKindOfBody(RtcpIn body);
extern const QelRtcpSubpacketOps kRtpfbRow;
extern const QelRtcpSubpacketOps kPsfbRow;
extern const QelRtcpSubpacketOps kAfbRow;
extern const QelRtcpSubpacketOps kOldAbafbRow;

// Whether the record already holds the kind that the received header and
// body select, all levels down: then it can be refilled in place.
bool SameKindAsBody(const QelRtcpSubpacket* subpacket, RtcpIn body, QelUint type, QelUint count);

}  // namespace qel::rtp

namespace qel::rtp {

// The rows of the kinds of RFC 3550 (QelRtcpReports.cpp, QelRtcpSdes.cpp, QelRtcpByeApp.cpp).
extern const QelRtcpSubpacketOps kSrRow;
extern const QelRtcpSubpacketOps kRrRow;
extern const QelRtcpSubpacketOps kSdesRow;
extern const QelRtcpSubpacketOps kByeRow;
extern const QelRtcpSubpacketOps kAppRow;
extern const QelRtcpSubpacketOps kUnknownRow;

}  // namespace qel::rtp
