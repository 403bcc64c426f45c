#include "Ice/QelIceMultimediaSession.h"

#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceSessionInternal.h"
#include "Os/QelRandom.h"

namespace {

constexpr QelUint kUfragBits = 24;
constexpr QelUint kPasswordBits = 128;
constexpr QelTime kPacingInterval = 20'000'000;
constexpr QelTime kKeepAliveInterval = 15'000'000'000;
constexpr QelTime kCloseDelay = 1'000'000'000;

// New credentials, made in full before any is replaced.
struct Credentials {
  QelString ufrag;
  QelString password;
  QelUint64 tieBreaker = 0;
  bool built = false;
  explicit Credentials(QelAllocator* allocator) {
    if (QelIceRandomString(&ufrag, kUfragBits, allocator) == nullptr) return;
    if (QelIceRandomString(&password, kPasswordBits, allocator) == nullptr) {
      QelStringDestruct(&ufrag);
      return;
    }
    if (!QelRandomGetBytes(&tieBreaker, sizeof tieBreaker)) {
      QelStringDestruct(&password);
      QelStringDestruct(&ufrag);
      return;
    }
    built = true;
  }
  ~Credentials() {
    if (!built) return;
    QelStringDestruct(&password);
    QelStringDestruct(&ufrag);
  }
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  // Hands the new values to the session and keeps its old ones for destruction.
  void SwapInto(QelIceMultimediaSession* session) {
    QelStringSwap(&ufrag, &session->localUfrag);
    QelStringSwap(&password, &session->localPassword);
    session->tieBreaker = tieBreaker;
  }
};

void ForgetStunServer(QelIceMultimediaSession* session) {
  if (session->stunServerSet) QelHostDestruct(&session->stunServer);
  session->stunServerSet = 0;
  session->stunServerIpv4 = nullptr;
  session->stunServerIpv6 = nullptr;
}

void DeleteSession(QelIceMultimediaSession* session, QelAllocator* allocator) {
  QelCallbackGuardDisable(&session->guard);
  ForgetStunServer(session);
  QelStringDestruct(&session->localUfrag);
  QelStringDestruct(&session->localPassword);
  QelIceSessionOptionsDestruct(&session->options);
  QelVector_QelIceMediaStreamPtrDestruct(&session->streams);
  QelWeakPtr_QelIceMultimediaSessionDestruct(&session->self);
  QelTimerDestruct(&session->pacingTimer);
  QelCallbackGuardDestruct(&session->guard);
  QelMutexDestruct(&session->lock);
  QelAllocatorDeallocate(allocator, session, sizeof *session);
}

}  // namespace

QelBool QelIceMultimediaSessionConstruct(QelSharedPtr_QelIceMultimediaSession* shared, QelTimerManager* timerManager,
                                         QelAllocator* allocator) {
  auto* session =
      static_cast<QelIceMultimediaSession*>(QelAllocatorAllocate(allocator, sizeof(QelIceMultimediaSession)));
  if (session == nullptr) return false;
  if (QelMutexConstruct(&session->lock) == nullptr) {
    QelAllocatorDeallocate(allocator, session, sizeof *session);
    return false;
  }
  if (QelCallbackGuardConstruct(&session->guard, allocator) == nullptr) {
    QelMutexDestruct(&session->lock);
    QelAllocatorDeallocate(allocator, session, sizeof *session);
    return false;
  }
  {
    Credentials credentials(allocator);
    if (!credentials.built) {
      QelCallbackGuardDestruct(&session->guard);
      QelMutexDestruct(&session->lock);
      QelAllocatorDeallocate(allocator, session, sizeof *session);
      return false;
    }
    QelStringConstructDefault(&session->localUfrag, allocator);
    QelStringConstructDefault(&session->localPassword, allocator);
    credentials.SwapInto(session);
  }
  QelIceSessionOptionsConstruct(&session->options, allocator);
  session->pacingInterval = kPacingInterval;
  QelTimerConstruct(&session->pacingTimer, qel::ice::IceSessionTimerExpiry, session, timerManager);
  QelVector_QelIceMediaStreamPtrConstructDefault(&session->streams, allocator);
  session->streamCount = 0;
  session->pacedStreamCount = 0;
  session->nextPacedIndex = 0;
  session->keepAliveInterval = kKeepAliveInterval;
  session->closeDelay = kCloseDelay;
  session->self = QelWeakPtr_QelIceMultimediaSession{};
  session->remotePeerReflexiveCounter = 0;
  session->stunServerSet = 0;
  session->stunServerIpv4 = nullptr;
  session->stunServerIpv6 = nullptr;
  session->offerer = 0;
  session->offererKnown = 0;
  session->timerManager = timerManager;
  session->allocator = allocator;
  if (QelSharedPtr_QelIceMultimediaSessionConstruct(shared, session, DeleteSession, allocator) == nullptr) {
    DeleteSession(session, allocator);
    return false;
  }
  QelWeakPtr_QelIceMultimediaSessionConstructFromSharedPtr(&session->self, shared);
  return true;
}

