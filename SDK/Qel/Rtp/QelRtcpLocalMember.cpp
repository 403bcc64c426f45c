// A source this endpoint sends: the sender-report counters, the NTP/RTP
// timestamp association, SDES items, the pending extension and BYE state.
#include "Os/QelTimeInline.h"
#include "Rtp/Private/QelRtcpNtp.h"
#include "Rtp/Private/QelRtpLog.h"
#include "Rtp/QelRtcpMemberData.h"

#include <cinttypes>

using namespace qel::rtp;

namespace {

constexpr QelSizeT kMaxSdesText = 255;

QelRtcpSdesItem* FindItem(const QelRtcpLocalMember* member, QelInt type) {
  for (QelRtcpSdesItem* item = member->sdesItems.begin; item != member->sdesItems.end; ++item) {
    if (item->type == type) return item;
  }
  return nullptr;
}

QelBool MoveExtension(QelRtcpLocalMember* member, QelString* target) {
  if (member->extension.length % 4 != 0) return false;
  if (QelStringAssign(target, &member->extension) == nullptr) return false;
  QelStringClear(&member->extension);
  return true;
}

QelBool ChunkOf(const QelRtcpLocalMember* member, QelRtcpSdesChunk* chunk, const QelRtcpSdesItem* first,
                const QelRtcpSdesItem* last) {
  chunk->ssrc = member->ssrc;
  QelVector_QelRtcpSdesItemClear(&chunk->items);
  for (const QelRtcpSdesItem* item = first; item != last; ++item) {
    if (!QelVector_QelRtcpSdesItemPushBack(&chunk->items, item)) return false;
  }
  return true;
}

}  // namespace

QelRtcpLocalMember* QelRtcpLocalMemberConstruct(QelRtcpLocalMember* member, QelUint ssrc, QelAllocator* allocator) {
  member->ssrc = ssrc;
  member->clockRate = 0;
  member->packetCount = 0;
  member->octetCount = 0;
  member->recentNtp = 0;
  member->recentRtpTimestamp = 0;
  member->recentTime = QEL_TIME_INFINITE;
  QelVector_QelRtcpSdesItemConstructDefault(&member->sdesItems, allocator);
  QelStringConstructDefault(&member->byeReason, allocator);
  QelStringConstructDefault(&member->extension, allocator);
  member->sentSinceReport = false;
  member->byePending = false;
  return member;
}

QelRtcpLocalMember* QelRtcpLocalMemberConstructCopy(QelRtcpLocalMember* member, const QelRtcpLocalMember* other) {
  QelRtcpLocalMemberConstruct(member, other->ssrc, other->extension.allocator);
  if (QelRtcpLocalMemberAssign(member, other) != nullptr) return member;
  QelRtcpLocalMemberDestruct(member);
  return nullptr;
}

QelRtcpLocalMember* QelRtcpLocalMemberAssign(QelRtcpLocalMember* member, const QelRtcpLocalMember* other) {
  if (member == other) return member;
  if (QelVector_QelRtcpSdesItemAssign(&member->sdesItems, &other->sdesItems) == nullptr ||
      QelStringAssign(&member->byeReason, &other->byeReason) == nullptr ||
      QelStringAssign(&member->extension, &other->extension) == nullptr) {
    return nullptr;
  }
  member->ssrc = other->ssrc;
  member->clockRate = other->clockRate;
  member->packetCount = other->packetCount;
  member->octetCount = other->octetCount;
  member->recentNtp = other->recentNtp;
  member->recentRtpTimestamp = other->recentRtpTimestamp;
  member->recentTime = other->recentTime;
  member->sentSinceReport = other->sentSinceReport;
  member->byePending = other->byePending;
  return member;
}

void QelRtcpLocalMemberDestruct(QelRtcpLocalMember* member) {
  QelStringDestruct(&member->extension);
  QelStringDestruct(&member->byeReason);
  QelVector_QelRtcpSdesItemDestruct(&member->sdesItems);
}

