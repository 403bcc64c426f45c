// The system's own feedback: the older bandwidth feedback (type 205/30) and
// the application-layer messages (type 206/15, the signature "Qx" and a kind).
#include "Os/QelTimeInline.h"
#include "Rtp/Private/QelRtcpFeedbackKind.h"
#include "Rtp/Private/QelRtpLog.h"

namespace qel::rtp {
namespace {

constexpr QelUint kOldAbafbFmt = 30;
constexpr QelUint kAfbFmt = 15;
constexpr QelSizeT kAfbFixed = 16;  // header, two SSRCs, the signature and the kind
// The two ASCII letters that open the system's own application-layer messages.
constexpr QelUint8 kAfbSignature[2] = {'Q', 'x'};

QelUint DelayOf(const QelRtcpFeedbackDelay& delay, bool isTime) {
  if (!isTime) return static_cast<QelUint>(delay.delay);
  return static_cast<QelUint>((QelTimeGetCurrentMonotonicTime() - delay.referenceTime) / 1000);
}

struct OldAbafbKind : PlainFeedbackKind<QelRtcpRtpfbOldAbafb> {
  static QelSizeT Length(const Record*) { return 32; }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    WriteFeedbackSsrcs(record, out);
    out.Put32(record->timestamp);
    out.Put32(DelayOf(record->delay, record->delayIsTime));
    out.Put32(record->rate);
    out.Put32(record->loss);
    out.Put32(record->extra);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!ReadFeedbackHeader(record, in, type, count) || in.Left() != 20) return false;
    record->timestamp = in.Get32();
    record->delay.delay = in.Get32();
    record->delayIsTime = false;
    record->rate = in.Get32();
    record->loss = in.Get32();
    record->extra = in.Get32();
    return true;
  }
};

// Every application-layer kind opens its FCI with the signature and its kind.
void PutMessageType(QelUint messageType, RtcpOut& out) {
  out.Put8(kAfbSignature[0]);
  out.Put8(kAfbSignature[1]);
  out.Put16(messageType);
}

template <class Record>
void WriteAfbOpening(const Record* record, RtcpOut& out) {
  WriteFeedbackSsrcs(record, out);
  PutMessageType(record->afbKind, out);
}

template <class Record>
bool ReadAfbOpening(Record* record, RtcpIn& in, QelUint type, QelUint count) {
  if (!ReadFeedbackHeader(record, in, type, count) || !in.Has(4)) return false;
  in.Skip(2);
  record->afbKind = in.Get16();
  return true;
}

struct AbafbKind : PlainFeedbackKind<QelRtcpPsfbAfbAbafb> {
  static QelSizeT Length(const Record*) { return 44; }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    if (record->averageArrivalDifference == 0) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRtcpFeedback,
                  "Average arrival difference is 0 when encoding a PSFB AFB ABAFB packet.");
    }
    WriteAfbOpening(record, out);
    out.Put32(record->timestamp);
    out.Put32(DelayOf(record->delay, record->delayIsTime));
    out.Put32(record->rate);
    out.Put32(record->loss);
    out.Put32(record->abaRate);
    out.Put32(static_cast<QelUint>(record->averageDelayDifference));
    out.Put32(record->averageArrivalDifference);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!ReadAfbOpening(record, in, type, count) || !in.Has(28)) return false;
    record->timestamp = in.Get32();
    record->delay.delay = in.Get32();
    record->delayIsTime = false;
    record->rate = in.Get32();
    record->loss = in.Get32();
    record->abaRate = in.Get32();
    record->averageDelayDifference = static_cast<QelInt>(in.Get32());
    record->averageArrivalDifference = in.Get32();
    return true;
  }
};

struct AlbrKind : PlainFeedbackKind<QelRtcpPsfbAfbAlbr> {
  static QelSizeT Length(const Record*) { return 20; }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    WriteAfbOpening(record, out);
    out.Put32(record->bitrate);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!ReadAfbOpening(record, in, type, count) || !in.Has(4)) return false;
    record->bitrate = in.Get32();
    return true;
  }
};

struct ShowAckKind : PlainFeedbackKind<QelRtcpPsfbAfbShowAck> {
  static QelSizeT Length(const Record*) { return 24; }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    WriteAfbOpening(record, out);
    out.Put32(record->showSender);
    out.Put8(record->sequenceNumber);
    out.PutZeros(3);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!ReadAfbOpening(record, in, type, count) || !in.Has(5)) return false;
    record->showSender = in.Get32();
    record->sequenceNumber = static_cast<QelUint8>(in.Get8());
    return true;
  }
};

