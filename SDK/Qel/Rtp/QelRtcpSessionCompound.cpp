// Building the regular and BYE compounds and sending a compound as one or
// more network packets, each later one prefixed so that it stands alone.
#include "Rtp/Private/QelRtcpSessionPrivate.h"
#include "Rtp/Private/QelRtpLog.h"

namespace qel::rtp {
namespace {

// Places subpackets from index 0 of the outgoing list, reusing its records.
struct Placer {
  QelRtcpSession* session;
  QelSizeT count = 0;
  bool Place(const QelRtcpSubpacket* subpacket) {
    if (!QelRtcpPacketSetSubpacket(&session->outgoing, count, subpacket)) return false;
    ++count;
    return true;
  }
  void Truncate() {
    if (QelVector_QelRtcpSubpacketSize(&session->outgoing.subpackets) > count) {
      QelRtcpPacketReserve(&session->outgoing, count);
    }
  }
};

// Packs chunks into SDES packets of at most 15 chunks and a byte limit.
struct SdesPacker {
  Placer& placer;
  QelSizeT maxBytes;
  QelRtcpSubpacket sdes;
  SdesPacker(Placer& p, QelSizeT limit) : placer(p), maxBytes(limit) {
    ConstructEmptySdes(&sdes, AllocatorOf(p.session));
  }
  ~SdesPacker() { QelRtcpSubpacketDestruct(&sdes); }
  QelSizeT Chunks() const { return QelVector_QelRtcpSdesChunkSize(&sdes.sdes.chunks); }
  bool Flush() {
    if (Chunks() == 0) return true;
    if (!placer.Place(&sdes)) return false;
    QelVector_QelRtcpSdesChunkClear(&sdes.sdes.chunks);
    return true;
  }
  bool Add(const QelRtcpSdesChunk* chunk) {
    if (!QelVector_QelRtcpSdesChunkPushBack(&sdes.sdes.chunks, chunk)) return false;
    if (QelRtcpSubpacketGetPacketLength(&sdes) > maxBytes && Chunks() > 1) {
      QelVector_QelRtcpSdesChunkPopBack(&sdes.sdes.chunks);
      if (!Flush() || !QelVector_QelRtcpSdesChunkPushBack(&sdes.sdes.chunks, chunk)) return false;
    }
    return Chunks() < kMaxChunksPerPacket || Flush();
  }
};

QelSizeT SdesLimit(const QelRtcpSession* session) { return kMaxSdesPacket - session->overhead; }

// The local receiver's reports: its SR or RR first, report blocks for every
// remote member with news, 15 per report.
bool BuildReportSrRr(QelRtcpSession* session, QelRtcpLocalMember* receiver, Placer& placer,
                     QelVector_QelUint* abandoned, QelSizeT* remoteSenders) {
  QelAllocator* allocator = AllocatorOf(session);
  QelRtcpSubpacket report;
  ConstructEmptySr(&report, allocator);
  bool ok = true;
  if (!QelRtcpLocalMemberPopulateSr(receiver, &report.sr)) {
    QelRtcpSubpacketDestruct(&report);
    ConstructEmptyRr(&report, receiver->ssrc, allocator);
    ok = QelRtcpLocalMemberPopulateRr(receiver, &report.rr);
  }
  bool open = true;
  for (auto* node = QelUnordered_QelUint__QelRtcpRemoteMemberBegin(&session->remoteMembers);
       ok && node != QelUnordered_QelUint__QelRtcpRemoteMemberEnd(&session->remoteMembers);
       node = QelList_QelPair_QelUint__QelRtcpRemoteMemberNext(node)) {
    QelRtcpRemoteMember* member = &node->element.second;
    if (!member->newSinceReport) {
      if (AbandonFeedback(session, member, true) && session->abandonedFeedback != nullptr &&
          !QelVector_QelUintPushBack(abandoned, &member->ssrc)) {
        QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Error pushing source onto abandoned feedback vector");
      }
      continue;
    }
    ++*remoteSenders;
    if (!open) {
      QelRtcpSubpacketDestruct(&report);
      ConstructEmptyRr(&report, receiver->ssrc, allocator);
      open = true;
    }
    QelVector_QelRtcpReportBlock* blocks =
        report.type == QEL_RTCPPACKETTYPE_Sr ? &report.sr.reportBlocks : &report.rr.reportBlocks;
    QelRtcpReportBlock block{};
    QelRtcpRemoteMemberPopulateReportBlock(member, &block);
    ok = QelVector_QelRtcpReportBlockPushBack(blocks, &block);
    if (ok && QelVector_QelRtcpReportBlockSize(blocks) == kMaxBlocksPerReport) {
      ok = placer.Place(&report);
      open = false;
    }
  }
  if (ok && open) ok = placer.Place(&report);
  QelRtcpSubpacketDestruct(&report);
  return ok;
}

// SRs of other local senders, or RRs carrying their pending extension.
bool BuildOtherLocalReports(QelRtcpSession* session, const QelRtcpLocalMember* receiver, Placer& placer,
                            QelSizeT* extraSenders) {
  QelAllocator* allocator = AllocatorOf(session);
  for (auto* node = QelUnordered_QelUint__QelRtcpLocalMemberBegin(&session->localMembers);
       node != QelUnordered_QelUint__QelRtcpLocalMemberEnd(&session->localMembers);
       node = QelList_QelPair_QelUint__QelRtcpLocalMemberNext(node)) {
    QelRtcpLocalMember* member = &node->element.second;
    if (member == receiver) continue;
    QelRtcpSubpacket report;
    bool ok = true;
    if (member->sentSinceReport) {
      ConstructEmptySr(&report, allocator);
      ok = QelRtcpLocalMemberPopulateSr(member, &report.sr) && placer.Place(&report);
      ++*extraSenders;
    } else if (!QelStringIsEmpty(&member->extension)) {
      ConstructEmptyRr(&report, member->ssrc, allocator);
      ok = QelRtcpLocalMemberPopulateRr(member, &report.rr) && placer.Place(&report);
    } else {
      continue;
    }
    QelRtcpSubpacketDestruct(&report);
    if (!ok) return false;
  }
  return true;
}

bool BuildSdes(QelRtcpSession* session, const QelRtcpLocalMember* receiver, const bool* sentBeforeReport,
               Placer& placer) {
  const bool everyone = QelUnordered_QelUint__QelRtcpLocalMemberSize(&session->localMembers) <= kAllChunksMemberLimit;
  SdesPacker packer(placer, SdesLimit(session));
  QelRtcpSdesChunk chunk;
  chunk.ssrc = 0;
  QelVector_QelRtcpSdesItemConstructDefault(&chunk.items, AllocatorOf(session));
  bool ok = true;
  QelSizeT index = 0;
  for (auto* node = QelUnordered_QelUint__QelRtcpLocalMemberBegin(&session->localMembers);
       ok && node != QelUnordered_QelUint__QelRtcpLocalMemberEnd(&session->localMembers);
       node = QelList_QelPair_QelUint__QelRtcpLocalMemberNext(node), ++index) {
    const QelRtcpLocalMember* member = &node->element.second;
    if (!everyone && member != receiver && !sentBeforeReport[index]) continue;
    if (!QelRtcpLocalMemberPopulateSdesChunk(member, &chunk)) continue;
    ok = packer.Add(&chunk);
  }
  QelRtcpSdesChunkDestruct(&chunk);
  return ok && packer.Flush();
}

}  // namespace

void ConstructEmptyRr(QelRtcpSubpacket* subpacket, QelUint ssrc, QelAllocator* allocator) {
  subpacket->rr.type = QEL_RTCPPACKETTYPE_Rr;
  subpacket->rr.ssrc = ssrc;
  QelVector_QelRtcpReportBlockConstructDefault(&subpacket->rr.reportBlocks, allocator);
  QelStringConstructDefault(&subpacket->rr.extension, allocator);
}

void ConstructEmptySr(QelRtcpSubpacket* subpacket, QelAllocator* allocator) {
  subpacket->sr = QelRtcpSr{QEL_RTCPPACKETTYPE_Sr, 0, 0, 0, 0, 0, {}, {}};
  QelVector_QelRtcpReportBlockConstructDefault(&subpacket->sr.reportBlocks, allocator);
  QelStringConstructDefault(&subpacket->sr.extension, allocator);
}

void ConstructEmptySdes(QelRtcpSubpacket* subpacket, QelAllocator* allocator) {
  subpacket->sdes.type = QEL_RTCPPACKETTYPE_Sdes;
  QelVector_QelRtcpSdesChunkConstructDefault(&subpacket->sdes.chunks, allocator);
}

QelRtcpLocalMember* GetLocalReceiver(QelRtcpSession* session) {
  if (session->receiverChosen) return QelRtcpSessionFindLocalMember(session, session->localReceiver);
  auto* first = QelUnordered_QelUint__QelRtcpLocalMemberBegin(&session->localMembers);
  if (first == QelUnordered_QelUint__QelRtcpLocalMemberEnd(&session->localMembers)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp, "No local member available to be RTCP receiver");
    return nullptr;
  }
  session->localReceiver = first->element.first;
  session->receiverChosen = true;
  return &first->element.second;
}

