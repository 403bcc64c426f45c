// The room's figures are its media session's.
#include "Client/Conference/QelRoom.h"

namespace {

QelClientMediaSession* StatisticsSession(const QelRoom* room) { return QelRoomGetMediaSession(room); }

}  // namespace

QelInt QelRoomGetAvailableBandwidth(const QelRoom* room) {
  QelClientMediaSession* session = StatisticsSession(room);
  return session != nullptr ? QelClientMediaSessionGetAvailableBandwidth(session) : -1;
}

QelInt QelRoomGetReceiveBandwidth(const QelRoom* room) {
  QelClientMediaSession* session = StatisticsSession(room);
  return session != nullptr ? QelClientMediaSessionGetReceiveBandwidth(session) : -1;
}

QelUint QelRoomGetTotalRate(const QelRoom* room) {
  QelClientMediaSession* session = StatisticsSession(room);
  return session != nullptr ? QelClientMediaSessionGetTotalRate(session) : 0;
}

QelUint QelRoomGetReceiveRate(const QelRoom* room) {
  QelClientMediaSession* session = StatisticsSession(room);
  return session != nullptr ? QelClientMediaSessionGetReceiveRate(session) : 0;
}

QelUint QelRoomGetCategoryRate(const QelRoom* room, QelSourceType category) {
  QelClientMediaSession* session = StatisticsSession(room);
  return session != nullptr ? QelClientMediaSessionGetCategoryRate(session, category) : 0;
}

QelUint QelRoomGetCategoryReceiveRate(const QelRoom* room, QelSourceType category) {
  QelClientMediaSession* session = StatisticsSession(room);
  return session != nullptr ? QelClientMediaSessionGetCategoryReceiveRate(session, category) : 0;
}

QelUint QelRoomGetRemoteMaxBandwidth(const QelRoom* room) {
  QelClientMediaSession* session = StatisticsSession(room);
  return session != nullptr ? QelClientMediaSessionGetRemoteMaxBandwidth(session) : 0;
}

QelBool QelRoomGetMediaDescriptions(const QelRoom* room, QelVector_QelMediaDescription* descriptions) {
  QelVector_QelMediaDescriptionClear(descriptions);
  QelClientMediaSession* session = StatisticsSession(room);
  return session != nullptr && QelClientMediaSessionGetMediaDescriptions(session, descriptions) &&
         descriptions->begin != descriptions->end;
}

void QelRoomSetPrecedence(const QelRoom* room, QelInt mediaType, QelInt rtp0, QelInt rtp1, QelInt rtp2, QelInt rtcp) {
  QelClientMediaSession* session = StatisticsSession(room);
  if (session != nullptr) QelClientMediaSessionSetPrecedence(session, mediaType, rtp0, rtp1, rtp2, rtcp);
}