// Bytes that hold the value, 1 for 0.
QelUint ValueBytes(QelUint64 value) {
  QelUint n = 1;
  while (n < 8 && (value >> (8 * n)) != 0) ++n;
  return n;
}

struct ShowKind {
  using Record = QelRtcpPsfbAfbShow;
  static bool Init(Record* record, QelAllocator* allocator) {
    QelVector_QelRtcpShowParameterConstructDefault(&record->parameters, allocator);
    return true;
  }
  static void Destroy(Record* record) { QelVector_QelRtcpShowParameterDestruct(&record->parameters); }
  static bool Copy(Record* target, const Record* source) {
    if (QelVector_QelRtcpShowParameterAssign(&target->parameters, &source->parameters) == nullptr) return false;
    CopyFeedbackHeader(target, source);
    target->afbKind = source->afbKind;
    target->sequenceNumber = source->sequenceNumber;
    return true;
  }
  static QelAllocator* Allocator(const Record* record) { return record->parameters.allocator; }
  static QelUint Count(const Record* record) { return record->fmt; }
  static QelSizeT Length(const Record* record) {
    QelSizeT length = kAfbFixed + 1;
    for (const QelRtcpShowParameter* p = record->parameters.begin; p != record->parameters.end; ++p) {
      length += 1 + ValueBytes(p->value);
    }
    return RoundUp4(length);
  }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    const QelUint8* start = out.p - 4;
    WriteAfbOpening(record, out);
    out.Put8(record->sequenceNumber);
    for (const QelRtcpShowParameter* p = record->parameters.begin; p != record->parameters.end; ++p) {
      const QelUint n = ValueBytes(p->value);
      out.Put8((static_cast<QelUint>(p->type) << 3) | (n - 1));
      for (QelUint i = n; i-- > 0;) out.Put8(static_cast<QelUint>(p->value >> (8 * i)));
    }
    out.PutZeros(Length(record) - static_cast<QelSizeT>(out.p - start));
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!ReadAfbOpening(record, in, type, count) || !in.Has(1)) return false;
    record->sequenceNumber = static_cast<QelUint8>(in.Get8());
    QelVector_QelRtcpShowParameterClear(&record->parameters);
    while (in.Has(1)) {
      const QelUint head = in.Get8();
      if (head == 0) {
        while (in.Has(1)) {
          if (in.Get8() != 0) return false;
        }
        break;
      }
      // Type 0 is no parameter: written back, its head byte could be the zero that ends the list.
      const QelUint n = (head & 7) + 1;
      if ((head >> 3) == 0 || !in.Has(n)) return false;
      QelRtcpShowParameter parameter{static_cast<QelInt>(head >> 3), 0};
      for (QelUint i = 0; i < n; ++i) parameter.value = (parameter.value << 8) | in.Get8();
      if (!QelVector_QelRtcpShowParameterPushBack(&record->parameters, &parameter)) return false;
    }
    return true;
  }
};

constexpr QelSizeT kMaxLirData = 65535;

// Bytes of the entries; 0 when one's data is too long for its length field.
QelSizeT LirEntriesLength(const QelVector_QelRtcpPsfbAfbLirEntry* entries) {
  QelSizeT length = 0;
  for (const QelRtcpPsfbAfbLirEntry* e = entries->begin; e != entries->end; ++e) {
    if (e->data.length > kMaxLirData) return 0;
    length += 8 + RoundUp4(e->data.length);
  }
  return length;
}

void PutLirEntries(const QelVector_QelRtcpPsfbAfbLirEntry* entries, RtcpOut& out) {
  for (const QelRtcpPsfbAfbLirEntry* e = entries->begin; e != entries->end; ++e) {
    out.Put32(e->ssrc);
    out.Put8(e->layerIndex);
    out.Put8(e->payloadType & 0x7F);
    out.Put16(static_cast<QelUint>(e->data.length));
    out.PutString(&e->data);
    out.PutZeros(RoundUp4(e->data.length) - e->data.length);
  }
}

