// Remote offers and updates into a connected call: capabilities documents,
// translated into session descriptions, are announced by the caller's end
// of the call double, which the callee's call hears as remote updates and
// answers. Whatever the documents hold, every block goes back with its size,
// every peer source the call reports belongs to the caller, every source
// reported added is reported removed once the call ends, and each side
// reports its end once. The first byte picks the reader flags; the rest is
// one or more documents separated by NUL bytes.
#include "Client/Conference/QelCall.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelMallocAllocator.h"
#include "QelFuzzCheckedHeap.h"
#include "Session/QelVeruTranslation.h"
#include "Support/QelFakeConferenceMedia.h"
#include "Support/QelScriptedSignaling.h"
#include "Veru/QelVeru.h"
#include "Xml/QelXml.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void CallFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

QelTransportManager* CallFuzzTransports() {
  static QelTransportPlugIn udpTable{};
  static QelTransport udp{&udpTable};
  static QelTransportManager manager;
  static const bool ready = [] {
    udpTable.GetAddressType = [](QelTransport*) -> const char* { return "UDP"; };
    return QelTransportManagerConstruct(&manager, QelAllocatorGetDefault()) != nullptr &&
           QelTransportManagerRegisterTransport(&manager, &udp);
  }();
  CallFuzzCheck(ready);
  return &manager;
}

// What one side's call reported.
struct CallFuzzSide {
  QelCall call{};
  int sources = 0;  // added minus removed
  int ends = 0;
  std::string peer;
};

CallFuzzSide* CallFuzzOf(void* owner) { return static_cast<CallFuzzSide*>(owner); }

QelClientUserCallbacks CallFuzzCallbacks() {
  QelClientUserCallbacks c{};
  c.inviteToCall = [](QelClientUser*, const QelCall* call, void* o) {
    QelSharedPtr_QelCallImplAssign(&CallFuzzOf(o)->call, call);
  };
  c.callEnded = [](QelClientUser*, const QelCall*, QelInt, void* o) { ++CallFuzzOf(o)->ends; };
  c.peerSourceAdded = [](QelClientUser*, const QelCall*, const QelRemoteParticipant* p, const QelRemoteSource*,
                         void* o) {
    CallFuzzCheck(CallFuzzOf(o)->peer == QelRemoteParticipantGetId(p));
    ++CallFuzzOf(o)->sources;
  };
  c.peerSourceRemoved = [](QelClientUser*, const QelCall*, const QelRemoteParticipant* p, const QelRemoteSource*,
                           void* o) {
    CallFuzzCheck(CallFuzzOf(o)->peer == QelRemoteParticipantGetId(p));
    --CallFuzzOf(o)->sources;
  };
  c.peerSourceUpdated = [](QelClientUser*, const QelCall*, const QelRemoteParticipant* p, const QelRemoteSource*,
                           void* o) { CallFuzzCheck(CallFuzzOf(o)->peer == QelRemoteParticipantGetId(p)); };
  return c;
}

// One side: its double, fake media and client user.
struct CallFuzzUser {
  CallFuzzUser(qel::test::ScriptedConference* conference, const char* address, const char* peer)
      : scripted(conference, address) {
    static const QelClientUserCallbacks callbacks = CallFuzzCallbacks();
    side.peer = peer;
    QelClientUserConstruct(&user, nullptr, nullptr, &side, QelFuzzCheckedHeap());
    user.callbacks = callbacks;
    QelClientUserSetMediaProvider(
        &user, [](void* m) { return static_cast<qel::test::FakeConferenceMedia*>(m)->Media(); }, &media);
    QelClientUserBindSignalingInterface(&user, scripted.Interface());
  }
  ~CallFuzzUser() {
    QelSharedPtr_QelCallImplDestruct(&side.call);
    QelClientUserDestruct(&user);
  }
  qel::test::ScriptedUser scripted;
  qel::test::FakeConferenceMedia media;
  QelClientUser user;
  CallFuzzSide side;
};

// Announces one document from the caller's end; false when it does not read.
void CallFuzzAnnounce(QelCallSignalingInterface* caller, const char* text, std::size_t length, QelUint flags) {
  QelVeruCapabilities* capabilities =
      QelVeruCapabilitiesConstructFromXmlBuffer(text, length, flags, QelFuzzCheckedHeap());
  if (capabilities == nullptr) return;
  QelSessionDescription description;
  const bool translated = QelSessionDescriptionConstructFromVeru(&description, capabilities, CallFuzzTransports(),
                                                                 QelFuzzCheckedHeap()) != nullptr;
  QelVeruCapabilitiesDelete(capabilities);
  CallFuzzCheck(translated);
  caller->functions->setLocalCapabilities(caller, &description);
  QelSessionDescriptionDestruct(&description);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelMallocAllocatorInitialize() && QelXmlInitialize() && QelVeruTranslationInitialize();
  CallFuzzCheck(started);
  if (size == 0) return 0;
  qel::test::ScriptedConference conference;
  CallFuzzUser alice(&conference, "alice", "bob");
  CallFuzzUser bob(&conference, "bob", "alice");
  CallFuzzCheck(QelCallCreate(&alice.side.call, &alice.user, "bob", QelFuzzCheckedHeap()) != nullptr);
  CallFuzzCheck(QelCallStart(&alice.side.call));
  CallFuzzCheck(bob.side.call.ref != nullptr && QelCallAccept(&bob.side.call));
  QelCallSignalingInterface* caller = conference.Call(0)->End(qel::test::ScriptedCallPair::kCaller);
  const char* text = reinterpret_cast<const char*>(data + 1);
  std::size_t left = size - 1;
  while (left > 0) {
    const void* nul = std::memchr(text, 0, left);
    const std::size_t length = nul != nullptr ? static_cast<const char*>(nul) - text : left;
    CallFuzzAnnounce(caller, text, length, data[0] & 0x0E);
    const std::size_t step = nul != nullptr ? length + 1 : length;
    text += step;
    left -= step;
  }
  QelCallHangUp(&alice.side.call);
  CallFuzzCheck(alice.side.ends == 1 && bob.side.ends == 1);
  CallFuzzCheck(bob.side.sources == 0);
  CallFuzzCheck(bob.media.Registered().empty());
  return 0;
}
