// Payload-specific feedback (type 206): PLI, SLI, RPSI, FIR, TSTR, TSTN, the
// application-layer messages (QelRtcpAfb.cpp) and raw messages of any other type.
#include "Os/QelDataBufferViews.h"
#include "Rtp/Private/QelRtcpFeedbackKind.h"
#include "Rtp/Private/QelRtpLog.h"

namespace qel::rtp {
namespace {

enum : QelUint { kPli = 1, kSli = 2, kRpsi = 3, kFir = 4, kTstr = 5, kTstn = 6, kAfb = 15 };

struct SliPolicy {
  using Record = QelRtcpPsfbSli;
  using Entry = QelRtcpPsfbSliEntry;
  static constexpr QelSizeT kEntrySize = 4;
  static constexpr bool kWriteNeedsEntry = false;
  static constexpr bool kReadNeedsEntry = false;
  static QelUint WrittenMediaSsrc(const Record* record) { return record->mediaSsrc; }
  static void CheckMediaSsrc(const Record*) {}
  static void Put(const Entry* entry, RtcpOut& out) {
    out.Put32((QelUint{entry->first} & 0x1FFF) << 19 | (QelUint{entry->number} & 0x1FFF) << 6 |
              (entry->pictureId & 0x3F));
  }
  static void Get(Entry* entry, RtcpIn& in) {
    const QelUint word = in.Get32();
    entry->first = static_cast<QelUint16>(word >> 19);
    entry->number = static_cast<QelUint16>((word >> 6) & 0x1FFF);
    entry->pictureId = static_cast<QelUint8>(word & 0x3F);
  }
};

struct FirPolicy {
  using Record = QelRtcpPsfbFir;
  using Entry = QelRtcpPsfbFirEntry;
  static constexpr QelSizeT kEntrySize = 8;
  static constexpr bool kWriteNeedsEntry = true;
  static constexpr bool kReadNeedsEntry = true;
  static QelUint WrittenMediaSsrc(const Record* record) { return record->mediaSsrc; }
  static void CheckMediaSsrc(const Record*) {}
  static void Put(const Entry* entry, RtcpOut& out) {
    out.Put32(entry->ssrc);
    out.Put32(QelUint{entry->sequenceNumber} << 24);
  }
  static void Get(Entry* entry, RtcpIn& in) {
    entry->ssrc = in.Get32();
    entry->sequenceNumber = static_cast<QelUint8>(in.Get32() >> 24);
  }
};

// TSTR and TSTN entries: SSRC, sequence number, and the index in the low byte.
template <class R, class E, bool request>
struct TemporalTradeOffPolicy {
  using Record = R;
  using Entry = E;
  static constexpr QelSizeT kEntrySize = 8;
  static constexpr bool kWriteNeedsEntry = true;
  static constexpr bool kReadNeedsEntry = true;
  static QelUint WrittenMediaSsrc(const Record* record) { return request ? 0 : record->mediaSsrc; }
  static void CheckMediaSsrc(const Record* record) {
    if (request && record->mediaSsrc != 0) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRtcpFeedback, "Non-zero SSRC of media source in RTCP TSTR message");
    }
  }
  static void Put(const Entry* entry, RtcpOut& out) {
    out.Put32(entry->ssrc);
    out.Put32(QelUint{entry->sequenceNumber} << 24 | (entry->index & 0x1F));
  }
  static void Get(Entry* entry, RtcpIn& in) {
    entry->ssrc = in.Get32();
    const QelUint word = in.Get32();
    entry->sequenceNumber = static_cast<QelUint8>(word >> 24);
    entry->index = static_cast<QelUint8>(word & 0x1F);
  }
};