struct LirKind {
  using Record = QelRtcpPsfbAfbLir;
  static bool Init(Record* record, QelAllocator* allocator) {
    QelVector_QelRtcpPsfbAfbLirEntryConstructDefault(&record->entries, allocator);
    return true;
  }
  static void Destroy(Record* record) { QelVector_QelRtcpPsfbAfbLirEntryDestruct(&record->entries); }
  static bool Copy(Record* target, const Record* source) {
    if (QelVector_QelRtcpPsfbAfbLirEntryAssign(&target->entries, &source->entries) == nullptr) return false;
    CopyFeedbackHeader(target, source);
    target->afbKind = source->afbKind;
    return true;
  }
  static QelAllocator* Allocator(const Record* record) { return record->entries.allocator; }
  static QelUint Count(const Record* record) { return record->fmt; }
  static QelSizeT Length(const Record* record) {
    const QelSizeT entries = LirEntriesLength(&record->entries);
    return entries == 0 && !QelVector_QelRtcpPsfbAfbLirEntryIsEmpty(&record->entries) ? 0 : kAfbFixed + entries;
  }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    WriteAfbOpening(record, out);
    PutLirEntries(&record->entries, out);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!ReadAfbOpening(record, in, type, count) || !in.Has(8)) return false;
    QelSizeT index = 0;
    while (in.Has(1)) {
      if (!in.Has(8)) return false;
      if (index == QelVector_QelRtcpPsfbAfbLirEntrySize(&record->entries)) {
        QelRtcpPsfbAfbLirEntry empty{0, 0, 0, {}};
        QelStringConstructDefault(&empty.data, record->entries.allocator);
        if (!QelVector_QelRtcpPsfbAfbLirEntryPushBack(&record->entries, &empty)) return false;
      }
      QelRtcpPsfbAfbLirEntry* e = record->entries.begin + index++;
      e->ssrc = in.Get32();
      e->layerIndex = static_cast<QelUint8>(in.Get8());
      e->payloadType = static_cast<QelUint8>(in.Get8());
      const QelSizeT length = in.Get16();
      if (e->payloadType >= 128 || !in.Has(RoundUp4(length)) || !in.GetString(&e->data, length)) return false;
      in.Skip(RoundUp4(length) - length);
    }
    QelVector_QelRtcpPsfbAfbLirEntryEraseRange(&record->entries, record->entries.begin + index, record->entries.end);
    return true;
  }
};

// Raw application-layer messages keep everything after the two SSRCs.
struct AfbUnknownKind {
  using Record = QelRtcpPsfbAfbUnknown;
  static bool Init(Record* record, QelAllocator* allocator) {
    QelStringConstructDefault(&record->data, allocator);
    return true;
  }
  static void Destroy(Record* record) { QelStringDestruct(&record->data); }
  static bool Copy(Record* target, const Record* source) {
    if (QelStringAssign(&target->data, &source->data) == nullptr) return false;
    CopyFeedbackHeader(target, source);
    target->afbKind = source->afbKind;
    return true;
  }
  static QelAllocator* Allocator(const Record* record) { return record->data.allocator; }
  static QelUint Count(const Record* record) { return record->fmt; }
  static QelSizeT Length(const Record* record) { return record->data.length % 4 != 0 ? 0 : 12 + record->data.length; }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    WriteFeedbackSsrcs(record, out);
    out.PutString(&record->data);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!ReadFeedbackHeader(record, in, type, count)) return false;
    record->afbKind = QEL_RTCPPSFBAFBKIND_Unknown;
    return in.GetString(&record->data, in.Left());
  }
};

constinit const QelRtcpSubpacketOps kAfbUnknownRow = Row<AfbUnknownKind>::Ops(QEL_RTCPPACKETTYPE_Psfb);
constinit const QelRtcpSubpacketOps kAbafbRow = Row<AbafbKind>::Ops(QEL_RTCPPACKETTYPE_Psfb);
constinit const QelRtcpSubpacketOps kAlbrRow = Row<AlbrKind>::Ops(QEL_RTCPPACKETTYPE_Psfb);
constinit const QelRtcpSubpacketOps kShowRow = Row<ShowKind>::Ops(QEL_RTCPPACKETTYPE_Psfb);
constinit const QelRtcpSubpacketOps kShowAckRow = Row<ShowAckKind>::Ops(QEL_RTCPPACKETTYPE_Psfb);
constinit const QelRtcpSubpacketOps kLirRow = Row<LirKind>::Ops(QEL_RTCPPACKETTYPE_Psfb);

struct AfbSelect {
  static const QelRtcpSubpacketOps* Of(const QelRtcpSubpacket* subpacket) {
    return AfbRowOf(subpacket->psfb.afb.unknown.afbKind);
  }
  static const QelRtcpSubpacketOps* ForBody(RtcpIn body, QelUint, QelUint) { return AfbRowOf(AfbKindOfBody(body)); }
};

}  // namespace