void QelIceMultimediaSessionRelease(QelSharedPtr_QelIceMultimediaSession* session) {
  QelSharedPtr_QelIceMultimediaSessionRelease(session);
}

QelBool QelIceMultimediaSessionSetStunServer(QelIceMultimediaSession* session, const char* hostName, QelUint16 port) {
  qel::MutexLock lock(&session->lock);
  ForgetStunServer(session);
  if (hostName == nullptr) return true;
  if (port == 0) port = QEL_ICE_DEFAULT_STUN_PORT;
  QelInt status = 0;
  if (QelHostConstruct(&session->stunServer, hostName, port, 0, session->allocator, &status) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "Name resolution of STUN server %s:%d failed: %s", hostName, static_cast<int>(port),
                QelHostStatusToString(status));
    return false;
  }
  const QelVector_QelSocketAddress* addresses = &session->stunServer.addresses;
  for (const QelSocketAddress* address = addresses->begin; address != addresses->end; ++address) {
    if (address->address.family == QEL_ADDRESSFAMILY_IPv4 && session->stunServerIpv4 == nullptr) {
      session->stunServerIpv4 = address;
    }
    if (address->address.family == QEL_ADDRESSFAMILY_IPv6 && session->stunServerIpv6 == nullptr) {
      session->stunServerIpv6 = address;
    }
  }
  if (session->stunServerIpv4 == nullptr && session->stunServerIpv6 == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "Name resolution of STUN server %s:%d returned no addresses.", hostName,
                static_cast<int>(port));
    QelHostDestruct(&session->stunServer);
    return false;
  }
  session->stunServerSet = 1;
  return true;
}

QelBool QelIceMultimediaSessionSetOptions(QelIceMultimediaSession* session, const QelIceSessionOptions* options) {
  qel::MutexLock lock(&session->lock);
  if (QelVector_QelIceStaticMappingAssign(&session->options.staticMappings, &options->staticMappings) == nullptr) {
    return false;
  }
  session->options.staticMappingCallback = options->staticMappingCallback;
  session->options.staticMappingUserData = options->staticMappingUserData;
  session->options.addressFirstPriorities = options->addressFirstPriorities;
  session->options.nat64Discovery = options->nat64Discovery;
  return true;
}

QelBool QelIceMultimediaSessionRegenerateCredentials(QelIceMultimediaSession* session) {
  Credentials credentials(session->allocator);
  if (!credentials.built) return false;
  qel::MutexLock lock(&session->lock);
  credentials.SwapInto(session);
  session->offererKnown = 0;
  return true;
}

QelBool QelIceMultimediaSessionRenewCredentialsIfUsed(QelIceMultimediaSession* session, const QelString* ufrag,
                                                      const QelString* password) {
  qel::MutexLock lock(&session->lock);
  if (!QelStringEqual(ufrag, &session->localUfrag) || !QelStringEqual(password, &session->localPassword)) return true;
  return QelIceMultimediaSessionRegenerateCredentials(session);
}

QelBool QelIceMultimediaSessionGetOfferer(QelIceMultimediaSession* session) {
  qel::MutexLock lock(&session->lock);
  if (!session->offererKnown) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "GetOfferer called when offerer not set");
    return true;
  }
  return session->offerer != 0;
}

void QelIceMultimediaSessionSetOfferer(QelIceMultimediaSession* session, QelBool offerer) {
  qel::MutexLock lock(&session->lock);
  session->offerer = offerer ? 1 : 0;
  session->offererKnown = 1;
}
