// The media descriptions the user offers: where media may reach it, the
// codecs it prefers and how its packets are protected.
#include "Api/Private/ZoketUserImpl.h"
#include "Api/ZoketClient.h"
#include "Api/ZoketRoom.h"
#include "Api/ZoketTransport.h"
#include "Media/QelMediaProductCapabilities.h"
#include "Net/QelUdpTransport.h"

namespace {

constexpr QelInt kZoketUserMediaVideoLine = 1;
constexpr QelInt kZoketUserMediaAudioLine = 2;
constexpr QelUint kZoketUserMediaVideoClockRate = 90000;

// What both descriptions of one build share.
struct ZoketUserMediaPlan {
  const QelVector_QelTransportAddress* addresses;
  QelBool secure;
  QelBool headerExtensions;
  QelCodecRegistry* registry;
  QelAllocator* allocator;
};

// The interfaces to offer, in offering order: the given ones, or the
// machine's; none when the machine will not list them.
bool ZoketUserMediaInterfaces(ZoketUserImpl* user, const char* caller, const QelVector_QelNetworkInterface* given,
                              QelVector_QelNetworkInterface* ordered) {
  QelVector_QelNetworkInterface machine;
  QelVector_QelNetworkInterfaceConstructDefault(&machine, user->allocator);
  if (given == nullptr) {
    if (!QelNetworkInterfaceGetInterfaces(&machine, user->allocator)) {
      ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "%s %p Failed to get default network interfaces", caller,
                     static_cast<void*>(user));
      QelVector_QelNetworkInterfaceClear(&machine);
    }
    given = &machine;
  }
  const bool listed = ZoketUserOrderNetworkInterfaces(given, ordered);
  QelVector_QelNetworkInterfaceDestruct(&machine);
  return listed;
}

// One address per usable interface on the UDP transport, then one each on
// the connection transport, for the transports that exist.
bool ZoketUserMediaLocalAddresses(ZoketUserImpl* user, const QelVector_QelNetworkInterface* interfaces,
                                  QelVector_QelTransportAddress* addresses) {
  QelUdpTransport* udp = ZoketTransportGetUdpTransport(user->transport.object);
  QelTcpTransport* tcp = ZoketTransportGetBaseTransport(user->transport.object);
  for (QelTransport* transport : {udp != nullptr ? QelUdpTransportGetBase(udp) : nullptr,
                                  tcp != nullptr ? QelTcpTransportGetBase(tcp) : nullptr}) {
    if (transport == nullptr) continue;
    QelVector_QelTransportAddress some;
    QelVector_QelTransportAddressConstructDefault(&some, user->allocator);
    const bool built = QelTransportAddressBuildVectorFromNetworkInterfaces(&some, interfaces, transport) &&
                       QelVector_QelTransportAddressInsertRange(addresses, addresses->end, some.begin, some.end);
    QelVector_QelTransportAddressDestruct(&some);
    if (!built) return false;
  }
  return true;
}

// A transport's own local address, as its address operation makes it; a
// transport that refuses to make one adds nothing.
bool ZoketUserMediaAddTransportAddress(QelTransport* transport, QelVector_QelTransportAddress* addresses) {
  QelTransportAddress address;
  if (QelTransportAddressConstruct(&address, transport) == nullptr) return true;
  const bool added = QelVector_QelTransportAddressPushBack(addresses, &address);
  QelTransportAddressDestruct(&address);
  return added;
}

// The room's proxy, then each of its TURN servers the process-wide
// transport holds a transport for, in the room's order.
bool ZoketUserMediaRoomAddresses(ZoketUserImpl* user, ZoketRoomImpl* room, QelVector_QelTransportAddress* addresses) {
  if (QelCsZoketProxyUdpTransport* proxy = ZoketRoomGetProxyTransport(room)) {
    if (!ZoketUserMediaAddTransportAddress(QelCsZoketProxyUdpTransportGetBase(proxy), addresses)) return false;
  }
  QelVector_QelString servers;
  QelVector_QelStringConstructDefault(&servers, user->allocator);
  bool added = ZoketRoomGetTurnServers(room, &servers);
  for (const QelString* server = servers.begin; added && server != servers.end; ++server) {
    QelTransport* turn = ZoketTransportGetTurnTransport(user->transport.object, QelStringCStr(server));
    if (turn != nullptr) added = ZoketUserMediaAddTransportAddress(turn, addresses);
  }
  QelVector_QelStringDestruct(&servers);
  return added;
}

