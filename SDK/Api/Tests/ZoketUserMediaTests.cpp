// The media descriptions a user offers: after a log-in for the client user,
// and for a room once its route is known; with the endpoint's codec
// preferences, the interfaces' addresses in offering order and SRTP after a
// secure log-in.
#include "Api/Private/ZoketEndpointImpl.h"
#include "Api/Private/ZoketRoomImpl.h"
#include "Api/Private/ZoketUserImpl.h"
#include "Api/Tests/ZoketScriptedParty.h"
#include "Api/ZoketApi.h"
#include "AudioCodecs/QelAudioCodecs.h"
#include "Client/CodecPlugIn/QelCodecPlugInInstance.h"
#include "Client/Conference/QelLocalSource.h"
#include "Net/QelUdpTransport.h"
#include "Support/QelScriptedUserServices.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::ScriptedUser;

struct UserMediaInterface {
  const char* name;
  bool up;
  QelUint type;
  const char* address;  // null: none
};

void UserMediaInterfaces(const std::vector<UserMediaInterface>& entries, QelVector_QelNetworkInterface* interfaces) {
  for (const UserMediaInterface& entry : entries) {
    QelNetworkInterface built;
    if (entry.address != nullptr) {
      QelSocketAddress address;
      ASSERT_TRUE(QelSocketAddressConstructFromString(&address, entry.address, std::strlen(entry.address)));
      ASSERT_NE(QelNetworkInterfaceConstruct(&built, entry.name, entry.up, entry.type, &address, nullptr, 0,
                                             interfaces->allocator),
                nullptr);
    } else {
      ASSERT_NE(
          QelNetworkInterfaceConstructWithoutAddress(&built, entry.name, entry.type, nullptr, 0, interfaces->allocator),
          nullptr);
    }
    QelVector_QelNetworkInterfacePushBack(interfaces, &built);
    QelNetworkInterfaceDestruct(&built);
  }
}

// "udp 192.0.2.1", "tcp ...", "turn", "other" per address of a component.
std::vector<std::string> UserMediaAddresses(const QelMediaComponent* component, ZoketTransportImpl* transport,
                                            QelTransport* turn = nullptr) {
  std::vector<std::string> texts;
  QelTransport* udp = QelUdpTransportGetBase(ZoketTransportGetUdpTransport(transport));
  QelTransport* tcp = QelTcpTransportGetBase(ZoketTransportGetBaseTransport(transport));
  for (const QelTransportAddress* a = component->addresses.begin; a != component->addresses.end; ++a) {
    char text[80] = "";
    if (const QelSocketAddress* socket = QelTransportAddressGetSocketAddress(a))
      QelSocketAddressToString(socket, text, sizeof text);
    const std::string host(
        text, std::string(text).rfind(':') == std::string::npos ? std::strlen(text) : std::string(text).rfind(':'));
    texts.push_back(a->plugIn == udp    ? "udp " + host
                    : a->plugIn == tcp  ? "tcp " + host
                    : a->plugIn == turn ? std::string("turn")
                                        : std::string("other"));
  }
  return texts;
}

std::string UserMediaFormats(const QelMediaDescription* description) {
  QelString text;
  QelStringConstructDefault(&text, QelAllocatorGetDefault());
  QelMediaDescriptionAppendPayloadFormatsToString(description, &text);
  std::string copy = QelStringCStr(&text);
  QelStringDestruct(&text);
  return copy;
}

void UserMediaLoginComplete(const ZoketUser*, ZoketUserLoginResult, QelBool) {}

class ZoketUserMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZoketScriptedUserSetUp(&endpoint, &user, allocator, true);
    if (HasFatalFailure()) return;
    QelVector_QelNetworkInterfaceConstructDefault(&interfaces, allocator);
    QelVector_QelMediaDescriptionConstructDefault(&offered, allocator);
  }
  void TearDown() override {
    QelVector_QelMediaDescriptionDestruct(&offered);
    QelVector_QelNetworkInterfaceDestruct(&interfaces);
    ZoketUserDestruct(&user);
    ZoketEndpointDestruct(&endpoint);
    // The technology's stop on the endpoint's worker may still be letting go.
    for (int waits = 0; waits < 1000 && allocator.liveBlocks() != 0; ++waits)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ZoketUserSetServiceFactory(nullptr);
    qel::test::ScriptedUserServicesReset();
    allocator.ExpectNoLeaks();
  }

  bool Login(bool secure) {
    qel::test::ScriptedUserServicesOnCreate([secure](ScriptedUser* s) { s->SetConnectionSecure(secure); });
    return ZoketUserLogin(user.object, "alice@x", "secret", "127.0.0.1", 0, "xmpp", UserMediaLoginComplete, nullptr,
                          nullptr, nullptr, nullptr) &&
           ZoketUserGetState(user.object) == ZOKET_USERSTATE_LoggedIn;
  }
  // The client user's descriptions, copied into `offered`.
  void TakeOffered() {
    QelClientUser* clientUser = ZoketUserGetClientUser(user.object);
    QelMutexLock(&clientUser->lock);
    QelVector_QelMediaDescriptionAssign(&offered, &clientUser->mediaDescriptions);
    QelMutexUnlock(&clientUser->lock);
  }

  qel::test::CountingAllocator allocator;
  ZoketEndpoint endpoint{};
  ZoketUser user{};
  QelVector_QelNetworkInterface interfaces{};
  QelVector_QelMediaDescription offered{};
};

TEST_F(ZoketUserMediaTest, ALogInOffersVideoThenAudioWithTheEndpointsPreferences) {
  ASSERT_TRUE(Login(true));
  TakeOffered();
  ASSERT_EQ(offered.end - offered.begin, 2);
  EXPECT_EQ(offered.begin[0].id, 1);
  EXPECT_EQ(offered.begin[0].mediaType, QEL_MEDIATYPE_Video);
  EXPECT_EQ(offered.begin[1].id, 2);
  EXPECT_EQ(offered.begin[1].mediaType, QEL_MEDIATYPE_Audio);
  EXPECT_EQ(UserMediaFormats(&offered.begin[0]), "1: H264-SVC/90000/1; 2: H264/90000/1; 3: ulpfec/90000/1");
  EXPECT_EQ(UserMediaFormats(&offered.begin[1]),
            "1: OPUS/48000/2; 2: OPUS/48000/1; 3: RED(SPEEX/SPEEX)/32000/1; 4: SPEEX/32000/1; "
            "5: RED(SPEEX/SPEEX)/16000/1; 6: SPEEX/16000/1; 7: PCMU/8000/1");
  const QelMediaCodec* svc = &offered.begin[0].payloadFormats.begin[0].codec;
  ASSERT_EQ(svc->object->parameters.end - svc->object->parameters.begin, 2);
  EXPECT_STREQ(QelStringCStr(&svc->object->parameters.begin[0].first), "profile");
  EXPECT_STREQ(QelStringCStr(&svc->object->parameters.begin[0].second), "83");
  EXPECT_STREQ(QelStringCStr(&svc->object->parameters.begin[1].second), "50");
  // The client user's descriptions carry no header extensions; rooms' do.
  EXPECT_EQ(offered.begin[0].extensionHeaders.begin, offered.begin[0].extensionHeaders.end);

  // Every preference's plug-ins are registered under its name; H.264 has
  // none in the library, so the registry keeps nothing for it.
  QelCodecRegistry* registry = &ZoketUserGetClientUser(user.object)->codecRegistry;
  void* context = nullptr;
  EXPECT_EQ(QelCodecRegistryFindEncoderCStr(registry, "OPUS", &context), QelOpusEncoderPlugInGetFunctions());
  EXPECT_EQ(QelCodecRegistryFindDecoderCStr(registry, "SPEEX", &context), QelSpeexDecoderPlugInGetFunctions());
  EXPECT_EQ(QelCodecRegistryFindEncoderCStr(registry, "RED", &context), QelRedEncoderPlugInGetFunctions());
  EXPECT_EQ(QelCodecRegistryFindDecoderCStr(registry, "PCMU", &context), QelPcmuDecoderPlugInGetFunctions());
  EXPECT_EQ(QelCodecRegistryFindDecoderCStr(registry, "H264", &context), nullptr);
}

