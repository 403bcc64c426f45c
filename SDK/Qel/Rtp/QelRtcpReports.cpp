// Sender and receiver reports with their report blocks.
#include "Rtp/Private/QelRtcpKind.h"

namespace qel::rtp {
namespace {

constexpr QelSizeT kBlockSize = 24;
constexpr QelSizeT kMaxBlocks = 31;

void WriteBlocks(const QelVector_QelRtcpReportBlock* blocks, RtcpOut& out) {
  for (const QelRtcpReportBlock* block = blocks->begin; block != blocks->end; ++block) {
    out.Put32(block->ssrc);
    out.Put8(block->fractionLost);
    out.Put24(block->cumulativeLost & 0xFFFFFF);
    out.Put32(block->extendedHighestSequence);
    out.Put32(block->jitter);
    out.Put32(block->lastSr);
    out.Put32(block->delaySinceLastSr);
  }
}

bool ReadBlocks(QelVector_QelRtcpReportBlock* blocks, RtcpIn& in, QelUint count) {
  if (!in.Has(count * kBlockSize)) return false;
  const QelRtcpReportBlock empty{};
  if (!QelVector_QelRtcpReportBlockResize(blocks, count, &empty)) return false;
  for (QelRtcpReportBlock* block = blocks->begin; block != blocks->end; ++block) {
    block->ssrc = in.Get32();
    block->fractionLost = static_cast<QelUint8>(in.Get8());
    block->cumulativeLost = in.Get24();
    block->extendedHighestSequence = in.Get32();
    block->jitter = in.Get32();
    block->lastSr = in.Get32();
    block->delaySinceLastSr = in.Get32();
  }
  return true;
}

// What sender and receiver reports share: blocks and extension.
template <class Record>
struct ReportParts {
  static bool Init(Record* record, QelAllocator* allocator) {
    QelVector_QelRtcpReportBlockConstructDefault(&record->reportBlocks, allocator);
    QelStringConstructDefault(&record->extension, allocator);
    return true;
  }
  static void Destroy(Record* record) {
    QelVector_QelRtcpReportBlockDestruct(&record->reportBlocks);
    QelStringDestruct(&record->extension);
  }
  static bool CopyParts(Record* target, const Record* source) {
    return QelVector_QelRtcpReportBlockAssign(&target->reportBlocks, &source->reportBlocks) != nullptr &&
           QelStringAssign(&target->extension, &source->extension) != nullptr;
  }
  static QelAllocator* Allocator(const Record* record) { return record->extension.allocator; }
  static QelUint Count(const Record* record) {
    return static_cast<QelUint>(QelVector_QelRtcpReportBlockSize(&record->reportBlocks));
  }
  static QelSizeT Length(const Record* record, QelSizeT fixed) {
    const QelSizeT blocks = QelVector_QelRtcpReportBlockSize(&record->reportBlocks);
    const QelSizeT length = fixed + kBlockSize * blocks + record->extension.length;
    return blocks > kMaxBlocks || length % 4 != 0 ? 0 : length;
  }
};

struct SrKind : ReportParts<QelRtcpSr> {
  using Record = QelRtcpSr;
  static bool Copy(Record* target, const Record* source) {
    if (!CopyParts(target, source)) return false;
    target->type = source->type;
    target->ssrc = source->ssrc;
    target->ntpTimestamp = source->ntpTimestamp;
    target->rtpTimestamp = source->rtpTimestamp;
    target->packetCount = source->packetCount;
    target->octetCount = source->octetCount;
    return true;
  }
  static QelSizeT Length(const Record* record) { return ReportParts::Length(record, 28); }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    out.Put32(record->ssrc);
    out.Put32(static_cast<QelUint>(record->ntpTimestamp >> 32));
    out.Put32(static_cast<QelUint>(record->ntpTimestamp));
    out.Put32(record->rtpTimestamp);
    out.Put32(record->packetCount);
    out.Put32(record->octetCount);
    WriteBlocks(&record->reportBlocks, out);
    out.PutString(&record->extension);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!in.Has(24)) return false;
    record->type = type;
    record->ssrc = in.Get32();
    const QelUint64 high = in.Get32();
    record->ntpTimestamp = (high << 32) | in.Get32();
    record->rtpTimestamp = in.Get32();
    record->packetCount = in.Get32();
    record->octetCount = in.Get32();
    return ReadBlocks(&record->reportBlocks, in, count) && in.GetString(&record->extension, in.Left());
  }
};

struct RrKind : ReportParts<QelRtcpRr> {
  using Record = QelRtcpRr;
  static bool Copy(Record* target, const Record* source) {
    if (!CopyParts(target, source)) return false;
    target->type = source->type;
    target->ssrc = source->ssrc;
    return true;
  }
  static QelSizeT Length(const Record* record) { return ReportParts::Length(record, 8); }
  static bool WriteBody(const Record* record, RtcpOut& out) {
    out.Put32(record->ssrc);
    WriteBlocks(&record->reportBlocks, out);
    out.PutString(&record->extension);
    return true;
  }
  static bool Read(Record* record, RtcpIn in, QelUint type, QelUint count) {
    if (!in.Has(4)) return false;
    record->type = type;
    record->ssrc = in.Get32();
    return ReadBlocks(&record->reportBlocks, in, count) && in.GetString(&record->extension, in.Left());
  }
};

}  // namespace

constinit const QelRtcpSubpacketOps kSrRow = Row<SrKind>::Ops(QEL_RTCPPACKETTYPE_Sr);
constinit const QelRtcpSubpacketOps kRrRow = Row<RrKind>::Ops(QEL_RTCPPACKETTYPE_Rr);

}  // namespace qel::rtp

QelBool QelRtcpReportBlocksWrite(const QelVector_QelRtcpReportBlock* blocks, QelString* out) {
  const QelSizeT length = qel::rtp::kBlockSize * QelVector_QelRtcpReportBlockSize(blocks);
  return qel::rtp::AppendWritten(out, length,
                                 [&](qel::rtp::RtcpOut& writer) { qel::rtp::WriteBlocks(blocks, writer); });
}