QelUint AfbKindOfBody(RtcpIn body) {
  if (!body.Has(12)) return QEL_RTCPPSFBAFBKIND_Unknown;
  body.Skip(8);
  if (body.Get8() != kAfbSignature[0] || body.Get8() != kAfbSignature[1]) return QEL_RTCPPSFBAFBKIND_Unknown;
  const QelUint kind = body.Get16();
  return kind >= QEL_RTCPPSFBAFBKIND_Abafb && kind <= QEL_RTCPPSFBAFBKIND_Lir ? kind : QEL_RTCPPSFBAFBKIND_Unknown;
}

const QelRtcpSubpacketOps* AfbRowOf(QelUint afbKind) {
  switch (afbKind) {
    case QEL_RTCPPSFBAFBKIND_Abafb: return &kAbafbRow;
    case QEL_RTCPPSFBAFBKIND_Albr: return &kAlbrRow;
    case QEL_RTCPPSFBAFBKIND_Show: return &kShowRow;
    case QEL_RTCPPSFBAFBKIND_ShowAck: return &kShowAckRow;
    case QEL_RTCPPSFBAFBKIND_Lir: return &kLirRow;
    default: return &kAfbUnknownRow;
  }
}

constinit const QelRtcpSubpacketOps kOldAbafbRow = Row<OldAbafbKind>::Ops(QEL_RTCPPACKETTYPE_Rtpfb);
constinit const QelRtcpSubpacketOps kAfbRow = Level<AfbSelect>::Ops(QEL_RTCPPACKETTYPE_Psfb);

}  // namespace qel::rtp

using namespace qel::rtp;

QelRtcpSubpacket* QelRtcpPsfbAfbConstructCopy(QelRtcpSubpacket* target, const QelRtcpSubpacket* source,
                                              QelAllocator* allocator) {
  return kAfbRow.ConstructCopy(target, source, allocator);
}
void QelRtcpPsfbAfbDestruct(QelRtcpSubpacket* subpacket) { kAfbRow.Destruct(subpacket); }
QelBool QelRtcpPsfbAfbAssign(QelRtcpSubpacket* target, const QelRtcpSubpacket* source) {
  return kAfbRow.Assign(target, source);
}
QelAllocator* QelRtcpPsfbAfbGetAllocator(const QelRtcpSubpacket* subpacket) { return kAfbRow.GetAllocator(subpacket); }

namespace {

QelRtcpSubpacket* BuildOldAbafb(QelRtcpSubpacket* subpacket, QelUint senderSsrc, QelUint timestamp,
                                QelRtcpFeedbackDelay delay, bool isTime, QelUint rate, QelUint loss, QelUint extra) {
  subpacket->rtpfb.oldAbafb = QelRtcpRtpfbOldAbafb{
      QEL_RTCPPACKETTYPE_Rtpfb, kOldAbafbFmt, senderSsrc, 0, timestamp, delay, rate, loss, extra, isTime};
  return subpacket;
}

QelRtcpSubpacket* BuildAbafb(QelRtcpSubpacket* subpacket, QelUint senderSsrc, QelUint timestamp,
                             QelRtcpFeedbackDelay delay, bool isTime, QelUint rate, QelUint loss, QelUint abaRate,
                             QelInt averageDelayDifference, QelUint averageArrivalDifference) {
  subpacket->psfb.afb.abafb = QelRtcpPsfbAfbAbafb{QEL_RTCPPACKETTYPE_Psfb,
                                                  kAfbFmt,
                                                  senderSsrc,
                                                  0,
                                                  QEL_RTCPPSFBAFBKIND_Abafb,
                                                  timestamp,
                                                  delay,
                                                  rate,
                                                  loss,
                                                  abaRate,
                                                  averageDelayDifference,
                                                  isTime,
                                                  averageArrivalDifference};
  return subpacket;
}

QelRtcpFeedbackDelay Delay(QelUint delay) {
  QelRtcpFeedbackDelay value;
  value.delay = delay;
  return value;
}

QelRtcpFeedbackDelay Time(QelTime time) {
  QelRtcpFeedbackDelay value;
  value.referenceTime = time;
  return value;
}

}  // namespace

