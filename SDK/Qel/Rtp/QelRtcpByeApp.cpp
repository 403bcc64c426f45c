// BYE, APP and the raw kind that keeps any other packet type.
#include "Rtp/Private/QelRtcpKind.h"
#include "Rtp/Private/QelRtpLog.h"

namespace qel::rtp {
namespace {

constexpr QelSizeT kMaxSources = 31;
constexpr QelSizeT kMaxReason = 255;

bool SourcesInRange(const QelVector_QelRtcpSsrc* sources) {
  const QelSizeT count = QelVector_QelRtcpSsrcSize(sources);
  if (count >= 1 && count <= kMaxSources) return true;
  QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Number of sources for bye subpacket is not in the range 1 -- 31.");
  return false;
}

bool ReasonInRange(const QelString* reason) {
  if (reason->length <= kMaxReason) return true;
  QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Length of bye subpacket reason is greater than 255");
  return false;
}

struct ByeKind {
  using Record = QelRtcpBye;
  static bool Init(Record* record, QelAllocator* allocator) {
    record->type = QEL_RTCPPACKETTYPE_Bye;
    QelVector_QelRtcpSsrcConstructDefault(&record->sources, allocator);
    QelStringConstructDefault(&record->reason, allocator);
    return true;
  }
  static void Destroy(Record* record) {
    QelVector_QelRtcpSsrcDestruct(&record->sources);
    QelStringDestruct(&record->reason);
  }
  static bool Copy(Record* target, const Record* source) {
    return QelVector_QelRtcpSsrcAssign(&target->sources, &source->sources) != nullptr &&
           QelStringAssign(&target->reason, &source->reason) != nullptr;
  }
  static QelAllocator* Allocator(const Record* record) { return record->reason.allocator; }
  static QelUint Count(const Record* record) {
    return static_cast<QelUint>(QelVector_QelRtcpSsrcSize(&record->sources));
  }
  static QelSizeT Length(const Record* record) {
    if (!SourcesInRange(&record->sources) || record->reason.length > kMaxReason) return 0;
    const QelSizeT reason = record->reason.length == 0 ? 0 : RoundUp4(record->reason.length + 1);
    return 4 + 4 * QelVector_QelRtcpSsrcSize(&record->sources) + reason;
  }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    for (const QelRtcpSsrc* ssrc = record->sources.begin; ssrc != record->sources.end; ++ssrc) out.Put32(*ssrc);
    if (record->reason.length != 0) {
      out.Put8(static_cast<QelUint>(record->reason.length));
      out.PutString(&record->reason);
      out.PutZeros(RoundUp4(record->reason.length + 1) - record->reason.length - 1);
    }
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint, QelUint count) {
    if (count == 0 || !in.Has(4 * QelSizeT{count})) return false;
    const QelRtcpSsrc zero = 0;
    if (!QelVector_QelRtcpSsrcResize(&record->sources, count, &zero)) return false;
    for (QelRtcpSsrc* ssrc = record->sources.begin; ssrc != record->sources.end; ++ssrc) *ssrc = in.Get32();
    if (in.Left() == 0) {
      QelStringClear(&record->reason);
      return true;
    }
    const QelSizeT length = in.Get8();
    if (in.Left() + 1 != RoundUp4(length + 1)) return false;
    return in.GetString(&record->reason, length);
  }
};

struct AppKind {
  using Record = QelRtcpApp;
  static bool Init(Record* record, QelAllocator* allocator) {
    record->type = QEL_RTCPPACKETTYPE_App;
    QelStringConstructDefault(&record->name, allocator);
    QelStringConstructDefault(&record->data, allocator);
    return true;
  }
  static void Destroy(Record* record) {
    QelStringDestruct(&record->name);
    QelStringDestruct(&record->data);
  }
  static bool Copy(Record* target, const Record* source) {
    if (QelStringAssign(&target->name, &source->name) == nullptr ||
        QelStringAssign(&target->data, &source->data) == nullptr) {
      return false;
    }
    target->ssrc = source->ssrc;
    return true;
  }
  static QelAllocator* Allocator(const Record* record) { return record->name.allocator; }
  static QelUint Count(const Record*) { return 0; }
  static QelSizeT Length(const Record* record) {
    return record->name.length != 4 ? 0 : RoundUp4(8 + record->name.length + record->data.length);
  }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    out.Put32(record->ssrc);
    out.PutString(&record->name);
    out.PutString(&record->data);
    out.PutZeros(RoundUp4(record->data.length) - record->data.length);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint, QelUint) {
    if (!in.Has(8)) return false;
    if (in.Left() % 4 != 0) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Length of application data is not a multiple of 4 octets");
      return false;
    }
    record->ssrc = in.Get32();
    return in.GetString(&record->name, 4) && in.GetString(&record->data, in.Left());
  }
};