QelBool ConstructMinimalSdes(QelRtcpSession* session, QelRtcpSubpacket* sdes) {
  ConstructEmptySdes(sdes, AllocatorOf(session));
  const QelRtcpLocalMember* receiver = GetLocalReceiver(session);
  QelRtcpSdesChunk chunk;
  QelVector_QelRtcpSdesItemConstructDefault(&chunk.items, AllocatorOf(session));
  const bool haveCname = receiver != nullptr && QelRtcpLocalMemberPopulateCnameChunk(receiver, &chunk);
  const bool ok = haveCname && QelVector_QelRtcpSdesChunkPushBack(&sdes->sdes.chunks, &chunk);
  QelRtcpSdesChunkDestruct(&chunk);
  if (!haveCname) QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcpFeedback, "Local receiver does not have a CNAME");
  if (!ok) QelRtcpSubpacketDestruct(sdes);
  return ok;
}

QelBool BuildRegularRtcpPacket(QelRtcpSession* session, QelVector_QelUint* abandoned) {
  QelRtcpLocalMember* receiver = GetLocalReceiver(session);
  if (receiver == nullptr) return false;
  const QelSizeT localCount = QelUnordered_QelUint__QelRtcpLocalMemberSize(&session->localMembers);
  // Who sent since the last SR, noted before the reports clear it.
  QelVector_QelBool sent;
  QelVector_QelBoolConstructDefault(&sent, AllocatorOf(session));
  bool ok = QelVector_QelBoolReserve(&sent, localCount);
  for (auto* node = QelUnordered_QelUint__QelRtcpLocalMemberBegin(&session->localMembers);
       ok && node != QelUnordered_QelUint__QelRtcpLocalMemberEnd(&session->localMembers);
       node = QelList_QelPair_QelUint__QelRtcpLocalMemberNext(node)) {
    ok = QelVector_QelBoolPushBack(&sent, &node->element.second.sentSinceReport);
  }
  Placer placer{session};
  QelSizeT remoteSenders = 0;
  QelSizeT extraSenders = 0;
  ok = ok && BuildReportSrRr(session, receiver, placer, abandoned, &remoteSenders) &&
       BuildOtherLocalReports(session, receiver, placer, &extraSenders) &&
       BuildSdes(session, receiver, sent.begin, placer);
  QelVector_QelBoolDestruct(&sent);
  if (!ok) return false;
  placer.Truncate();
  if (!AddOutstandingFeedback(session) || !QelRtcpPacketAppendPacket(&session->outgoing, &session->pendingFeedback)) {
    return false;
  }
  const QelSizeT pending = QelVector_QelRtcpSubpacketSize(&session->pendingFeedback.subpackets);
  QelVector_QelRtcpSubpacketClear(&session->pendingFeedback.subpackets);
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtcp,
              "Session=%p: Built regular RTCP packet, %lu subpackets: %lu local members (%lu extra local senders), "
              "%lu remote members (%lu remote senders), %lu outstanding FIR, %lu outstanding NACK, %lu outstanding "
              "SHOW, %lu outstanding LIR, %lu pending feedback.",
              static_cast<void*>(session),
              static_cast<unsigned long>(QelVector_QelRtcpSubpacketSize(&session->outgoing.subpackets)),
              static_cast<unsigned long>(localCount), static_cast<unsigned long>(extraSenders),
              static_cast<unsigned long>(QelUnordered_QelUint__QelRtcpRemoteMemberSize(&session->remoteMembers)),
              static_cast<unsigned long>(remoteSenders), static_cast<unsigned long>(session->firCount),
              static_cast<unsigned long>(session->nackCount), static_cast<unsigned long>(session->showCount),
              static_cast<unsigned long>(session->lirCount), static_cast<unsigned long>(pending));
  return true;
}

