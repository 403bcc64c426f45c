// What a sender or receiver needs of its media session besides the session's
// table: the engine started, a codec registry with the fake codec under
// "FAKEV" and "FAKEA", the listener lists, a usage guard, a bandwidth
// adjuster, an energy ranker, an empty connection handle, and a source with a
// primary and a secondary SSRC.
#pragma once

#include "MediaSession/QelClientModule.h"
#include "MediaSession/QelClientReceiver.h"
#include "MediaSession/QelClientSender.h"
#include "Support/QelFakeCodec.h"

#include <gtest/gtest.h>

namespace qel::test {

struct SessionTestParts {
  SessionTestParts(QelAllocator* allocator, const QelFakeCodecSettings* settings, QelSourceType type,
                   QelUint primarySsrc, QelUint secondarySsrc) {
    EXPECT_TRUE(QelClientInitialize());
    QelCodecRegistryConstruct(&registry, allocator);
    QelFakeCodecRegister(&registry, "FAKEV", settings);
    QelFakeCodecRegister(&registry, "FAKEA", settings);
    QelClientMediaSessionListenersConstruct(&listeners, allocator);
    QelUsageGuardConstruct(&guard, QEL_USAGEGUARD_REMOVE_UNUSED, allocator);
    QelAbaConstruct(&aba, nullptr, "test", nullptr, allocator);
    QelEnergyRankerConstruct(&ranker, allocator);
    QelMediaConnectionConstructDefault(&connection);
    QelString id;
    QelStringConstructCStr(&id, "source", allocator);
    QelSourceDescriptionConstruct(&source, type, &id, allocator);
    QelStringDestruct(&id);
    QelSourceDescriptionSetPrimarySsrc(&source, primarySsrc);
    QelSourceDescriptionSetSecondarySsrc(&source, secondarySsrc);
  }
  ~SessionTestParts() {
    QelSourceDescriptionDestruct(&source);
    QelEnergyRankerDestruct(&ranker);
    QelAbaDestruct(&aba);
    QelUsageGuardDestruct(&guard);
    QelClientMediaSessionListenersDestruct(&listeners);
    QelCodecRegistryDestruct(&registry);
    QelClientUninitialize();
  }
  SessionTestParts(const SessionTestParts&) = delete;
  SessionTestParts& operator=(const SessionTestParts&) = delete;

  QelClientSenderSession SenderSession(const QelClientSenderSessionFunctions* functions, void* session) {
    return {functions, session, &registry, &listeners, &guard, &aba, &ranker, nullptr};
  }
  QelClientReceiverSession ReceiverSession(const QelClientReceiverSessionFunctions* functions, void* session) {
    return {functions, session, &registry, &listeners, &guard, &ranker};
  }

  QelCodecRegistry registry;
  QelClientMediaSessionListeners listeners;
  QelUsageGuard guard;
  QelAba aba;
  QelEnergyRanker ranker;
  QelMediaConnection connection;
  QelSourceDescription source;
};

}  // namespace qel::test
