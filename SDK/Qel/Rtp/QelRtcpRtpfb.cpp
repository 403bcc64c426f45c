// Transport-layer feedback (type 205): generic NACK, TMMBR, type 3, the older
// bandwidth feedback (QelRtcpAfb.cpp) and raw messages of any other type.
#include "Rtp/Private/QelRtcpFeedbackKind.h"
#include "Rtp/Private/QelRtpLog.h"

namespace qel::rtp {
namespace {

enum : QelUint { kNack = 1, kTmmbr = 2, kFmt3 = 3, kOldAbafb = 30 };

struct NackKind : PlainFeedbackKind<QelRtcpRtpfbNack> {
  static QelSizeT Length(const Record*) { return 16; }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    WriteFeedbackSsrcs(record, out);
    out.Put16(record->pid);
    out.Put16(record->blp);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!ReadFeedbackHeader(record, in, type, count) || in.Left() != 4) return false;
    record->pid = static_cast<QelUint16>(in.Get16());
    record->blp = static_cast<QelUint16>(in.Get16());
    return true;
  }
};

struct Fmt3Kind : PlainFeedbackKind<QelRtcpRtpfbFmt3> {
  static QelSizeT Length(const Record*) { return 16; }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    WriteFeedbackSsrcs(record, out);
    out.Put32(record->value);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!ReadFeedbackHeader(record, in, type, count) || in.Left() != 4) return false;
    record->value = in.Get32();
    return true;
  }
};

struct TmmbrPolicy {
  using Record = QelRtcpRtpfbTmmbr;
  using Entry = QelRtcpRtpfbTmmbrEntry;
  static constexpr QelSizeT kEntrySize = 8;
  static constexpr bool kWriteNeedsEntry = true;
  static constexpr bool kReadNeedsEntry = false;
  static QelUint WrittenMediaSsrc(const Record*) { return 0; }
  static void CheckMediaSsrc(const Record* record) {
    if (record->mediaSsrc != 0) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRtcp, "Non-zero SSRC of media source in RTCP TMMBR message");
    }
  }
  static void Put(const Entry* entry, RtcpOut& out) {
    out.Put32(entry->ssrc);
    out.Put32(entry->mxtbr);
  }
  static void Get(Entry* entry, RtcpIn& in) {
    entry->ssrc = in.Get32();
    entry->mxtbr = in.Get32();
  }
};

using TmmbrKind = EntryFeedbackKind<TmmbrPolicy>;
using RtcpRtpfbUnknownKind = DataFeedbackKind<QelRtcpRtpfbUnknown, true>;

constinit const QelRtcpSubpacketOps kNackRow = Row<NackKind>::Ops(QEL_RTCPPACKETTYPE_Rtpfb);
constinit const QelRtcpSubpacketOps kTmmbrRow = Row<TmmbrKind>::Ops(QEL_RTCPPACKETTYPE_Rtpfb);
constinit const QelRtcpSubpacketOps kFmt3Row = Row<Fmt3Kind>::Ops(QEL_RTCPPACKETTYPE_Rtpfb);
constinit const QelRtcpSubpacketOps kUnknownRtpfbRow = Row<RtcpRtpfbUnknownKind>::Ops(QEL_RTCPPACKETTYPE_Rtpfb);

struct RtpfbSelect {
  static const QelRtcpSubpacketOps* Of(const QelRtcpSubpacket* subpacket) {
    return RtpfbRowOf(subpacket->rtpfb.header.fmt);
  }
  static const QelRtcpSubpacketOps* ForBody(RtcpIn, QelUint, QelUint count) { return RtpfbRowOf(count); }
};

bool RtcpRtpfbIsKnownFmt(QelUint fmt) { return fmt == kNack || fmt == kTmmbr || fmt == kFmt3 || fmt == kOldAbafb; }

bool RtcpRtpfbFmtInRange(QelUint fmt) {
  if (fmt < 32) return true;
  QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Unknown Transport Layer Feedback type is not in the range 0 - 31");
  return false;
}

}  // namespace

const QelRtcpSubpacketOps* RtpfbRowOf(QelUint fmt) {
  switch (fmt) {
    case kNack: return &kNackRow;
    case kTmmbr: return &kTmmbrRow;
    case kFmt3: return &kFmt3Row;
    case kOldAbafb: return &kOldAbafbRow;
    default: return &kUnknownRtpfbRow;
  }
}

constinit const QelRtcpSubpacketOps kRtpfbRow = Level<RtpfbSelect>::Ops(QEL_RTCPPACKETTYPE_Rtpfb);

}  // namespace qel::rtp

using namespace qel::rtp;