QelBool BuildByePacket(QelRtcpSession* session) {
  QelAllocator* allocator = AllocatorOf(session);
  Placer placer{session};
  QelRtcpSubpacket rr;
  ConstructEmptyRr(&rr, session->localReceiver, allocator);
  bool ok = placer.Place(&rr);
  QelRtcpSubpacketDestruct(&rr);
  {
    SdesPacker packer(placer, SdesLimit(session));
    QelRtcpSdesChunk chunk;
    QelVector_QelRtcpSdesItemConstructDefault(&chunk.items, allocator);
    for (auto* node = QelUnordered_QelUint__QelRtcpLocalMemberBegin(&session->localMembers);
         ok && node != QelUnordered_QelUint__QelRtcpLocalMemberEnd(&session->localMembers);
         node = QelList_QelPair_QelUint__QelRtcpLocalMemberNext(node)) {
      const QelRtcpLocalMember* member = &node->element.second;
      if (member->byePending && QelRtcpLocalMemberPopulateCnameChunk(member, &chunk)) ok = packer.Add(&chunk);
    }
    QelRtcpSdesChunkDestruct(&chunk);
    ok = ok && packer.Flush();
  }
  QelRtcpSubpacket bye;
  bye.bye.type = QEL_RTCPPACKETTYPE_Bye;
  QelVector_QelRtcpSsrcConstructDefault(&bye.bye.sources, allocator);
  QelStringConstructDefault(&bye.bye.reason, allocator);
  for (auto* node = QelUnordered_QelUint__QelRtcpLocalMemberBegin(&session->localMembers);
       ok && node != QelUnordered_QelUint__QelRtcpLocalMemberEnd(&session->localMembers);
       node = QelList_QelPair_QelUint__QelRtcpLocalMemberNext(node)) {
    const QelRtcpLocalMember* member = &node->element.second;
    if (!member->byePending) continue;
    if (QelVector_QelRtcpSsrcSize(&bye.bye.sources) == 0) ok = QelStringAssign(&bye.bye.reason, &member->byeReason);
    ok = ok && QelVector_QelRtcpSsrcPushBack(&bye.bye.sources, &member->ssrc);
    if (ok && QelVector_QelRtcpSsrcSize(&bye.bye.sources) == kMaxSourcesPerBye) {
      ok = placer.Place(&bye);
      QelVector_QelRtcpSsrcClear(&bye.bye.sources);
    }
  }
  if (ok && QelVector_QelRtcpSsrcSize(&bye.bye.sources) != 0) ok = placer.Place(&bye);
  QelRtcpSubpacketDestruct(&bye);
  if (ok) placer.Truncate();
  return ok;
}