QelRtcpSubpacket* QelRtcpRtpfbOldAbafbConstructWithDelay(QelRtcpSubpacket* subpacket, QelUint senderSsrc,
                                                         QelUint timestamp, QelUint delay, QelUint rate, QelUint loss,
                                                         QelUint extra) {
  return BuildOldAbafb(subpacket, senderSsrc, timestamp, Delay(delay), false, rate, loss, extra);
}
QelRtcpSubpacket* QelRtcpRtpfbOldAbafbConstructWithTime(QelRtcpSubpacket* subpacket, QelUint senderSsrc,
                                                        QelUint timestamp, QelTime referenceTime, QelUint rate,
                                                        QelUint loss, QelUint extra) {
  return BuildOldAbafb(subpacket, senderSsrc, timestamp, Time(referenceTime), true, rate, loss, extra);
}
QelUint QelRtcpRtpfbOldAbafbGetDelay(const QelRtcpSubpacket* subpacket) {
  return DelayOf(subpacket->rtpfb.oldAbafb.delay, subpacket->rtpfb.oldAbafb.delayIsTime);
}
void QelRtcpRtpfbOldAbafbSetDelay(QelRtcpSubpacket* subpacket, QelUint delay) {
  subpacket->rtpfb.oldAbafb.delay = Delay(delay);
  subpacket->rtpfb.oldAbafb.delayIsTime = false;
}
void QelRtcpRtpfbOldAbafbSetTime(QelRtcpSubpacket* subpacket, QelTime referenceTime) {
  subpacket->rtpfb.oldAbafb.delay = Time(referenceTime);
  subpacket->rtpfb.oldAbafb.delayIsTime = true;
}
void QelRtcpRtpfbOldAbafbSetRate(QelRtcpSubpacket* subpacket, QelUint rate) { subpacket->rtpfb.oldAbafb.rate = rate; }
void QelRtcpRtpfbOldAbafbSetLoss(QelRtcpSubpacket* subpacket, QelUint loss) { subpacket->rtpfb.oldAbafb.loss = loss; }
void QelRtcpRtpfbOldAbafbSetExtra(QelRtcpSubpacket* subpacket, QelUint extra) {
  subpacket->rtpfb.oldAbafb.extra = extra;
}

QelRtcpSubpacket* QelRtcpPsfbAfbUnknownConstruct(QelRtcpSubpacket* subpacket, QelUint senderSsrc, QelUint mediaSsrc,
                                                 const QelString* data) {
  if (data->length % 4 != 0) return nullptr;
  QelRtcpPsfbAfbUnknown* record = &subpacket->psfb.afb.unknown;
  if (QelStringConstructCopy(&record->data, data) == nullptr) return nullptr;
  record->type = QEL_RTCPPACKETTYPE_Psfb;
  record->fmt = kAfbFmt;
  record->senderSsrc = senderSsrc;
  record->mediaSsrc = mediaSsrc;
  record->afbKind = QEL_RTCPPSFBAFBKIND_Unknown;
  return subpacket;
}

QelBool QelRtcpPsfbAfbUnknownSetData(QelRtcpSubpacket* subpacket, const QelString* data) {
  return data->length % 4 == 0 && QelStringAssign(&subpacket->psfb.afb.unknown.data, data) != nullptr;
}