struct RpsiKind {
  using Record = QelRtcpPsfbRpsi;
  static bool Init(Record* record, QelAllocator* allocator) {
    record->paddingBits = 0;
    record->payloadType = 0;
    QelDataBufferConstruct(&record->bitString, 0, allocator);
    record->allocator = allocator;
    return true;
  }
  static void Destroy(Record* record) { QelDataBufferDestruct(&record->bitString); }
  static bool Copy(Record* target, const Record* source) {
    QelDataBufferAssign(&target->bitString, &source->bitString);
    CopyFeedbackHeader(target, source);
    target->paddingBits = source->paddingBits;
    target->payloadType = source->payloadType;
    return true;
  }
  static QelAllocator* Allocator(const Record* record) { return record->allocator; }
  static QelUint Count(const Record* record) { return record->fmt; }
  static QelSizeT Length(const Record* record) { return RoundUp4(14 + QelSizeT{record->bitString.length}); }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    const QelSizeT zeros = Length(record) - 14 - record->bitString.length;
    WriteFeedbackSsrcs(record, out);
    out.Put8(record->bitString.length == 0 ? record->paddingBits : record->paddingBits + 8 * zeros);
    out.Put8(record->payloadType & 0x7F);
    out.PutBytes(record->bitString.data, record->bitString.length);
    out.PutZeros(zeros);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!ReadFeedbackHeader(record, in, type, count) || !in.Has(2)) return false;
    const QelUint pb = in.Get8();
    record->payloadType = static_cast<QelUint8>(in.Get8() & 0x7F);
    const QelSizeT removed = pb / 8;
    if (in.Left() < removed) return false;
    const QelSizeT bytes = in.Left() - removed;
    record->paddingBits = static_cast<QelUint8>(bytes == 0 ? pb : pb % 8);
    if (!QelDataBufferReserveEmpty(&record->bitString, bytes, record->allocator)) return false;
    record->bitString.length = 0;
    record->bitString.bitPosition = 0;
    return QelDataBufferWriteBytes(&record->bitString, in.p, bytes);
  }
};

using PliKind = DataFeedbackKind<QelRtcpPsfbPli, false>;
using SliKind = EntryFeedbackKind<SliPolicy>;
using FirKind = EntryFeedbackKind<FirPolicy>;
using TstrPolicy = TemporalTradeOffPolicy<QelRtcpPsfbTstr, QelRtcpPsfbTstrEntry, true>;
using TstrKind = EntryFeedbackKind<TstrPolicy>;
using TstnKind = EntryFeedbackKind<TemporalTradeOffPolicy<QelRtcpPsfbTstn, QelRtcpPsfbTstnEntry, false>>;
using RtcpPsfbUnknownKind = DataFeedbackKind<QelRtcpPsfbUnknown, true>;

constinit const QelRtcpSubpacketOps kPliRow = Row<PliKind>::Ops(QEL_RTCPPACKETTYPE_Psfb);
constinit const QelRtcpSubpacketOps kSliRow = Row<SliKind>::Ops(QEL_RTCPPACKETTYPE_Psfb);
constinit const QelRtcpSubpacketOps kRpsiRow = Row<RpsiKind>::Ops(QEL_RTCPPACKETTYPE_Psfb);
constinit const QelRtcpSubpacketOps kFirRow = Row<FirKind>::Ops(QEL_RTCPPACKETTYPE_Psfb);
constinit const QelRtcpSubpacketOps kTstrRow = Row<TstrKind>::Ops(QEL_RTCPPACKETTYPE_Psfb);
constinit const QelRtcpSubpacketOps kTstnRow = Row<TstnKind>::Ops(QEL_RTCPPACKETTYPE_Psfb);
constinit const QelRtcpSubpacketOps kUnknownPsfbRow = Row<RtcpPsfbUnknownKind>::Ops(QEL_RTCPPACKETTYPE_Psfb);

struct PsfbSelect {
  static const QelRtcpSubpacketOps* Of(const QelRtcpSubpacket* subpacket) {
    return PsfbRowOf(subpacket->psfb.header.fmt);
  }
  static const QelRtcpSubpacketOps* ForBody(RtcpIn, QelUint, QelUint count) { return PsfbRowOf(count); }
};

bool IsKnownFmt(QelUint fmt) { return (fmt >= kPli && fmt <= kTstn) || fmt == kAfb; }

bool FmtInRange(QelUint fmt) {
  if (fmt < 32) return true;
  QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcpFeedback, "Unknown Payload Specific Feedback type is not in the range 0 - 31");
  return false;
}

}  // namespace

const QelRtcpSubpacketOps* PsfbRowOf(QelUint fmt) {
  switch (fmt) {
    case kPli: return &kPliRow;
    case kSli: return &kSliRow;
    case kRpsi: return &kRpsiRow;
    case kFir: return &kFirRow;
    case kTstr: return &kTstrRow;
    case kTstn: return &kTstnRow;
    case kAfb: return &kAfbRow;
    default: return &kUnknownPsfbRow;
  }
}

constinit const QelRtcpSubpacketOps kPsfbRow = Level<PsfbSelect>::Ops(QEL_RTCPPACKETTYPE_Psfb);

}  // namespace qel::rtp

using namespace qel::rtp;

