#include "Client/Conference/QelConferenceSessionMedia.h"

#include "Client/Conference/QelRemoteParticipant.h"
#include "MediaSession/QelClientMediaSession.h"

namespace {

QelClientMediaSession* SessionMediaOf(QelConferenceMedia* media) {
  return reinterpret_cast<QelConferenceSessionMedia*>(media)->session;
}

QelBool SessionMediaRegister(QelConferenceMedia* media, const QelSourceDescription* description,
                             QelRemoteSource* registration, const char* participantName) {
  QelClientReceiver* receiver =
      QelClientMediaSessionRegisterRemoteSource(SessionMediaOf(media), description, registration);
  if (receiver == nullptr) return false;
  QelClientReceiverSetName(receiver, participantName);
  QelClientReceiverRelease(receiver);
  return true;
}

void SessionMediaUnregister(QelConferenceMedia* media, const QelSourceDescription* description) {
  QelClientMediaSessionUnregisterRemoteSource(SessionMediaOf(media), &description->id);
}

QelBool SessionMediaStatistics(QelConferenceMedia* media, const QelSourceDescription* description,
                               QelClientReceiverStatistics* statistics) {
  return QelClientMediaSessionGetRemoteSourceStatistics(SessionMediaOf(media), &description->id, statistics);
}

QelBool SessionMediaCodec(QelConferenceMedia* media, const QelSourceDescription* description, QelMediaCodec* codec) {
  return QelClientMediaSessionGetRemoteSourceCodec(SessionMediaOf(media), &description->id, codec);
}

QelBool SessionMediaSelected(QelConferenceMedia* media, const QelSourceDescription* description, QelBool selected) {
  return QelClientMediaSessionSetSourceSelected(SessionMediaOf(media), &description->id, selected);
}

constexpr QelConferenceMediaFunctions kSessionMediaFunctions = {
    SessionMediaRegister, SessionMediaUnregister, SessionMediaStatistics, SessionMediaCodec, SessionMediaSelected};

}  // namespace

QelConferenceMedia* QelConferenceSessionMediaConstruct(QelConferenceSessionMedia* media,
                                                       QelClientMediaSession* session) {
  media->media.functions = &kSessionMediaFunctions;
  media->session = session;
  return &media->media;
}

void QelConferenceSessionMediaReceiverDestroyed(QelClientMediaSession*, void* receiverUserData, void*) {
  if (receiverUserData != nullptr) QelRemoteSourceReleaseRegistration(static_cast<QelRemoteSource*>(receiverUserData));
}