QelRtcpSubpacket* QelRtcpPsfbAfbAbafbConstructWithDelay(QelRtcpSubpacket* subpacket, QelUint senderSsrc,
                                                        QelUint timestamp, QelUint delay, QelUint rate, QelUint loss,
                                                        QelUint abaRate, QelInt averageDelayDifference,
                                                        QelUint averageArrivalDifference) {
  return BuildAbafb(subpacket, senderSsrc, timestamp, Delay(delay), false, rate, loss, abaRate, averageDelayDifference,
                    averageArrivalDifference);
}
QelRtcpSubpacket* QelRtcpPsfbAfbAbafbConstructWithTime(QelRtcpSubpacket* subpacket, QelUint senderSsrc,
                                                       QelUint timestamp, QelTime referenceTime, QelUint rate,
                                                       QelUint loss, QelUint abaRate, QelInt averageDelayDifference,
                                                       QelUint averageArrivalDifference) {
  return BuildAbafb(subpacket, senderSsrc, timestamp, Time(referenceTime), true, rate, loss, abaRate,
                    averageDelayDifference, averageArrivalDifference);
}
QelUint QelRtcpPsfbAfbAbafbGetDelay(const QelRtcpSubpacket* subpacket) {
  return DelayOf(subpacket->psfb.afb.abafb.delay, subpacket->psfb.afb.abafb.delayIsTime);
}
void QelRtcpPsfbAfbAbafbSetTimestamp(QelRtcpSubpacket* subpacket, QelUint timestamp) {
  subpacket->psfb.afb.abafb.timestamp = timestamp;
}
void QelRtcpPsfbAfbAbafbSetDelay(QelRtcpSubpacket* subpacket, QelUint delay) {
  subpacket->psfb.afb.abafb.delay = Delay(delay);
  subpacket->psfb.afb.abafb.delayIsTime = false;
}
void QelRtcpPsfbAfbAbafbSetTime(QelRtcpSubpacket* subpacket, QelTime referenceTime) {
  subpacket->psfb.afb.abafb.delay = Time(referenceTime);
  subpacket->psfb.afb.abafb.delayIsTime = true;
}
void QelRtcpPsfbAfbAbafbSetRate(QelRtcpSubpacket* subpacket, QelUint rate) { subpacket->psfb.afb.abafb.rate = rate; }
void QelRtcpPsfbAfbAbafbSetLoss(QelRtcpSubpacket* subpacket, QelUint loss) { subpacket->psfb.afb.abafb.loss = loss; }
void QelRtcpPsfbAfbAbafbSetAbaRate(QelRtcpSubpacket* subpacket, QelUint abaRate) {
  subpacket->psfb.afb.abafb.abaRate = abaRate;
}
void QelRtcpPsfbAfbAbafbSetAverageDelayDifference(QelRtcpSubpacket* subpacket, QelInt averageDelayDifference) {
  subpacket->psfb.afb.abafb.averageDelayDifference = averageDelayDifference;
}
void QelRtcpPsfbAfbAbafbSetAverageArrivalDifference(QelRtcpSubpacket* subpacket, QelUint averageArrivalDifference) {
  subpacket->psfb.afb.abafb.averageArrivalDifference = averageArrivalDifference;
}

QelRtcpSubpacket* QelRtcpPsfbAfbAlbrConstruct(QelRtcpSubpacket* subpacket, QelUint senderSsrc, QelUint bitrate) {
  subpacket->psfb.afb.albr =
      QelRtcpPsfbAfbAlbr{QEL_RTCPPACKETTYPE_Psfb, kAfbFmt, senderSsrc, 0, QEL_RTCPPSFBAFBKIND_Albr, bitrate};
  return subpacket;
}
void QelRtcpPsfbAfbAlbrSetBitrate(QelRtcpSubpacket* subpacket, QelUint bitrate) {
  subpacket->psfb.afb.albr.bitrate = bitrate;
}

QelRtcpShowParameter* QelRtcpShowParameterConstruct(QelRtcpShowParameter* parameter, QelInt type, QelUint64 value) {
  bool accepted;
  switch (type) {
    case 1: accepted = value <= 1; break;
    case 2: accepted = value <= 15; break;
    case 3:
    case 4:
    case 5:
    case 6: accepted = value != 0; break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: accepted = true; break;
    case 13: accepted = value >= 12; break;
    default: accepted = false;
  }
  if (!accepted) return nullptr;
  parameter->type = type;
  parameter->value = value;
  return parameter;
}

void QelRtcpPsfbAfbLirEntryDestruct(QelRtcpPsfbAfbLirEntry* entry) { QelStringDestruct(&entry->data); }

QelBool QelRtcpPsfbAfbWriteMessageType(QelString* out, QelUint messageType) {
  return AppendWritten(out, 4, [&](RtcpOut& writer) { PutMessageType(messageType, writer); });
}

QelBool QelRtcpPsfbAfbReadMessageType(const QelString* packet, QelSizeT* position, QelSizeT end, QelUint* messageType) {
  RtcpIn in;
  if (!SpanOf(packet, *position, end, &in) || !in.Has(4)) return false;
  if (in.Get8() != kAfbSignature[0] || in.Get8() != kAfbSignature[1]) return false;
  *messageType = in.Get16();
  *position += 4;
  return true;
}

QelUint QelRtcpGetValueByteCount(QelUint64 value) { return ValueBytes(value); }

QelSizeT QelRtcpPsfbAfbShowGetPacketLength(const QelRtcpSubpacket* subpacket) {
  return kShowRow.GetPacketLength(subpacket);
}

QelBool QelRtcpLirEntriesWrite(const QelVector_QelRtcpPsfbAfbLirEntry* entries, QelString* out) {
  const QelSizeT length = LirEntriesLength(entries);
  if (length == 0 && !QelVector_QelRtcpPsfbAfbLirEntryIsEmpty(entries)) return false;
  return AppendWritten(out, length, [&](RtcpOut& writer) { PutLirEntries(entries, writer); });
}
