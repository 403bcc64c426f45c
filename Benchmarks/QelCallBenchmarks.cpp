// The call's own share of a call set-up, with no network in it: placing a
// call, the callee's client user taking it, the accept, both calls
// connecting with the peer and its sources announced, and the hang-up, over
// the paired call double and fake media. What the media path adds (address
// gathering, ICE checks) is measured by the ICE benchmarks; the call must
// add under 50 ms of its own beside them.
#include <benchmark/benchmark.h>

#include "Client/Conference/QelCall.h"
#include "QelBenchmarkHeap.h"
#include "Session/QelSessionDescription.h"
#include "Support/QelFakeConferenceMedia.h"
#include "Support/QelScriptedSignaling.h"

#include <cstdlib>

namespace {

struct CallBenchmarkUser {
  CallBenchmarkUser(qel::test::ScriptedConference* conference, const char* address) : scripted(conference, address) {
    QelClientUserConstruct(&user, nullptr, nullptr, &call, QelBenchmarkHeap());
    user.callbacks.inviteToCall = [](QelClientUser*, const QelCall* invited, void* owner) {
      QelSharedPtr_QelCallImplAssign(static_cast<QelCall*>(owner), invited);
    };
    QelClientUserSetMediaProvider(
        &user, [](void* m) { return static_cast<qel::test::FakeConferenceMedia*>(m)->Media(); }, &media);
    QelClientUserBindSignalingInterface(&user, scripted.Interface());
  }
  ~CallBenchmarkUser() { QelClientUserDestruct(&user); }
  void Drop() {
    QelSharedPtr_QelCallImplDestruct(&call);
    call = QelCall{};
  }

  qel::test::ScriptedUser scripted;
  qel::test::FakeConferenceMedia media;
  QelClientUser user;
  QelCall call{};
};

void BM_CallSetUpAndHangUp(benchmark::State& state) {
  qel::test::ScriptedConference conference;
  CallBenchmarkUser alice(&conference, "alice");
  CallBenchmarkUser bob(&conference, "bob");
  for (auto _ : state) {
    QelCallCreate(&alice.call, &alice.user, "bob", QelBenchmarkHeap());
    QelCallStart(&alice.call);
    if (!QelCallAccept(&bob.call) || QelCallGetConnectState(&alice.call) != QEL_CALLCONNECTSTATE_Connected) {
      std::abort();
    }
    QelCallHangUp(&alice.call);
    alice.Drop();
    bob.Drop();
  }
}
BENCHMARK(BM_CallSetUpAndHangUp)->Unit(benchmark::kMicrosecond);

}  // namespace