QelBool SendRtcpPacket(QelRtcpSession* session, const QelRtcpPacket* packets) {
  const QelSizeT maxBytes = kMaxNetworkPacket - session->overhead;
  const QelSizeT count = QelVector_QelRtcpSubpacketSize(&packets->subpackets);
  QelSizeT next = 0;
  if (!QelRtcpPacketGetPartialNetworkPacket(packets, &session->buffer, 0, maxBytes, nullptr, &next)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Couldn't build network packet for RTCP packet");
    return false;
  }
  session->sendPacket(session, &session->buffer);
  QelUint total = static_cast<QelUint>(session->buffer.length) + session->overhead;
  QelRtcpPacket prefix;
  QelRtcpPacketConstruct(&prefix, AllocatorOf(session));
  bool ok = true;
  while (ok && next < count) {
    QelVector_QelRtcpSubpacketClear(&prefix.subpackets);
    const QelUint type = packets->subpackets.begin[next].type;
    if (!session->reducedSize && type != QEL_RTCPPACKETTYPE_Sr && type != QEL_RTCPPACKETTYPE_Rr) {
      QelRtcpSubpacket rr;
      ConstructEmptyRr(&rr, session->localReceiver, AllocatorOf(session));
      ok = QelRtcpPacketAddSubpacket(&prefix, &rr);
      QelRtcpSubpacketDestruct(&rr);
      if (ok && type != QEL_RTCPPACKETTYPE_Sdes) {
        QelRtcpSubpacket sdes;
        ok = ConstructMinimalSdes(session, &sdes);
        if (ok) {
          ok = QelRtcpPacketAddSubpacket(&prefix, &sdes);
          QelRtcpSubpacketDestruct(&sdes);
        }
      }
      if (!ok) {
        QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Couldn't build prefix subpackets for followon RTCP packet");
        break;
      }
    }
    const QelRtcpPacket* usedPrefix = QelVector_QelRtcpSubpacketSize(&prefix.subpackets) == 0 ? nullptr : &prefix;
    if (!QelRtcpPacketGetPartialNetworkPacket(packets, &session->buffer, next, maxBytes, usedPrefix, &next)) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtcp, "Couldn't build network packet for followon RTCP packet");
      ok = false;
      break;
    }
    session->sendPacket(session, &session->buffer);
    total += static_cast<QelUint>(session->buffer.length) + session->overhead;
  }
  QelRtcpPacketDestruct(&prefix);
  if (!ok) return false;
  session->averageSize =
      session->averageSize == 0 ? total * 16 : session->averageSize + total - (session->averageSize + 8) / 16;
  return true;
}

}  // namespace qel::rtp

QelBool QelRtcpSessionSendPacketLists(QelRtcpSession* session, const QelVector_QelRtcpPacket* lists) {
  QelMutexLock(session->mutex);
  QelBool result = true;
  for (const QelRtcpPacket* list = lists->begin; list != lists->end; ++list) {
    if (QelRtcpPacketGetNetworkPacket(list, &session->buffer)) {
      session->sendPacket(session, &session->buffer);
    } else {
      result = false;
    }
  }
  QelMutexUnlock(session->mutex);
  return result;
}