// RTP and RTCP on every address, each protected by AES counter mode with a
// 256-bit key and HMAC-SHA-1 with an 80-bit tag after a secure log-in.
bool ZoketUserMediaComponents(QelMediaDescription* description, const ZoketUserMediaPlan& plan) {
  for (QelMediaComponentKind kind : {QEL_MEDIACOMPONENTKIND_Rtp, QEL_MEDIACOMPONENTKIND_Rtcp}) {
    QelMediaComponent component;
    if (QelMediaComponentConstruct(&component, kind, plan.addresses, plan.allocator) == nullptr) return false;
    bool built = !plan.secure || (QelMediaComponentSetEncryption(&component, "AES", "CM", 256) &&
                                  QelMediaComponentSetAuthentication(&component, "SHA-1", "HMAC", 160, 80));
    built = built && QelVector_QelMediaComponentPushBack(&description->components, &component);
    QelMediaComponentDestruct(&component);
    if (!built) return false;
  }
  return true;
}

// A preference without a plug-in for a direction leaves that direction as
// the registry has it (an application may have registered its own).
void ZoketUserMediaRegister(QelCodecRegistry* registry, const char* name, const QelEncoderPlugInFunctions* encoder,
                            void* encoderContext, const QelDecoderPlugInFunctions* decoder, void* decoderContext) {
  if (encoder != nullptr) QelCodecRegistryRegisterEncoder(registry, name, encoder, encoderContext);
  if (decoder != nullptr) QelCodecRegistryRegisterDecoder(registry, name, decoder, decoderContext);
}

bool ZoketUserMediaPushCodec(QelVector_QelMediaCodec* codecs, QelMediaCodec* codec) {
  const bool pushed = QelVector_QelMediaCodecPushBack(codecs, codec);
  QelMediaCodecDestruct(codec);
  return pushed;
}

bool ZoketUserMediaVideoCodecs(const QelVector_ZoketVideoCodec* preferences, const ZoketUserMediaPlan& plan,
                               QelVector_QelMediaCodec* codecs) {
  for (const ZoketVideoCodec* entry = preferences->begin; entry != preferences->end; ++entry) {
    const char* name = ZoketVideoCodecGetName(entry);
    ZoketUserMediaRegister(plan.registry, name, ZoketVideoCodecGetEncoderClass(entry),
                           ZoketVideoCodecGetEncoderContext(entry), ZoketVideoCodecGetDecoderClass(entry),
                           ZoketVideoCodecGetDecoderContext(entry));
    QelMediaCodec codec;
    if (QelMediaCodecCreate(&codec, QEL_MEDIATYPE_Video, name, plan.allocator) == nullptr) return false;
    codec.object->clockRate = static_cast<QelUint>(ZoketVideoCodecGetClockRate(entry));
    if (!ZoketVideoCodecGetParameters(entry, &codec.object->parameters)) {
      QelMediaCodecDestruct(&codec);
      return false;
    }
    if (!ZoketUserMediaPushCodec(codecs, &codec)) return false;
  }
  QelMediaCodec fec;
  return QelMediaCodecCreateUlpfec(&fec, QEL_MEDIATYPE_Video, kZoketUserMediaVideoClockRate, plan.allocator) !=
             nullptr &&
         ZoketUserMediaPushCodec(codecs, &fec);
}