struct UnknownKind {
  using Record = QelRtcpUnknown;
  static bool Init(Record* record, QelAllocator* allocator) {
    QelStringConstructDefault(&record->data, allocator);
    return true;
  }
  static void Destroy(Record* record) { QelStringDestruct(&record->data); }
  static bool Copy(Record* target, const Record* source) {
    if (QelStringAssign(&target->data, &source->data) == nullptr) return false;
    target->type = source->type;
    target->subtype = source->subtype;
    return true;
  }
  static QelAllocator* Allocator(const Record* record) { return record->data.allocator; }
  static QelUint Count(const Record* record) { return record->subtype; }
  static QelSizeT Length(const Record* record) { return record->data.length % 4 != 0 ? 0 : 4 + record->data.length; }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    out.PutString(&record->data);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!in.GetString(&record->data, in.Left())) return false;
    record->type = type;
    record->subtype = static_cast<QelUint8>(count);
    return true;
  }
};

bool IsKnownType(QelUint type) { return type >= QEL_RTCPPACKETTYPE_Sr && type <= QEL_RTCPPACKETTYPE_Psfb; }

bool SubtypeInRange(QelUint subtype) {
  if ((subtype & 0xFF) < 32) return true;
  QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Unknown subpacket subtype is not in the range 0 - 31");
  return false;
}

bool DataIsWords(const QelString* data) {
  if (data->length % 4 == 0) return true;
  QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Length of unknown subpacket data is not a multiple of 4");
  return false;
}

}  // namespace

constinit const QelRtcpSubpacketOps kByeRow = Row<ByeKind>::Ops(QEL_RTCPPACKETTYPE_Bye);
constinit const QelRtcpSubpacketOps kAppRow = Row<AppKind>::Ops(QEL_RTCPPACKETTYPE_App);
constinit const QelRtcpSubpacketOps kUnknownRow = Row<UnknownKind>::Ops(1);

}  // namespace qel::rtp

using namespace qel::rtp;

QelRtcpSubpacket* QelRtcpUnknownConstructFull(QelRtcpSubpacket* subpacket, QelUint type, QelUint subtype,
                                              const QelString* data, QelAllocator* allocator) {
  if (IsKnownType(type)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Type field for unknown subpacket is actually a known type");
    return nullptr;
  }
  if (!DataIsWords(data) || !SubtypeInRange(subtype)) return nullptr;
  QelRtcpUnknown* record = As<QelRtcpUnknown>(subpacket);
  UnknownKind::Init(record, allocator);
  if (QelStringAssign(&record->data, data) == nullptr) {
    UnknownKind::Destroy(record);
    return nullptr;
  }
  record->type = type;
  record->subtype = static_cast<QelUint8>(subtype);
  return subpacket;
}

QelBool QelRtcpUnknownSetSubtype(QelRtcpSubpacket* subpacket, QelUint subtype) {
  if (!SubtypeInRange(subtype)) return false;
  subpacket->unknown.subtype = static_cast<QelUint8>(subtype);
  return true;
}

QelBool QelRtcpUnknownSetData(QelRtcpSubpacket* subpacket, const QelString* data) {
  return DataIsWords(data) && QelStringAssign(&subpacket->unknown.data, data) != nullptr;
}

QelRtcpSubpacket* QelRtcpAppConstructFull(QelRtcpSubpacket* subpacket, QelUint ssrc, const QelString* name,
                                          const QelString* data, QelAllocator* allocator) {
  if (name->length != 4) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Length of application name is not equal to 4");
    return nullptr;
  }
  QelRtcpApp* record = As<QelRtcpApp>(subpacket);
  AppKind::Init(record, allocator);
  if (QelStringAssign(&record->name, name) == nullptr || QelStringAssign(&record->data, data) == nullptr) {
    AppKind::Destroy(record);
    return nullptr;
  }
  record->ssrc = ssrc;
  return subpacket;
}

QelRtcpSubpacket* QelRtcpByeConstructFull(QelRtcpSubpacket* subpacket, const QelVector_QelRtcpSsrc* sources,
                                          const QelString* reason, QelAllocator* allocator) {
  if (!SourcesInRange(sources) || !ReasonInRange(reason)) return nullptr;
  QelRtcpBye* record = As<QelRtcpBye>(subpacket);
  ByeKind::Init(record, allocator);
  QelRtcpBye source{QEL_RTCPPACKETTYPE_Bye, *sources, *reason};
  if (!ByeKind::Copy(record, &source)) {
    ByeKind::Destroy(record);
    return nullptr;
  }
  return subpacket;
}

QelBool QelRtcpByeSetSources(QelRtcpSubpacket* subpacket, const QelVector_QelRtcpSsrc* sources) {
  return SourcesInRange(sources) && QelVector_QelRtcpSsrcAssign(&subpacket->bye.sources, sources) != nullptr;
}

QelBool QelRtcpByeSetReason(QelRtcpSubpacket* subpacket, const QelString* reason) {
  return ReasonInRange(reason) && QelStringAssign(&subpacket->bye.reason, reason) != nullptr;
}