void QelRtcpLocalMemberUpdateFromRtp(QelRtcpLocalMember* member, const QelRtpPacket* packet, QelUint payloadOctets,
                                     QelTime captureTime, QelUint clockRate) {
  if (clockRate != 0) member->clockRate = clockRate;
  if (member->clockRate == 0) QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp, "Sending RTP for a packet with sample rate 0");
  if (captureTime == QEL_TIME_INFINITE) {
    if (member->recentTime == QEL_TIME_INFINITE) member->recentRtpTimestamp = packet->timestamp;
  } else {
    member->recentTime = QelTimeGetCurrentMonotonicTime();
    member->recentNtp = NtpFromWallClock(captureTime);
    member->recentRtpTimestamp = packet->timestamp;
  }
  member->packetCount += 1;
  member->octetCount += payloadOctets;
  member->sentSinceReport = true;
}

void QelRtcpLocalMemberSetTimestamps(QelRtcpLocalMember* member, QelUint rtpTimestamp, QelUint64 ntpTimestamp) {
  member->recentRtpTimestamp = rtpTimestamp;
  member->recentNtp = ntpTimestamp;
  member->recentTime = QelTimeGetCurrentMonotonicTime();
}

QelBool QelRtcpLocalMemberPopulateSr(QelRtcpLocalMember* member, QelRtcpSr* sr) {
  if (!member->sentSinceReport) return false;
  sr->type = QEL_RTCPPACKETTYPE_Sr;
  sr->ssrc = member->ssrc;
  sr->packetCount = member->packetCount;
  sr->octetCount = member->octetCount;
  if (member->recentTime == QEL_TIME_INFINITE) {
    sr->ntpTimestamp = 0;
    sr->rtpTimestamp = member->recentRtpTimestamp;
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp,
                "Sending SR for source %lu: never associated timestamps.  NTP=%llu, RTP=%lu.",
                static_cast<unsigned long>(member->ssrc), 0ull, static_cast<unsigned long>(member->recentRtpTimestamp));
  } else {
    const QelTime elapsed = QelTimeGetCurrentMonotonicTime() - member->recentTime;
    const QelUint64 ntpDelta = NtpFromDuration(elapsed);
    const QelInt64 rtpDelta = static_cast<QelInt64>(member->clockRate) * elapsed / kNanosecondsPerSecond;
    sr->ntpTimestamp = member->recentNtp + ntpDelta;
    sr->rtpTimestamp = member->recentRtpTimestamp + static_cast<QelUint>(rtpDelta);
    if (QelLogIsEnabled(QEL_LOGLEVEL_Debug, LogRtcp())) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp,
                  "Sending SR for source %lu, NTP=%llu, RTP=%lu, recent NTP=%llu, recent RTP=%lu, "
                  "elapsed = %lld.%09ld, ntpDelta=%llu, rtpDelta=%lu, sampleRate=%lu",
                  static_cast<unsigned long>(member->ssrc), static_cast<unsigned long long>(sr->ntpTimestamp),
                  static_cast<unsigned long>(sr->rtpTimestamp), static_cast<unsigned long long>(member->recentNtp),
                  static_cast<unsigned long>(member->recentRtpTimestamp),
                  static_cast<long long>(elapsed / kNanosecondsPerSecond),
                  static_cast<long>(elapsed % kNanosecondsPerSecond), static_cast<unsigned long long>(ntpDelta),
                  static_cast<unsigned long>(static_cast<QelUint>(rtpDelta)),
                  static_cast<unsigned long>(member->clockRate));
    }
  }
  if (!MoveExtension(member, &sr->extension)) return false;
  member->sentSinceReport = false;
  return true;
}

QelBool QelRtcpLocalMemberPopulateRr(QelRtcpLocalMember* member, QelRtcpRr* rr) {
  rr->type = QEL_RTCPPACKETTYPE_Rr;
  rr->ssrc = member->ssrc;
  return MoveExtension(member, &rr->extension);
}

const QelString* QelRtcpLocalMemberGetSdesItem(const QelRtcpLocalMember* member, QelInt type) {
  const QelRtcpSdesItem* item = FindItem(member, type);
  return item == nullptr ? nullptr : &item->text;
}

