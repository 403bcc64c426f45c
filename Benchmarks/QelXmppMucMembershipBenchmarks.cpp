// The 1000 occupant presences of a room read and handed to a membership that
// is entering it, then the room's echo of our own presence that completes
// the entry (goal: under 100 ms for the burst); and the same presences
// arriving one by one after the entry, each told to the room listener. The
// listener is the test support's recording one, so its copies are counted.
#include "QelBenchmarkHeap.h"
#include "QelXmppOccupantBurst.h"
#include "Xml/QelXml.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/Tests/QelXmppOfflineMembership.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Each iteration starts from a new membership, made outside the timing.
void MucMembershipBurst(benchmark::State& state, bool enterFirst) {
  static const bool started = QelBenchmarkHeap() != nullptr && QelXmlInitialize() && QelXmppInitialize();
  if (!started) {
    state.SkipWithError("the XMPP module did not start");
    return;
  }
  const char* own = qel::test::OfflineMembership::kOwnPresence;
  for (auto _ : state) {
    state.PauseTiming();
    auto room = std::make_unique<qel::test::OfflineMembership>(QelBenchmarkHeap(), enterFirst);
    state.ResumeTiming();
    for (const std::string& text : OccupantPresences()) room->Presence(text.data(), text.size());
    if (!enterFirst) room->Presence(own, std::strlen(own));
    state.PauseTiming();
    const bool whole = room->InRoom() && room->Occupants() == OccupantPresences().size();
    room.reset();
    state.ResumeTiming();
    if (!whole) {
      state.SkipWithError("the membership did not enter with every occupant");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(OccupantPresences().size()));
}

void BM_RoomMembership_JoinBurst(benchmark::State& state) { MucMembershipBurst(state, false); }
BENCHMARK(BM_RoomMembership_JoinBurst)->Unit(benchmark::kMillisecond);

void BM_RoomMembership_ArrivalsInRoom(benchmark::State& state) { MucMembershipBurst(state, true); }
BENCHMARK(BM_RoomMembership_ArrivalsInRoom)->Unit(benchmark::kMillisecond);

}  // namespace