// The codec of an audio preference (or of its redundancy companion) after
// registering its plug-ins.
QelMediaCodec* ZoketUserMediaAudioCodec(const ZoketAudioCodec* entry, const ZoketUserMediaPlan& plan,
                                        QelMediaCodec* codec) {
  const char* name = ZoketAudioCodecGetName(entry);
  ZoketUserMediaRegister(plan.registry, name, ZoketAudioCodecGetEncoderClass(entry),
                         ZoketAudioCodecGetEncoderContext(entry), ZoketAudioCodecGetDecoderClass(entry),
                         ZoketAudioCodecGetDecoderContext(entry));
  if (QelMediaCodecCreate(codec, QEL_MEDIATYPE_Audio, name, plan.allocator) == nullptr) return nullptr;
  codec->object->clockRate = static_cast<QelUint>(ZoketAudioCodecGetSampleRate(entry));
  codec->object->channels = static_cast<QelUint>(ZoketAudioCodecGetNumberOfChannels(entry));
  return codec;
}

bool ZoketUserMediaAudioCodecs(const QelVector_ZoketAudioCodec* preferences, const ZoketUserMediaPlan& plan,
                               QelVector_QelMediaCodec* codecs) {
  for (const ZoketAudioCodec* entry = preferences->begin; entry != preferences->end; ++entry) {
    QelMediaCodec codec;
    if (ZoketUserMediaAudioCodec(entry, plan, &codec) == nullptr) return false;
    const ZoketAudioCodec* companion = ZoketAudioCodecGetRedundancyCodec(entry);
    if (companion == nullptr) {
      if (!ZoketUserMediaPushCodec(codecs, &codec)) return false;
      continue;
    }
    // Sent with redundancy: the companion carries the codec twice, the
    // current interval and a copy of the one before.
    QelMediaCodec carrier;
    bool built = ZoketUserMediaAudioCodec(companion, plan, &carrier) != nullptr;
    if (built) {
      built = QelVector_QelMediaCodecPushBack(&carrier.object->subFormats, &codec) &&
              QelVector_QelMediaCodecPushBack(&carrier.object->subFormats, &codec);
      built = ZoketUserMediaPushCodec(codecs, &carrier) && built;
    }
    QelMediaCodecDestruct(&codec);
    if (!built) return false;
  }
  return true;
}

template <class Fill>
bool ZoketUserMediaDescription(QelMediaDescription* description, QelInt line, QelMediaType type,
                               const ZoketUserMediaPlan& plan, Fill&& fillCodecs) {
  if (QelMediaDescriptionConstruct(description, line, type, QEL_MEDIAPROFILE_Avpf, plan.allocator) == nullptr)
    return false;
  QelVector_QelMediaCodec codecs;
  QelVector_QelMediaCodecConstructDefault(&codecs, plan.allocator);
  bool built = ZoketUserMediaComponents(description, plan) && fillCodecs(&codecs);
  // A list given twice the same codec would be refused whole; it is offered once.
  QelVector_QelMediaCodecRemoveDuplicates(&codecs);
  built = built && QelMediaDescriptionSetPayloadFormatsFromCodecs(description, &codecs);
  QelVector_QelMediaCodecDestruct(&codecs);
  if (built && plan.headerExtensions) {
    description->extensionHeadersEnabled = 1;
    built = QelMediaDescriptionAddProductExtensions(description, plan.allocator);
  }
  if (!built) QelMediaDescriptionDestruct(description);
  return built;
}