QelBool QelRtcpLocalMemberSetSdesItem(QelRtcpLocalMember* member, QelInt type, const char* text, QelBool* changed) {
  QelRtcpSdesItem* item = FindItem(member, type);
  *changed = false;
  if (text == nullptr || *text == '\0') {
    if (item != nullptr) {
      QelVector_QelRtcpSdesItemErase(&member->sdesItems, item);
      *changed = true;
    }
    return true;
  }
  if (item != nullptr && QelStringEqualCStr(&item->text, text)) return true;
  const QelSizeT length = __builtin_strlen(text);
  if (length > kMaxSdesText) return false;
  if (item != nullptr) {
    if (!QelStringAssignCStrLen(&item->text, text, length)) return false;
  } else {
    QelRtcpSdesItem added{type, {}};
    if (QelStringConstructCStrLen(&added.text, text, length, member->extension.allocator) == nullptr) return false;
    const QelBool pushed = QelVector_QelRtcpSdesItemPushBack(&member->sdesItems, &added);
    QelStringDestruct(&added.text);
    if (!pushed) return false;
  }
  *changed = true;
  return true;
}

QelBool QelRtcpLocalMemberPopulateSdesChunk(const QelRtcpLocalMember* member, QelRtcpSdesChunk* chunk) {
  if (member->sdesItems.begin == member->sdesItems.end) return false;
  return ChunkOf(member, chunk, member->sdesItems.begin, member->sdesItems.end);
}

QelBool QelRtcpLocalMemberPopulateCnameChunk(const QelRtcpLocalMember* member, QelRtcpSdesChunk* chunk) {
  const QelRtcpSdesItem* cname = FindItem(member, QEL_RTCPSDESITEMTYPE_Cname);
  return cname != nullptr && ChunkOf(member, chunk, cname, cname + 1);
}

QelBool QelRtcpLocalMemberSetProfileExtension(QelRtcpLocalMember* member, const QelString* extension, QelBool append) {
  return QelRtcpLocalMemberSetProfileExtensionData(member, QelStringCStr(extension), extension->length, append);
}

QelBool QelRtcpLocalMemberSetProfileExtensionData(QelRtcpLocalMember* member, const void* bytes, QelSizeT length,
                                                  QelBool append) {
  if (length % 4 != 0) return false;
  const char* text = static_cast<const char*>(bytes);
  return append ? QelStringAppendCStrLen(&member->extension, text, length) != nullptr
                : QelStringAssignCStrLen(&member->extension, text, length) != nullptr;
}

QelBool QelRtcpLocalMemberSetBye(QelRtcpLocalMember* member, const char* reason) {
  if (reason == nullptr) {
    QelStringClear(&member->byeReason);
  } else if (QelStringAssignCStr(&member->byeReason, reason) == nullptr) {
    return false;
  }
  member->byePending = true;
  return true;
}

QelBool QelRtcpLocalMemberGetByeReason(const QelRtcpLocalMember* member, const QelString** reason) {
  if (!member->byePending) return false;
  *reason = &member->byeReason;
  return true;
}

QelTime QelRtcpLocalMemberCalculateRoundTripTime(const QelRtcpLocalMember* member, QelUint lsr, QelUint dlsr) {
  if (lsr == 0 || dlsr == 0 || member->recentTime == QEL_TIME_INFINITE) return QEL_TIME_INFINITE;
  const QelUint64 lastSrFull = NtpFromMiddle(lsr, member->recentNtp);
  const QelUint64 nowNtp = member->recentNtp + NtpFromDuration(QelTimeGetCurrentMonotonicTime() - member->recentTime);
  const QelUint64 rttNtp = nowNtp - static_cast<QelUint64>(dlsr) * 65536u - lastSrFull;
  const QelTime rtt = DurationFromNtp(static_cast<QelInt64>(rttNtp));
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp,
              "Calculated RTT for stream from member %p: lsr = %lx, dlsr = %lx, lastSrFull=%lx:%08lx, "
              "recentNtp=%lx:%08lx, nowNtp=%lx:%08lx, rttNtp=%lx:%08lx, rtt=%lld.%09ld",
              static_cast<const void*>(member), static_cast<unsigned long>(lsr), static_cast<unsigned long>(dlsr),
              NtpHigh(lastSrFull), NtpLow(lastSrFull), NtpHigh(member->recentNtp), NtpLow(member->recentNtp),
              NtpHigh(nowNtp), NtpLow(nowNtp), NtpHigh(rttNtp), NtpLow(rttNtp),
              static_cast<long long>(rtt / kNanosecondsPerSecond), static_cast<long>(rtt % kNanosecondsPerSecond));
  return rtt;
}