QelRtcpSubpacket* QelRtcpPsfbConstructCopy(QelRtcpSubpacket* target, const QelRtcpSubpacket* source,
                                           QelAllocator* allocator) {
  return kPsfbRow.ConstructCopy(target, source, allocator);
}
void QelRtcpPsfbDestruct(QelRtcpSubpacket* subpacket) { kPsfbRow.Destruct(subpacket); }
QelBool QelRtcpPsfbAssign(QelRtcpSubpacket* target, const QelRtcpSubpacket* source) {
  return kPsfbRow.Assign(target, source);
}
QelAllocator* QelRtcpPsfbGetAllocator(const QelRtcpSubpacket* subpacket) { return kPsfbRow.GetAllocator(subpacket); }

QelRtcpSubpacket* QelRtcpPsfbUnknownConstructFull(QelRtcpSubpacket* subpacket, QelUint fmt, QelUint senderSsrc,
                                                  QelUint mediaSsrc, const QelString* data, QelAllocator* allocator) {
  if (IsKnownFmt(fmt)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Type field for unknown feedback is actually a known type");
    return nullptr;
  }
  if (data->length % 4 != 0) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcpFeedback, "Length of Payload Specific Feedback data is not a multiple of 4");
    return nullptr;
  }
  if (!FmtInRange(fmt)) return nullptr;
  QelRtcpPsfbUnknown* record = &subpacket->psfb.unknown;
  RtcpPsfbUnknownKind::Init(record, allocator);
  if (QelStringAssign(&record->data, data) == nullptr) {
    RtcpPsfbUnknownKind::Destroy(record);
    return nullptr;
  }
  record->type = QEL_RTCPPACKETTYPE_Psfb;
  record->fmt = fmt;
  record->senderSsrc = senderSsrc;
  record->mediaSsrc = mediaSsrc;
  return subpacket;
}

QelBool QelRtcpPsfbUnknownSetFeedbackMessageType(QelRtcpSubpacket* subpacket, QelUint fmt) {
  if (!FmtInRange(fmt)) return false;
  subpacket->psfb.unknown.fmt = fmt;
  return true;
}

QelBool QelRtcpPsfbUnknownSetData(QelRtcpSubpacket* subpacket, const QelString* data) {
  if (data->length % 4 != 0) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcpFeedback,
                "Length of unknown Payload Specific Feedback data is not a multiple of 4");
    return false;
  }
  return QelStringAssign(&subpacket->psfb.unknown.data, data) != nullptr;
}

QelRtcpSubpacket* QelRtcpPsfbPliConstruct(QelRtcpSubpacket* subpacket, QelUint senderSsrc, QelUint mediaSsrc,
                                          QelAllocator* allocator) {
  QelRtcpPsfbPli* record = &subpacket->psfb.pli;
  PliKind::Init(record, allocator);
  record->type = QEL_RTCPPACKETTYPE_Psfb;
  record->fmt = kPli;
  record->senderSsrc = senderSsrc;
  record->mediaSsrc = mediaSsrc;
  return subpacket;
}

QelBool QelRtcpPsfbTstrAssignFromBuffer(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT start,
                                        QelSizeT end, QelUint type, QelUint count) {
  return qel::rtp::kTstrRow.AssignFromBuffer(subpacket, packet, start, end, type, count);
}

QelBool QelRtcpSliEntriesWrite(const QelVector_QelRtcpPsfbSliEntry* entries, QelString* out) {
  return qel::rtp::AppendEntries<qel::rtp::SliPolicy>(entries, out);
}

QelBool QelRtcpSliEntriesRead(const QelString* packet, QelSizeT* position, QelSizeT end,
                              QelVector_QelRtcpPsfbSliEntry* entries) {
  return qel::rtp::ReadEntries<qel::rtp::SliPolicy>(packet, position, end, entries);
}

QelBool QelRtcpFirEntriesWrite(const QelVector_QelRtcpPsfbFirEntry* entries, QelString* out) {
  return qel::rtp::AppendEntries<qel::rtp::FirPolicy>(entries, out);
}

QelBool QelRtcpFirEntriesRead(const QelString* packet, QelSizeT* position, QelSizeT end,
                              QelVector_QelRtcpPsfbFirEntry* entries) {
  return qel::rtp::ReadEntries<qel::rtp::FirPolicy>(packet, position, end, entries);
}

QelBool QelRtcpTstEntriesWrite(const QelVector_QelRtcpPsfbTstrEntry* entries, QelString* out) {
  return qel::rtp::AppendEntries<qel::rtp::TstrPolicy>(entries, out);
}

QelBool QelRtcpTstEntriesRead(const QelString* packet, QelSizeT* position, QelSizeT end,
                              QelVector_QelRtcpPsfbTstrEntry* entries) {
  return qel::rtp::ReadEntries<qel::rtp::TstrPolicy>(packet, position, end, entries);
}
