// The commands a SCIP session sends.
#include "Net/QelTransportManager.h"
#include "ScipSignaling/Private/QelScipSessionPrivate.h"
#include "ScipSignaling/QelScipSignalingCore.h"
#include "Session/QelVeruTranslation.h"

#include <cstdlib>

namespace qel::scip {

namespace {

// The capabilities of the local description; the session's lock is held.
bool LocalCapabilities(QelScipSessionDialog* session, QelVeruCapabilities* capabilities) {
  return QelVeruCapabilitiesConstructFromGeneric(capabilities, &session->localDescription, session->allocator) !=
         nullptr;
}

// The local identities as the commands carry them (name and version); false
// when there are none or they cannot be converted. The lock is held.
bool LocalIdentities(QelScipSessionDialog* session, QelVector_QelProtocolIdentity* identities) {
  const QelVector_QelSessionProperty* properties = &session->localIdentities;
  if (properties->begin == properties->end) return false;
  if (QelVector_QelProtocolIdentityConstructDefault(identities, session->allocator) == nullptr) return false;
  for (const QelSessionProperty* property = properties->begin; property != properties->end; ++property) {
    QelProtocolIdentity identity;
    if (QelProtocolIdentityConstructWithNameVersion(&identity, &property->name, &property->value, session->allocator) ==
        nullptr) {
      QelVector_QelProtocolIdentityDestruct(identities);
      return false;
    }
    const bool added = QelVector_QelProtocolIdentityPushBack(identities, &identity);
    QelProtocolIdentityDestruct(&identity);
    if (!added) {
      QelVector_QelProtocolIdentityDestruct(identities);
      return false;
    }
  }
  return true;
}

bool InitiateWith(QelScipSessionDialog* session, bool names, bool alwaysFocus, QelScipCommandContent* command) {
  QelAllocator* allocator = session->allocator;
  QelScipSessionInitiate initiate;
  if (QelScipSessionInitiateConstruct(&initiate, allocator) == nullptr) return false;
  QelVeruCapabilities capabilities;
  qel::MutexLock lock(&session->lock);
  bool built = QelScipSessionInitiateSetEndpointId(&initiate, &session->localEndpointId) != nullptr &&
               LocalCapabilities(session, &capabilities);
  if (built) {
    built = QelScipSessionInitiateSetCapabilities(&initiate, &capabilities) != nullptr;
    QelVeruCapabilitiesDestruct(&capabilities);
  }
  if (built && (alwaysFocus || session->localDescription.focus))
    built = QelScipSessionInitiateSetFocusFlag(&initiate, session->localDescription.focus) != nullptr;
  // The initiator's name is its display text; the target's name its "to".
  if (built && names)
    built = QelScipSessionInitiateSetDisplayText(&initiate, &session->localName) != nullptr &&
            QelScipSessionInitiateSetTo(&initiate, &session->remoteName) != nullptr;
  QelVector_QelProtocolIdentity identities;
  if (built && names && LocalIdentities(session, &identities)) {
    built = QelScipSessionInitiateSetIdentity(&initiate, &identities) != nullptr;
    QelVector_QelProtocolIdentityDestruct(&identities);
  }
  if (built) built = QelScipCommandContentConstructWithSessionInitiate(command, &initiate, allocator) != nullptr;
  QelScipSessionInitiateDestruct(&initiate);
  return built;
}

}  // namespace

bool BuildInitialInitiate(QelScipSessionDialog* session, QelScipCommandContent* command) {
  return InitiateWith(session, true, true, command);
}

bool BuildReinitiate(QelScipSessionDialog* session, QelScipCommandContent* command) {
  return InitiateWith(session, false, false, command);
}

bool BuildRefreshInitiate(QelScipSessionDialog* session, QelScipCommandContent* command) {
  QelScipSessionInitiate initiate;
  if (QelScipSessionInitiateConstruct(&initiate, session->allocator) == nullptr) return false;
  bool built;
  {
    qel::MutexLock lock(&session->lock);
    built = QelScipSessionInitiateSetEndpointId(&initiate, &session->localEndpointId) != nullptr;
  }
  if (built)
    built = QelScipCommandContentConstructWithSessionInitiate(command, &initiate, session->allocator) != nullptr;
  QelScipSessionInitiateDestruct(&initiate);
  return built;
}

bool BuildAnswer(QelScipSessionDialog* session, QelScipCommandContent* command) {
  QelAllocator* allocator = session->allocator;
  QelScipSessionAnswer answer;
  if (QelScipSessionAnswerConstruct(&answer, allocator) == nullptr) return false;
  QelVeruCapabilities capabilities;
  qel::MutexLock lock(&session->lock);
  bool built = QelScipSessionAnswerSetEndpointId(&answer, &session->localEndpointId) != nullptr &&
               LocalCapabilities(session, &capabilities);
  if (built) {
    built = QelScipSessionAnswerSetCapabilities(&answer, &capabilities) != nullptr;
    QelVeruCapabilitiesDestruct(&capabilities);
  }
  if (built && session->localDescription.focus) built = QelScipSessionAnswerSetFocusFlag(&answer, true) != nullptr;
  QelVector_QelProtocolIdentity identities;
  if (built && LocalIdentities(session, &identities)) {
    built = QelScipSessionAnswerSetIdentity(&answer, &identities) != nullptr;
    QelVector_QelProtocolIdentityDestruct(&identities);
  }
  if (built) built = QelScipCommandContentConstructWithSessionAnswer(command, &answer, allocator) != nullptr;
  QelScipSessionAnswerDestruct(&answer);
  return built;
}

bool BuildShow(QelScipSessionDialog* session, const char* sourceId, const QelProtocolShowParameters* parameters,
               bool show, QelScipCommandContent* command) {
  QelAllocator* allocator = session->allocator;
  QelVeruReceiveSource source;
  if (QelVeruReceiveSourceConstructWithSourceId(&source, static_cast<QelUint>(std::strtoul(sourceId, nullptr, 10)),
                                                allocator) == nullptr)
    return false;
  bool built = show ? parameters == nullptr || QelVeruReceiveSourceSetParams(&source, parameters) != nullptr
                    : QelVeruReceiveSourceSetEnabled(&source, false) != nullptr;
  QelVector_QelVeruReceiveSource sources;
  QelVeruCapabilities capabilities;
  QelScipSessionInitiate initiate;
  if (built && QelVector_QelVeruReceiveSourceConstructDefault(&sources, allocator) != nullptr) {
    built = QelVector_QelVeruReceiveSourcePushBack(&sources, &source) &&
            QelVeruCapabilitiesConstruct(&capabilities, allocator) != nullptr;
    if (built) {
      built = QelVeruCapabilitiesSetReceiveSources(&capabilities, &sources) != nullptr &&
              QelScipSessionInitiateConstruct(&initiate, allocator) != nullptr;
      if (built) {
        {
          qel::MutexLock lock(&session->lock);
          built = QelScipSessionInitiateSetEndpointId(&initiate, &session->localEndpointId) != nullptr;
        }
        built = built && QelScipSessionInitiateSetCapabilities(&initiate, &capabilities) != nullptr &&
                QelScipCommandContentConstructWithSessionInitiate(command, &initiate, allocator) != nullptr;
        QelScipSessionInitiateDestruct(&initiate);
      }
      QelVeruCapabilitiesDestruct(&capabilities);
    }
    QelVector_QelVeruReceiveSourceDestruct(&sources);
  } else {
    built = false;
  }
  QelVeruReceiveSourceDestruct(&source);
  return built;
}

bool BuildUpdate(QelScipSessionDialog* session, QelScipCommandContent* command) {
  QelAllocator* allocator = session->allocator;
  QelScipSessionUpdate update;
  if (QelScipSessionUpdateConstruct(&update, allocator) == nullptr) return false;
  QelVeruCapabilities capabilities;
  qel::MutexLock lock(&session->lock);
  bool built = LocalCapabilities(session, &capabilities);
  if (built) {
    built = QelScipSessionUpdateSetCapabilities(&update, &capabilities) != nullptr;
    QelVeruCapabilitiesDestruct(&capabilities);
  }
  if (built) built = QelScipCommandContentConstructWithSessionUpdate(command, &update, allocator) != nullptr;
  QelScipSessionUpdateDestruct(&update);
  return built;
}

bool BuildAccept(QelScipSessionDialog* session, QelScipCommandContent* command) {
  QelAllocator* allocator = session->allocator;
  QelScipSessionAccept accept;
  if (QelScipSessionAcceptConstruct(&accept, allocator) == nullptr) return false;
  bool built;
  {
    // The accept names this side as the dialog's "from" does.
    qel::MutexLock lock(&session->dialog.refresher.lock);
    built = session->dialog.from.length == 0 ||
            QelScipSessionAcceptSetEndpointId(&accept, &session->dialog.from) != nullptr;
  }
  if (built) built = QelScipCommandContentConstructWithSessionAccept(command, &accept, allocator) != nullptr;
  QelScipSessionAcceptDestruct(&accept);
  return built;
}

bool BuildReject(QelAllocator* allocator, QelScipCommandContent* command) {
  QelScipSessionReject reject;
  if (QelScipSessionRejectConstruct(&reject, allocator) == nullptr) return false;
  const bool built = QelScipCommandContentConstructWithSessionReject(command, &reject, allocator) != nullptr;
  QelScipSessionRejectDestruct(&reject);
  return built;
}

bool BuildSessionTerminate(QelAllocator* allocator, QelScipCommandContent* command) {
  QelScipSessionTerminate terminate;
  if (QelScipSessionTerminateConstruct(&terminate, allocator) == nullptr) return false;
  const bool built = QelScipCommandContentConstructWithSessionTerminate(command, &terminate, allocator) != nullptr;
  QelScipSessionTerminateDestruct(&terminate);
  return built;
}

bool BuildGeneric(QelAllocator* allocator, const char* protocol, const char* content, QelScipCommandContent* command) {
  QelString protocolText, contentText;
  if (QelStringConstructCStr(&protocolText, protocol, allocator) == nullptr) return false;
  bool built = false;
  if (QelStringConstructCStr(&contentText, content, allocator) != nullptr) {
    QelScipGenericCommand generic;
    if (QelScipGenericCommandConstructWithContentProtocol(&generic, &contentText, &protocolText, allocator) !=
        nullptr) {
      built = QelScipCommandContentConstructWithGenericCommand(command, &generic, allocator) != nullptr;
      QelScipGenericCommandDestruct(&generic);
    }
    QelStringDestruct(&contentText);
  }
  QelStringDestruct(&protocolText);
  return built;
}

bool TakeIdentities(QelVector_QelSessionProperty* properties, const QelVector_QelProtocolIdentity* identities) {
  QelVector_QelSessionPropertyClear(properties);
  if (identities == nullptr) return true;
  for (const QelProtocolIdentity* identity = identities->begin; identity != identities->end; ++identity) {
    const QelProtocolIdentityContent* content = QelProtocolIdentityGetContent(identity);
    const QelString* name = content != nullptr ? QelProtocolIdentityContentGetName(content) : nullptr;
    const QelString* version = content != nullptr ? QelProtocolIdentityContentGetVersion(content) : nullptr;
    if (name == nullptr) continue;
    QelSessionProperty property;
    if (QelSessionPropertyConstructCStr(&property, QelStringCStr(name),
                                        version != nullptr ? QelStringCStr(version) : "",
                                        properties->allocator) == nullptr)
      return false;
    const bool added = QelVector_QelSessionPropertyPushBack(properties, &property);
    QelSessionPropertyDestruct(&property);
    if (!added) return false;
  }
  return true;
}

bool Send(QelScipSessionDialog* session, const QelScipCommandContent* command, QelScipDialogResponseHandler handler,
          void* data) {
  return QelScipDialogSendCommand(&session->dialog, command, handler, data) != nullptr;
}

}  // namespace qel::scip