TEST_F(ZoketUserMediaTest, OnlyASecureLogInProtectsBothComponents) {
  for (bool secure : {true, false}) {
    SCOPED_TRACE(secure ? "secure" : "not secure");
    ASSERT_TRUE(Login(secure));
    TakeOffered();
    ASSERT_EQ(offered.end - offered.begin, 2);
    for (const QelMediaDescription* d = offered.begin; d != offered.end; ++d) {
      ASSERT_EQ(d->components.end - d->components.begin, 2);
      EXPECT_EQ(d->components.begin[0].kind, QEL_MEDIACOMPONENTKIND_Rtp);
      EXPECT_EQ(d->components.begin[1].kind, QEL_MEDIACOMPONENTKIND_Rtcp);
      for (const QelMediaComponent* c = d->components.begin; c != d->components.end; ++c) {
        if (!secure) {
          EXPECT_EQ(c->encryption, nullptr);
          EXPECT_EQ(c->authentication, nullptr);
          continue;
        }
        ASSERT_NE(c->encryption, nullptr);
        ASSERT_NE(c->authentication, nullptr);
        EXPECT_STREQ(QelStringCStr(&c->encryption->method), "AES");
        EXPECT_STREQ(QelStringCStr(&c->encryption->mode), "CM");
        EXPECT_EQ(c->encryption->keyLength, 256u);
        EXPECT_STREQ(QelStringCStr(&c->authentication->method), "SHA-1");
        EXPECT_STREQ(QelStringCStr(&c->authentication->mode), "HMAC");
        EXPECT_EQ(c->authentication->keyLength, 160u);
        EXPECT_EQ(c->authentication->tagLength, 80u);
      }
    }
    ASSERT_TRUE(ZoketUserLogout(user.object));
    for (int waits = 0; waits < 1000 && ZoketUserGetState(user.object) != ZOKET_USERSTATE_Idle; ++waits)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(ZoketUserMediaTest, UpWiredAndWiFiAddressesComeFirstOnUdpThenOnTheConnectionTransport) {
  ASSERT_TRUE(Login(false));
  UserMediaInterfaces({{"wlan0", true, QEL_NETWORKINTERFACETYPE_WiFi, "192.0.2.2"},
                       {"eth0", false, QEL_NETWORKINTERFACETYPE_WiredEthernet, nullptr},
                       {"tun0", true, QEL_NETWORKINTERFACETYPE_Tunneled, "192.0.2.9"},
                       {"eth1", true, QEL_NETWORKINTERFACETYPE_WiredEthernet, "192.0.2.1"}},
                      &interfaces);
  ASSERT_TRUE(ZoketUserSetMediaConnections(user.object, &interfaces));
  TakeOffered();
  ASSERT_EQ(offered.end - offered.begin, 2);
  const std::vector<std::string> expected = {"udp 192.0.2.1", "udp 192.0.2.2", "udp 192.0.2.9",
                                             "tcp 192.0.2.1", "tcp 192.0.2.2", "tcp 192.0.2.9"};
  for (const QelMediaDescription* d = offered.begin; d != offered.end; ++d)
    for (const QelMediaComponent* c = d->components.begin; c != d->components.end; ++c)
      EXPECT_EQ(UserMediaAddresses(c, user.object->transport.object), expected);
}

// Empty lists leave video its FEC entry and audio nothing; a codec listed
// twice is offered once rather than refusing the whole list.
TEST_F(ZoketUserMediaTest, TheOfferFollowsTheEndpointsListsEvenEmptyOrRepeated) {
  const struct {
    const char* name;
    std::vector<const char*> video;
    std::vector<int> audioRates;
    const char* videoOffer;
    const char* audioOffer;
  } cases[] = {
      {"empty", {}, {}, "1: ulpfec/90000/1", "[none]"},
      {"repeated", {"H264", "H264"}, {8000, 8000}, "1: H264/90000/1; 2: ulpfec/90000/1", "1: PCMU/8000/1"},
  };
  QelVector_QelPair_QelString__QelString none;
  QelVector_QelPair_QelString__QelStringConstructDefault(&none, allocator);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QelVector_ZoketVideoCodec video;
    QelVector_ZoketAudioCodec audio;
    QelVector_ZoketVideoCodecConstructDefault(&video, allocator);
    QelVector_ZoketAudioCodecConstructDefault(&audio, allocator);
    for (const char* name : c.video) {
      ZoketVideoCodec codec;
      ASSERT_NE(ZoketVideoCodecConstruct(&codec, name, nullptr, nullptr, nullptr, nullptr, &none, 90000, allocator),
                nullptr);
      QelVector_ZoketVideoCodecPushBack(&video, &codec);
      ZoketVideoCodecDestruct(&codec);
    }
    for (int rate : c.audioRates) {
      ZoketAudioCodec codec;
      ASSERT_NE(ZoketAudioCodecConstruct(&codec, "PCMU", QelPcmuEncoderPlugInGetFunctions(), nullptr,
                                         QelPcmuDecoderPlugInGetFunctions(), nullptr, rate, 1, nullptr, allocator),
                nullptr);
      QelVector_ZoketAudioCodecPushBack(&audio, &codec);
      ZoketAudioCodecDestruct(&codec);
    }
    ASSERT_TRUE(ZoketEndpointSetAudioVideoCodecPreference(endpoint.object, &video, &audio));
    QelVector_ZoketAudioCodecDestruct(&audio);
    QelVector_ZoketVideoCodecDestruct(&video);
    ASSERT_TRUE(ZoketUserSetMediaConnections(user.object, &interfaces));
    TakeOffered();
    ASSERT_EQ(offered.end - offered.begin, 2);
    EXPECT_EQ(UserMediaFormats(&offered.begin[0]), c.videoOffer);
    EXPECT_EQ(UserMediaFormats(&offered.begin[1]), c.audioOffer);
  }
  QelVector_QelPair_QelString__QelStringDestruct(&none);
}

TEST_F(ZoketUserMediaTest, AUserThatIsGoneOffersNothing) {
  ZoketUserTerminate(user.object);
  EXPECT_FALSE(ZoketUserSetMediaConnections(user.object, &interfaces));
}

std::mutex userMediaLogLock;
std::vector<std::string> userMediaLogged;

TEST_F(ZoketUserMediaTest, OnlyAudioAndVideoEncodersAreReported) {
  {
    std::lock_guard<std::mutex> hold(userMediaLogLock);
    userMediaLogged.clear();
  }
  ASSERT_TRUE(ZoketEndpointRegisterLogEventListener(
      endpoint.object,
      [](const ZoketEndpoint*, const ZoketLogRecord* record) {
        const std::string message = record->message;
        const std::size_t at = message.find(" for ");
        if (message.rfind("ZoketUserOnEncoderCreated", 0) != 0 || at == std::string::npos) return;
        std::lock_guard<std::mutex> hold(userMediaLogLock);
        userMediaLogged.push_back(message.substr(at + 5));
      },
      "info"));
  QelCodecPlugInInstance encoder{};
  ASSERT_NE(QelMediaCodecCreate(&encoder.codec, QEL_MEDIATYPE_Audio, "OPUS", allocator), nullptr);
  encoder.codec.object->clockRate = 48000;
  encoder.codec.object->channels = 2;
  for (QelSourceType type :
       {QEL_SOURCETYPE_InteractiveAudio, QEL_SOURCETYPE_NoninteractiveAudio, QEL_SOURCETYPE_InteractiveVideo,
        QEL_SOURCETYPE_NoninteractiveVideo, QEL_SOURCETYPE_InteractiveOther, QEL_SOURCETYPE_NoninteractiveOther}) {
    QelLocalSource source;
    const std::string name = "source" + std::to_string(type);
    ASSERT_NE(QelLocalSourceConstruct(&source, type, name.c_str(), nullptr, nullptr, nullptr, allocator), nullptr);
    ZoketUserOnEncoderCreated(nullptr, &source, &encoder, user.object);
    QelSharedPtr_QelLocalSourceImplDestruct(&source);
  }
  QelMediaCodecDestruct(&encoder.codec);
  ASSERT_TRUE(ZoketEndpointUnregisterLogEventListener(endpoint.object));
  std::lock_guard<std::mutex> hold(userMediaLogLock);
  EXPECT_EQ(userMediaLogged, (std::vector<std::string>{
                                 "ZoketRemoteSpeakerStream:source0 codec:OPUS sampleRate:48000 channels:2",
                                 "ZoketRemoteRendererStream:source2 codec:OPUS",
                                 "ZoketRemoteRendererStream:source3 codec:OPUS",
                             }));
}

// A room's descriptions: the room's TURN servers the process-wide transport
// knows add their address, and the product's header extensions are offered.
TEST(ZoketUserRoomMediaTest, OnlyTheTurnServersTheTransportKnowsAddAnAddress) {
  qel::test::ScriptedConference conference;
  ZoketScriptedParty party(&conference, "alice@example.com");
  ASSERT_NE(ZoketRoomConstructFromId(&party.room, &party.user, "r1", "token-1", QelAllocatorGetDefault()), nullptr);
  ZoketTransport transport{};
  ASSERT_NE(ZoketClientGetTransport(&transport), nullptr);
  const char* known = "turn:127.0.0.1:3478?transport=udp";
  ASSERT_TRUE(ZoketTransportAddTurnServer(transport.object, known));
  QelTransport* turn = ZoketTransportGetTurnTransport(transport.object, known);
  ASSERT_NE(turn, nullptr);
  {
    qel::MutexLock hold(&party.room.object->stateLock);
    for (const char* name : {"turn:127.0.0.1:3479?transport=udp", known}) {
      QelString text;
      QelStringConstructCStr(&text, name, QelAllocatorGetDefault());
      QelVector_QelStringPushBack(&party.room.object->turnServers, &text);
      QelStringDestruct(&text);
    }
  }
  QelVector_QelNetworkInterface interfaces;
  QelVector_QelNetworkInterfaceConstructDefault(&interfaces, QelAllocatorGetDefault());
  UserMediaInterfaces({{"eth0", true, QEL_NETWORKINTERFACETYPE_WiredEthernet, "192.0.2.1"}}, &interfaces);
  QelVector_QelMediaDescription descriptions;
  QelVector_QelMediaDescriptionConstructDefault(&descriptions, QelAllocatorGetDefault());
  ASSERT_TRUE(ZoketUserCreateRoomMediaConnections(party.user.object, &interfaces, party.room.object, &descriptions));
  ASSERT_EQ(descriptions.end - descriptions.begin, 2);
  const std::vector<std::string> expected = {"udp 192.0.2.1", "tcp 192.0.2.1", "turn"};
  for (const QelMediaDescription* d = descriptions.begin; d != descriptions.end; ++d) {
    EXPECT_EQ(d->extensionHeaders.end - d->extensionHeaders.begin, 5);
    for (const QelMediaComponent* c = d->components.begin; c != d->components.end; ++c)
      EXPECT_EQ(UserMediaAddresses(c, transport.object, turn), expected);
  }
  QelVector_QelMediaDescriptionDestruct(&descriptions);
  QelVector_QelNetworkInterfaceDestruct(&interfaces);
  ZoketTransportDestruct(&transport);
}

}  // namespace
