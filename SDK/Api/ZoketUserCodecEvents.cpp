// The engine's reports that it made an encoder for one of the user's local
// sources or a decoder for a far end's source.
//
// The objects these reports serve are not part of the library yet: local
// sources are not owned by sending streams (the remote speaker's and the
// remote renderer's), and far-end sources have no remote camera, window
// share or microphone. So there is no stream format to set, encoder to bind
// or playback format to pass on; the reports are logged under the source's
// own name, for the types that matter.
#include "Api/Private/ZoketUserImpl.h"
#include "Api/ZoketClient.h"
#include "Client/CodecPlugIn/QelCodecPlugInInstance.h"
#include "Client/Conference/QelLocalSource.h"
#include "Client/Conference/QelRemoteParticipant.h"

namespace {

struct ZoketUserCodecEventFormat {
  const char* name = "";
  int sampleRate = 0;
  int channels = 0;
};

ZoketUserCodecEventFormat ZoketUserCodecEventFormatOf(void* instance) {
  ZoketUserCodecEventFormat format;
  const auto* plugIn = static_cast<const QelCodecPlugInInstance*>(instance);
  if (plugIn == nullptr || plugIn->codec.object == nullptr) return format;
  format.name = QelStringCStr(&plugIn->codec.object->encodingName);
  format.sampleRate = static_cast<int>(plugIn->codec.object->clockRate);
  format.channels = static_cast<int>(plugIn->codec.object->channels);
  return format;
}

}  // namespace

void ZoketUserOnEncoderCreated(QelClientUser*, const QelLocalSource* source, void* encoder, void* owner) {
  auto* user = static_cast<ZoketUserImpl*>(owner);
  ZoketUser strong{};
  if (source == nullptr || !ZoketUserLockSelf(user, &strong) || strong.ref == nullptr) return;
  const ZoketUserCodecEventFormat codec = ZoketUserCodecEventFormatOf(encoder);
  const char* name = QelLocalSourceGetName(source);
  switch (QelLocalSourceGetType(source)) {
    case QEL_SOURCETYPE_InteractiveAudio:
      ZOKET_USER_LOG(QEL_LOGLEVEL_Info,
                     "ZoketUserOnEncoderCreated %p for ZoketRemoteSpeakerStream:%s codec:%s sampleRate:%d channels:%d",
                     static_cast<void*>(user), name, codec.name, codec.sampleRate, codec.channels);
      break;
    case QEL_SOURCETYPE_InteractiveVideo:
    case QEL_SOURCETYPE_NoninteractiveVideo:
      ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserOnEncoderCreated %p for ZoketRemoteRendererStream:%s codec:%s",
                     static_cast<void*>(user), name, codec.name);
      break;
    default: break;
  }
  ZoketUserReleaseFromReport(&strong);
}

void ZoketUserOnDecoderCreated(QelClientUser*, const QelRemoteSource* source, void* decoder, void* owner) {
  auto* user = static_cast<ZoketUserImpl*>(owner);
  ZoketUser strong{};
  if (source == nullptr || !ZoketUserLockSelf(user, &strong) || strong.ref == nullptr) return;
  const ZoketUserCodecEventFormat codec = ZoketUserCodecEventFormatOf(decoder);
  const char* name = QelRemoteSourceGetId(source);
  switch (QelRemoteSourceGetType(source)) {
    case QEL_SOURCETYPE_InteractiveVideo:
      ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserOnDecoderCreated %p for ZoketRemoteCamera:%s codec:%s",
                     static_cast<void*>(user), name, codec.name);
      break;
    case QEL_SOURCETYPE_NoninteractiveVideo:
      ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserOnDecoderCreated %p for ZoketRemoteWindowShare:%s codec:%s",
                     static_cast<void*>(user), name, codec.name);
      break;
    case QEL_SOURCETYPE_InteractiveAudio:
      ZOKET_USER_LOG(QEL_LOGLEVEL_Info,
                     "ZoketUserOnDecoderCreated %p for ZoketRemoteMicrophone:%s codec:%s sampleRate:%d channels:%d",
                     static_cast<void*>(user), name, codec.name, codec.sampleRate, codec.channels);
      break;
    default: break;
  }
  ZoketUserReleaseFromReport(&strong);
}

void ZoketUserFillCodecCallbacks(QelClientUserCallbacks* callbacks) {
  callbacks->encoderCreated = ZoketUserOnEncoderCreated;
  callbacks->decoderCreated = ZoketUserOnDecoderCreated;
}