QelRtcpSubpacket* QelRtcpRtpfbConstructCopy(QelRtcpSubpacket* target, const QelRtcpSubpacket* source,
                                            QelAllocator* allocator) {
  return kRtpfbRow.ConstructCopy(target, source, allocator);
}
void QelRtcpRtpfbDestruct(QelRtcpSubpacket* subpacket) { kRtpfbRow.Destruct(subpacket); }
QelBool QelRtcpRtpfbAssign(QelRtcpSubpacket* target, const QelRtcpSubpacket* source) {
  return kRtpfbRow.Assign(target, source);
}
QelAllocator* QelRtcpRtpfbGetAllocator(const QelRtcpSubpacket* subpacket) { return kRtpfbRow.GetAllocator(subpacket); }

QelRtcpSubpacket* QelRtcpRtpfbUnknownConstructFull(QelRtcpSubpacket* subpacket, QelUint fmt, QelUint senderSsrc,
                                                   QelUint mediaSsrc, const QelString* data, QelAllocator* allocator) {
  if (RtcpRtpfbIsKnownFmt(fmt)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Type field for unknown feedback is actually a known type");
    return nullptr;
  }
  if (data->length % 4 != 0) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Length of unknown subpacket data is not a multiple of 4");
    return nullptr;
  }
  if (!RtcpRtpfbFmtInRange(fmt)) return nullptr;
  QelRtcpRtpfbUnknown* record = &subpacket->rtpfb.unknown;
  RtcpRtpfbUnknownKind::Init(record, allocator);
  if (QelStringAssign(&record->data, data) == nullptr) {
    RtcpRtpfbUnknownKind::Destroy(record);
    return nullptr;
  }
  record->type = QEL_RTCPPACKETTYPE_Rtpfb;
  record->fmt = fmt;
  record->senderSsrc = senderSsrc;
  record->mediaSsrc = mediaSsrc;
  return subpacket;
}

QelBool QelRtcpRtpfbUnknownSetFeedbackMessageType(QelRtcpSubpacket* subpacket, QelUint fmt) {
  if (!RtcpRtpfbFmtInRange(fmt)) return false;
  subpacket->rtpfb.unknown.fmt = fmt;
  return true;
}

QelBool QelRtcpRtpfbUnknownSetData(QelRtcpSubpacket* subpacket, const QelString* data) {
  if (data->length % 4 != 0) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Length of unknown Transport Layer Feedback data is not a multiple of 4");
    return false;
  }
  return QelStringAssign(&subpacket->rtpfb.unknown.data, data) != nullptr;
}

QelRtcpSubpacket* QelRtcpRtpfbNackConstruct(QelRtcpSubpacket* subpacket, QelUint senderSsrc, QelUint mediaSsrc,
                                            QelUint16 pid, QelUint16 blp) {
  subpacket->rtpfb.nack = QelRtcpRtpfbNack{QEL_RTCPPACKETTYPE_Rtpfb, kNack, senderSsrc, mediaSsrc, pid, blp};
  return subpacket;
}
void QelRtcpRtpfbNackSetPid(QelRtcpSubpacket* subpacket, QelUint16 pid) { subpacket->rtpfb.nack.pid = pid; }
void QelRtcpRtpfbNackSetBlp(QelRtcpSubpacket* subpacket, QelUint16 blp) { subpacket->rtpfb.nack.blp = blp; }

QelRtcpSubpacket* QelRtcpRtpfbFmt3Construct(QelRtcpSubpacket* subpacket, QelUint senderSsrc, QelUint mediaSsrc,
                                            QelUint value) {
  subpacket->rtpfb.fmt3 = QelRtcpRtpfbFmt3{QEL_RTCPPACKETTYPE_Rtpfb, kFmt3, senderSsrc, mediaSsrc, value};
  return subpacket;
}
void QelRtcpRtpfbFmt3SetValue(QelRtcpSubpacket* subpacket, QelUint value) { subpacket->rtpfb.fmt3.value = value; }

QelBool QelRtcpRtpfbTmmbrAssignFromBuffer(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT start,
                                          QelSizeT end, QelUint type, QelUint count) {
  return qel::rtp::kTmmbrRow.AssignFromBuffer(subpacket, packet, start, end, type, count);
}

QelBool QelRtcpTmmbrEntriesWrite(const QelVector_QelRtcpRtpfbTmmbrEntry* entries, QelString* out) {
  return qel::rtp::AppendEntries<qel::rtp::TmmbrPolicy>(entries, out);
}

QelBool QelRtcpTmmbrEntriesRead(const QelString* packet, QelSizeT* position, QelSizeT end,
                                QelVector_QelRtcpRtpfbTmmbrEntry* entries) {
  return qel::rtp::ReadEntries<qel::rtp::TmmbrPolicy>(packet, position, end, entries);
}
