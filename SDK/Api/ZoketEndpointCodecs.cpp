// The endpoint's codec preference lists: what every user offers for video
// and audio when it builds its media descriptions.
#include "Api/Private/ZoketEndpointImpl.h"
#include "Api/ZoketClient.h"
#include "AudioCodecs/QelAudioCodecList.h"
#include "Os/QelLog.h"

namespace {

struct ZoketEndpointCodecsVideoDefault {
  const char* name;
  const char* profile;
  const char* level;
};

// The scalable profile first; the plain one for peers that decode no layers.
// No H.264 plug-in is part of the library yet, so both go without tables:
// the registry keeps whatever the application registered under the name.
constexpr ZoketEndpointCodecsVideoDefault kZoketEndpointCodecsVideo[] = {
    {"H264-SVC", "83", "50"},
    {"H264", "66", "50"},
};
constexpr QelInt kZoketEndpointCodecsVideoClockRate = 90000;

bool ZoketEndpointCodecsAddVideo(QelVector_ZoketVideoCodec* list, const ZoketEndpointCodecsVideoDefault& entry,
                                 QelAllocator* allocator) {
  QelVector_QelPair_QelString__QelString parameters;
  QelVector_QelPair_QelString__QelStringConstructDefault(&parameters, allocator);
  bool built = true;
  for (const auto& [key, value] : {std::pair{"profile", entry.profile}, std::pair{"level", entry.level}}) {
    QelPair_QelString__QelString pair;
    if (QelStringConstructCStr(&pair.first, key, allocator) == nullptr) {
      built = false;
      break;
    }
    if (QelStringConstructCStr(&pair.second, value, allocator) == nullptr) {
      QelStringDestruct(&pair.first);
      built = false;
      break;
    }
    built = QelVector_QelPair_QelString__QelStringPushBack(&parameters, &pair);
    QelPair_QelString__QelStringDestruct(&pair);
    if (!built) break;
  }
  ZoketVideoCodec codec;
  built = built && ZoketVideoCodecConstruct(&codec, entry.name, nullptr, nullptr, nullptr, nullptr, &parameters,
                                            kZoketEndpointCodecsVideoClockRate, allocator) != nullptr;
  QelVector_QelPair_QelString__QelStringDestruct(&parameters);
  if (!built) return false;
  built = QelVector_ZoketVideoCodecPushBack(list, &codec);
  ZoketVideoCodecDestruct(&codec);
  return built;
}

// An entry of the audio codec list with its plug-ins; an entry sent with
// redundancy carries a "RED" entry of its own rate and channels.
bool ZoketEndpointCodecsAddAudio(QelVector_ZoketAudioCodec* list, const QelAudioCodecListEntry& entry,
                                 QelAllocator* allocator) {
  const auto rate = static_cast<QelInt>(entry.clockRate);
  const auto channels = static_cast<QelInt>(entry.channels);
  ZoketAudioCodec red;
  if (entry.withRed && ZoketAudioCodecConstruct(&red, "RED", QelAudioCodecFindEncoderFunctions("RED"), nullptr,
                                                QelAudioCodecFindDecoderFunctions("RED"), nullptr, rate, channels,
                                                nullptr, allocator) == nullptr)
    return false;
  ZoketAudioCodec codec;
  bool built = ZoketAudioCodecConstruct(&codec, entry.name, QelAudioCodecFindEncoderFunctions(entry.name), nullptr,
                                        QelAudioCodecFindDecoderFunctions(entry.name), nullptr, rate, channels,
                                        entry.withRed ? &red : nullptr, allocator) != nullptr;
  if (entry.withRed) ZoketAudioCodecDestruct(&red);
  if (!built) return false;
  built = QelVector_ZoketAudioCodecPushBack(list, &codec);
  ZoketAudioCodecDestruct(&codec);
  return built;
}

}  // namespace

QelBool ZoketEndpointCodecPreferencesConstruct(ZoketEndpointImpl* endpoint, QelAllocator* allocator) {
  QelVector_ZoketVideoCodecConstructDefault(&endpoint->videoCodecPreferences, allocator);
  QelVector_ZoketAudioCodecConstructDefault(&endpoint->audioCodecPreferences, allocator);
  bool built = true;
  for (const ZoketEndpointCodecsVideoDefault& entry : kZoketEndpointCodecsVideo)
    built = built && ZoketEndpointCodecsAddVideo(&endpoint->videoCodecPreferences, entry, allocator);
  QelSizeT count = 0;
  const QelAudioCodecListEntry* audio = QelAudioCodecListGet(&count);
  for (QelSizeT i = 0; built && i < count; ++i)
    built = ZoketEndpointCodecsAddAudio(&endpoint->audioCodecPreferences, audio[i], allocator);
  if (!built) ZoketEndpointCodecPreferencesDestruct(endpoint);
  return built;
}

void ZoketEndpointCodecPreferencesDestruct(ZoketEndpointImpl* endpoint) {
  QelVector_ZoketAudioCodecDestruct(&endpoint->audioCodecPreferences);
  QelVector_ZoketVideoCodecDestruct(&endpoint->videoCodecPreferences);
}

QelBool ZoketEndpointSetAudioVideoCodecPreference(ZoketEndpointImpl* endpoint, const QelVector_ZoketVideoCodec* video,
                                                  const QelVector_ZoketAudioCodec* audio) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketClientGetLogCategory(), "ZoketEndpointSetAudioVideoCodecPreference");
  // Copied before the lock is taken, so that a refusal leaves both lists as
  // they were.
  QelVector_ZoketVideoCodec videoCopy;
  QelVector_ZoketAudioCodec audioCopy;
  QelVector_ZoketVideoCodecConstructDefault(&videoCopy, endpoint->allocator);
  QelVector_ZoketAudioCodecConstructDefault(&audioCopy, endpoint->allocator);
  if (QelVector_ZoketVideoCodecAssign(&videoCopy, video) == nullptr ||
      QelVector_ZoketAudioCodecAssign(&audioCopy, audio) == nullptr) {
    QelVector_ZoketAudioCodecDestruct(&audioCopy);
    QelVector_ZoketVideoCodecDestruct(&videoCopy);
    return false;
  }
  // Same allocator on both sides: the swaps only exchange the blocks.
  {
    qel::MutexLock hold(&endpoint->lock);
    QelVector_ZoketVideoCodecSwap(&endpoint->videoCodecPreferences, &videoCopy);
    QelVector_ZoketAudioCodecSwap(&endpoint->audioCodecPreferences, &audioCopy);
  }
  QelVector_ZoketAudioCodecDestruct(&audioCopy);
  QelVector_ZoketVideoCodecDestruct(&videoCopy);
  return true;
}

QelBool ZoketEndpointGetAudioVideoCodecPreference(ZoketEndpointImpl* endpoint, QelVector_ZoketVideoCodec* video,
                                                  QelVector_ZoketAudioCodec* audio) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketClientGetLogCategory(), "ZoketEndpointGetAudioVideoCodecPreference");
  qel::MutexLock hold(&endpoint->lock);
  return QelVector_ZoketVideoCodecAssign(video, &endpoint->videoCodecPreferences) != nullptr &&
         QelVector_ZoketAudioCodecAssign(audio, &endpoint->audioCodecPreferences) != nullptr;
}