// Video, then audio, appended to `descriptions`.
bool ZoketUserMediaBuild(ZoketUserImpl* user, const ZoketUserMediaPlan& plan,
                         QelVector_QelMediaDescription* descriptions) {
  QelVector_ZoketVideoCodec video;
  QelVector_ZoketAudioCodec audio;
  QelVector_ZoketVideoCodecConstructDefault(&video, user->allocator);
  QelVector_ZoketAudioCodecConstructDefault(&audio, user->allocator);
  // One line built and appended (the vector keeps a copy).
  auto append = [&](QelInt line, QelMediaType type, auto&& fillCodecs) {
    QelMediaDescription description;
    if (!ZoketUserMediaDescription(&description, line, type, plan, fillCodecs)) return false;
    const bool pushed = QelVector_QelMediaDescriptionPushBack(descriptions, &description);
    QelMediaDescriptionDestruct(&description);
    return pushed;
  };
  const bool built =
      ZoketEndpointGetAudioVideoCodecPreference(user->endpoint.object, &video, &audio) &&
      append(kZoketUserMediaVideoLine, QEL_MEDIATYPE_Video,
             [&](QelVector_QelMediaCodec* codecs) { return ZoketUserMediaVideoCodecs(&video, plan, codecs); }) &&
      append(kZoketUserMediaAudioLine, QEL_MEDIATYPE_Audio,
             [&](QelVector_QelMediaCodec* codecs) { return ZoketUserMediaAudioCodecs(&audio, plan, codecs); });
  QelVector_ZoketAudioCodecDestruct(&audio);
  QelVector_ZoketVideoCodecDestruct(&video);
  return built;
}

// The addresses of one build: the interfaces', then, for a room, its own.
bool ZoketUserMediaAddresses(ZoketUserImpl* user, const char* caller, const QelVector_QelNetworkInterface* given,
                             ZoketRoomImpl* room, QelVector_QelTransportAddress* addresses) {
  QelVector_QelNetworkInterface interfaces;
  QelVector_QelNetworkInterfaceConstructDefault(&interfaces, user->allocator);
  bool built = ZoketUserMediaInterfaces(user, caller, given, &interfaces) &&
               ZoketUserMediaLocalAddresses(user, &interfaces, addresses);
  QelVector_QelNetworkInterfaceDestruct(&interfaces);
  return built && (room == nullptr || ZoketUserMediaRoomAddresses(user, room, addresses));
}

// Builds for the client user (room null) or for a room.
bool ZoketUserMediaConnections(ZoketUserImpl* user, const char* caller, const QelVector_QelNetworkInterface* given,
                               ZoketRoomImpl* room, QelVector_QelMediaDescription* descriptions) {
  QelClientUser* clientUser = ZoketUserGetClientUser(user);
  if (clientUser == nullptr) return false;
  QelVector_QelTransportAddress addresses;
  QelVector_QelTransportAddressConstructDefault(&addresses, user->allocator);
  ZoketUserMediaPlan plan{&addresses, user->secure.load(), room != nullptr, &clientUser->codecRegistry,
                          user->allocator};
  const bool built =
      ZoketUserMediaAddresses(user, caller, given, room, &addresses) && ZoketUserMediaBuild(user, plan, descriptions);
  QelVector_QelTransportAddressDestruct(&addresses);
  return built;
}

}  // namespace

QelBool ZoketUserSetMediaConnections(ZoketUserImpl* user, const QelVector_QelNetworkInterface* interfaces) {
  ZoketUser strong{};
  if (!ZoketUserLockSelf(user, &strong) || strong.ref == nullptr) return false;
  QelVector_QelMediaDescription descriptions;
  QelVector_QelMediaDescriptionConstructDefault(&descriptions, user->allocator);
  bool set = ZoketUserMediaConnections(user, "ZoketUserSetMediaConnections", interfaces, nullptr, &descriptions);
  if (set) {
    QelClientUser* clientUser = ZoketUserGetClientUser(user);
    set = clientUser != nullptr && QelClientUserSetMediaDescriptions(clientUser, &descriptions);
  }
  QelVector_QelMediaDescriptionDestruct(&descriptions);
  ZoketUserDestruct(&strong);
  return set;
}

QelBool ZoketUserCreateRoomMediaConnections(ZoketUserImpl* user, const QelVector_QelNetworkInterface* interfaces,
                                            ZoketRoomImpl* room, QelVector_QelMediaDescription* descriptions) {
  return ZoketUserMediaConnections(user, "ZoketUserCreateRoomMediaConnections", interfaces, room, descriptions);
}
