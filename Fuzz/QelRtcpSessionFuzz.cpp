// An RTCP session driven by a fuzzed stream of events: received compounds,
// RTP arrivals, feedback requests and clears, members removed, RTCP started
// and its due reports sent. After every event the outstanding-feedback
// counters must equal what the remote members hold.
#include "QelRtpFuzzSupport.h"
#include "Rtp/QelRtcpSession.h"

#include <cstdint>

namespace {

int Sent(QelRtcpSession*, const QelString* packet) {
  QelRtpFuzzCheck(packet->length % 4 == 0);
  return 0;
}
void Ignore(QelRtcpSession*, const QelRtcpSubpacket*) {}
void IgnoreSsrc(QelRtcpSession*, QelUint) {}

void CheckCounters(QelRtcpSession* session) {
  QelUint fir = 0, nack = 0, show = 0, lir = 0;
  for (auto* node = QelUnordered_QelUint__QelRtcpRemoteMemberBegin(&session->remoteMembers);
       node != QelUnordered_QelUint__QelRtcpRemoteMemberEnd(&session->remoteMembers);
       node = QelList_QelPair_QelUint__QelRtcpRemoteMemberNext(node)) {
    const QelRtcpRemoteMember* member = &node->element.second;
    fir += member->firPending;
    nack += QelRtcpRemoteMemberNacksActive(member);
    show += member->showPending;
    lir += QelUnordered_QelUint__QelRtcpLirRequestSize(&member->lirRequests) != 0;
  }
  QelRtpFuzzCheck(fir == session->firCount && nack == session->nackCount && show == session->showCount &&
                  lir == session->lirCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelRtpFuzzStart();
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelMutex mutex;
  QelRtpFuzzCheck(QelMutexConstruct(&mutex) != nullptr);
  QelTimerManager timers;
  QelRtpFuzzCheck(QelTimerManagerConstruct(&timers, 4, 1, heap) != nullptr);
  QelRtcpSession session;
  QelRtpFuzzCheck(QelRtcpSessionConstruct(&session, QEL_RTCPPROFILE_Avpf, 1, Sent, Ignore, IgnoreSsrc, IgnoreSsrc,
                                          &timers, 100000000, size % 2 == 1, 64000, nullptr, &mutex, heap) != nullptr);
  QelRtcpSessionSetLocalMemberSdesItem(&session, 1, QEL_RTCPSDESITEMTYPE_Cname, "local@fuzz");
  QelRtpPacket rtp;
  QelRtpPacketConstruct(&rtp, heap);
  QelString text;
  QelStringConstructCStr(&text, "layer", heap);
  QelVector_QelRtcpShowParameter show;
  QelVector_QelRtcpShowParameterConstructDefault(&show, heap);
  for (std::size_t at = 0; at + 3 <= size;) {
    const std::uint8_t op = data[at];
    const QelUint ssrc = data[at + 1] % 4 + 2u;  // remote sources 2 to 5
    const QelUint16 number = static_cast<QelUint16>(data[at + 1] << 8 | data[at + 2]);
    at += 3;
    switch (op % 12) {
      case 0: {  // a received compound of the next data[at - 1] bytes
        const std::size_t length = data[at - 1] < size - at ? data[at - 1] : size - at;
        QelDataBuffer compound = QelRtpFuzzBuffer(data + at, length);
        QelRtcpSessionRtcpReceived(&session, &compound, nullptr, nullptr);
        QelDataBufferDestruct(&compound);
        at += length;
        break;
      }
      case 1:
        rtp.ssrc = ssrc;
        rtp.sequenceNumber = number;
        rtp.timestamp = number * 160u;
        QelRtcpSessionRtpReceived(&session, &rtp, nullptr, 8000);
        break;
      case 2: QelRtcpSessionSendFir(&session, ssrc); break;
      case 3: QelRtcpSessionClearFir(&session, ssrc); break;
      case 4: QelRtcpSessionSendLir(&session, ssrc, data[at - 1] % 4, data[at - 1], &text); break;
      case 5:
        if (op & 0x80) {
          QelRtcpSessionClearAllLir(&session, ssrc);
        } else {
          QelRtcpSessionClearLir(&session, ssrc, data[at - 1] % 4);
        }
        break;
      case 6: QelRtcpSessionSetNackHistory(&session, ssrc, data[at - 1] % 3 * 64); break;
      case 7: QelRtcpSessionSendNack(&session, ssrc, number); break;
      case 8:
        if (op & 0x80) {
          QelRtcpSessionClearNacksBefore(&session, ssrc, number);
        } else {
          QelRtcpSessionClearNack(&session, ssrc, number);
        }
        break;
      case 9:
        if (op & 0x80) {
          QelRtcpSessionClearFeedback(&session, ssrc);
        } else {
          QelRtcpSessionSendShow(&session, ssrc, &show);
        }
        break;
      case 10: QelRtcpSessionRemoveRemoteMember(&session, ssrc); break;
      default:
        if (op & 0x80) {
          QelRtcpSessionStopRtcp(&session);
        } else {
          QelRtcpSessionStartRtcp(&session);
          QelTimerManagerExecute(&timers, 0);
        }
        break;
    }
    CheckCounters(&session);
  }
  QelVector_QelRtcpShowParameterDestruct(&show);
  QelStringDestruct(&text);
  QelRtpPacketDestruct(&rtp);
  QelRtcpSessionDestruct(&session);
  QelTimerManagerDestruct(&timers);
  QelMutexDestruct(&mutex);
  return 0;
}
