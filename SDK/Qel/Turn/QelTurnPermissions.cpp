// The permission table: explicit and channel uses per peer address,
// CREATE-PERMISSION (which always refreshes every installed permission too)
// and its refresh every 240 s.
#include "Turn/Private/QelTurnInternal.h"
#include "Turn/Private/QelTurnLog.h"

namespace {

using namespace qel::turn;

constexpr QelInt64 kPermissionRefreshSeconds = 240;

QelUint* CounterOf(QelTurnAllocationImpl* allocation, QelTurnPermissionState state) {
  switch (state) {
    case QEL_TURNPERMISSIONSTATE_New: return &allocation->permissionCounts[0];
    case QEL_TURNPERMISSIONSTATE_Requested: return &allocation->permissionCounts[1];
    case QEL_TURNPERMISSIONSTATE_Installed: return &allocation->permissionCounts[2];
    default: return nullptr;
  }
}

void SetState(QelTurnAllocationImpl* allocation, QelTurnPermission* permission, QelTurnPermissionState state) {
  if (QelUint* old = CounterOf(allocation, permission->state)) --*old;
  permission->state = state;
  if (QelUint* counter = CounterOf(allocation, state)) ++*counter;
}

QelTurnPermission* Insert(QelTurnAllocationImpl* allocation, const QelIpAddress* peer, QelTurnPermissionState state) {
  const QelTurnPermission permission = {*peer, state, 0, 0};
  QelTurnPermission* inserted = InsertPermission(allocation, &permission);
  if (inserted == nullptr) return nullptr;
  if (QelUint* counter = CounterOf(allocation, state)) ++*counter;
  return inserted;
}

void RemoveIfUnused(QelTurnAllocationImpl* allocation, QelTurnPermission* permission) {
  if (permission->explicitUsers != 0 || permission->channelUsers != 0) return;
  if (QelUint* counter = CounterOf(allocation, permission->state)) --*counter;
  const QelIpAddress peer = permission->peer;
  ErasePermission(allocation, &peer);
}

// Takes back the explicit uses of the first `count` peers.
void TakeBackUses(QelTurnAllocationImpl* allocation, const QelIpAddress* peers, QelSizeT count) {
  for (QelSizeT i = 0; i < count; ++i) {
    QelTurnPermission* permission = FindPermission(allocation, &peers[i]);
    if (permission == nullptr || permission->explicitUsers == 0) continue;
    --permission->explicitUsers;
    RemoveIfUnused(allocation, permission);
  }
}

QelBool CollectRequested(QelTurnAllocationImpl* allocation, QelVector_QelIpAddress* list, QelBool remove) {
  QelBool complete = true;
  ForEachPermission(allocation, [&](QelTurnPermission* permission) {
    if (permission->state != QEL_TURNPERMISSIONSTATE_Requested) return true;
    complete = QelVector_QelIpAddressPushBack(list, &permission->peer) && complete;
    if (remove) {
      --*CounterOf(allocation, permission->state);
      return false;
    }
    SetState(allocation, permission, QEL_TURNPERMISSIONSTATE_Installed);
    return true;
  });
  return complete;
}

// The answers a batch of permissions gets, reported after the mutex.
struct PermissionReports {
  QelVector_QelIpAddress installed;
  QelVector_QelIpAddress failed;
  QelBool credentialsRequired = false;
  QelString realm;
  QelBool hasRealm = false;
  explicit PermissionReports(QelAllocator* allocator) {
    QelVector_QelIpAddressConstructDefault(&installed, allocator);
    QelVector_QelIpAddressConstructDefault(&failed, allocator);
    QelStringConstructDefault(&realm, allocator);
  }
  ~PermissionReports() {
    QelVector_QelIpAddressDestruct(&installed);
    QelVector_QelIpAddressDestruct(&failed);
    QelStringDestruct(&realm);
  }
  PermissionReports(const PermissionReports&) = delete;
  PermissionReports& operator=(const PermissionReports&) = delete;

  void Report(QelTurnAllocation* allocation) {
    QelTurnAllocationListenerRecord* listener = allocation->object->listener;
    if (credentialsRequired) ReportCredentialsRequired(allocation, &realm, hasRealm);
    if (listener == nullptr || listener->table->PermissionCreated == nullptr) return;
    if (!QelVector_QelIpAddressIsEmpty(&installed))
      listener->table->PermissionCreated(listener, allocation, &installed, true);
    if (!QelVector_QelIpAddressIsEmpty(&failed))
      listener->table->PermissionCreated(listener, allocation, &failed, false);
  }
};

void FailRequestedPermissions(QelTurnAllocationImpl* allocation, PermissionReports* reports) {
  CollectRequested(allocation, &reports->failed, true);
}

// New permissions that arrived while a request was in flight go out now.
void SendPendingPermissions(QelTurnAllocationImpl* allocation, PermissionReports* reports) {
  if (allocation->permissionCounts[0] == 0 || allocation->createPermissionRequest.method != -1 ||
      allocation->state != QEL_TURNALLOCATIONSTATE_Allocated)
    return;
  if (!SendCreatePermissionRequest(allocation)) FailRequestedPermissions(allocation, reports);
}

void HandleCreatePermissionSuccess(QelTurnAllocationImpl* allocation, const QelStunMessage* response,
                                   PermissionReports* reports) {
  for (const QelStunAttribute* attribute = response->attributes.begin; attribute != response->attributes.end;
       ++attribute) {
    if (QelStunAttributeIsUnknownComprehensionRequired(attribute->type)) {
      QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                   "Received CREATE-PERMISSION response included unsupported non-optional attribute 0x%04x",
                   attribute->type);
      FailRequestedPermissions(allocation, reports);
      return;
    }
  }
  const QelSizeT installedBefore = allocation->permissionCounts[2];
  if (!CollectRequested(allocation, &reports->installed, false)) {
    // Installed on the server, but the owner cannot be told which: it hears of a failure.
    QelVector_QelIpAddressClear(&reports->installed);
    return;
  }
  QelTimerStart(&allocation->permissionTimer, QelTimeFromSeconds(kPermissionRefreshSeconds));
  QelTurnClientImpl* client = allocation->client.object;
  QEL_TURN_LOG(QEL_LOGLEVEL_Info,
               "Successful TURN CreatePermission for %zu new permissions, %zu existing permissions on %s allocation, "
               "connected over %s",
               QelVector_QelIpAddressSize(&reports->installed), installedBefore, TransportName(allocation->transport),
               client != nullptr ? QelTransportGetPlugInName(client->baseTransport) : "");
}

void HandleCreatePermissionFailure(QelTurnAllocationImpl* allocation, const QelStunMessage* response,
                                   PermissionReports* reports) {
  ErrorResponse error;
  if (!ReadErrorResponse(response, "CREATE-PERMISSION", "CREATE-PERMISSION", &error)) {
    FailRequestedPermissions(allocation, reports);
    return;
  }
  QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Received error response to CREATE-PERMISSION: %d %.*s", error.code,
               static_cast<int>(error.error->reason.length), reinterpret_cast<const char*>(error.error->reason.data));
  switch (HandleGenericResponseErrors(allocation, &allocation->createPermissionRequest, &error, &reports->realm,
                                      &reports->hasRealm)) {
    case ErrorDecision::Retry:
      if (!SendCreatePermissionRequest(allocation)) FailRequestedPermissions(allocation, reports);
      return;
    case ErrorDecision::CredentialsRequired: reports->credentialsRequired = true; return;
    case ErrorDecision::Failed: FailRequestedPermissions(allocation, reports); return;
  }
}

}  // namespace

namespace qel::turn {

QelBool AddChannelUse(QelTurnAllocationImpl* allocation, const QelIpAddress* peer) {
  QelTurnPermission* permission = FindPermission(allocation, peer);
  if (permission == nullptr) permission = Insert(allocation, peer, QEL_TURNPERMISSIONSTATE_ChannelPending);
  if (permission == nullptr) return false;
  ++permission->channelUsers;
  return true;
}

void ReleaseChannelUse(QelTurnAllocationImpl* allocation, const QelIpAddress* peer) {
  QelTurnPermission* permission = FindPermission(allocation, peer);
  if (permission == nullptr || permission->channelUsers == 0) return;
  --permission->channelUsers;
  RemoveIfUnused(allocation, permission);
}

void MarkChannelInstalled(QelTurnAllocationImpl* allocation, const QelIpAddress* peer) {
  QelTurnPermission* permission = FindPermission(allocation, peer);
  if (permission != nullptr && permission->state == QEL_TURNPERMISSIONSTATE_ChannelPending)
    permission->state = QEL_TURNPERMISSIONSTATE_ChannelInstalled;
}

QelBool SendCreatePermissionRequest(QelTurnAllocationImpl* allocation) {
  if (allocation->state == QEL_TURNALLOCATIONSTATE_Stopping || allocation->state == QEL_TURNALLOCATIONSTATE_Stopped)
    return false;
  const QelUint* counts = allocation->permissionCounts;
  if (counts[0] == 0 && counts[1] == 0 && counts[2] == 0) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "SendCreatePermissions called when no permissions to send");
    return false;
  }
  QelAllocator* allocator = allocation->allocator;
  QelStunMessage message;
  if (QelStunMessageConstruct(&message, QEL_STUN_METHOD_CREATE_PERMISSION, QEL_STUN_CLASS_REQUEST, allocator) ==
      nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN CreatePermission request");
    return false;
  }
  QelBool built = true;
  ForEachPermission(allocation, [&](QelTurnPermission* permission) {
    if (permission->state == QEL_TURNPERMISSIONSTATE_New)
      SetState(allocation, permission, QEL_TURNPERMISSIONSTATE_Requested);
    const QelBool included = permission->state == QEL_TURNPERMISSIONSTATE_Requested ||
                             permission->state == QEL_TURNPERMISSIONSTATE_Installed;
    if (built && included) {
      const QelSocketAddress peer = {permission->peer, 0, 0};
      built = AddXorPeerAddress(&message, &peer, allocator,
                                "Could not add TURN XOR-PEER-ADDRESS attribute to CREATE-PERMISSION request");
    }
    return true;
  });
  QelDataBuffer key;
  QelDataBufferConstruct(&key, 0, allocator);
  built = built && AddCredentialsAndSoftware(allocation, &message, &allocation->createPermissionRequest, &key);
  const QelBool sent = built && SendRequest(allocation, &message, &allocation->createPermissionRequest,
                                            QEL_STUN_METHOD_CREATE_PERMISSION, &key, RequestKind::CreatePermission,
                                            nullptr, "CREATE-PERMISSION", "CREATE-PERMISSION");
  QelDataBufferDestruct(&key);
  QelStunMessageDestruct(&message);
  return sent;
}

void HandlePendingPermissions(QelTurnAllocation* allocation) {
  QelTurnAllocationImpl* impl = allocation->object;
  PermissionReports reports(impl->allocator);
  QelMutexLock(&impl->mutex);
  if (impl->permissionCounts[0] != 0) {
    if (impl->state != QEL_TURNALLOCATIONSTATE_Allocated) {
      FailRequestedPermissions(impl, &reports);
    } else if (impl->createPermissionRequest.method == -1 && !SendCreatePermissionRequest(impl)) {
      FailRequestedPermissions(impl, &reports);
    }
  }
  QelMutexUnlock(&impl->mutex);
  reports.Report(allocation);
}

void CreatePermissionResponseReceived(QelTurnAllocation* allocation, const QelStunMessage* response) {
  QelTurnAllocationImpl* impl = allocation->object;
  PermissionReports reports(impl->allocator);
  QelMutexLock(&impl->mutex);
  if (!RequestRecordAccept(&impl->createPermissionRequest, response)) {
    QelMutexUnlock(&impl->mutex);
    return;
  }
  if (!CheckResponseType(response, QEL_STUN_METHOD_CREATE_PERMISSION, "a create permission response")) {
    FailRequestedPermissions(impl, &reports);
  } else if (IsSuccess(response)) {
    HandleCreatePermissionSuccess(impl, response, &reports);
  } else {
    HandleCreatePermissionFailure(impl, response, &reports);
  }
  SendPendingPermissions(impl, &reports);
  QelMutexUnlock(&impl->mutex);
  reports.Report(allocation);
}

void CreatePermissionResponseFailed(QelTurnAllocation* allocation) {
  QelTurnAllocationImpl* impl = allocation->object;
  PermissionReports reports(impl->allocator);
  QelMutexLock(&impl->mutex);
  if (impl->createPermissionRequest.method == -1) {
    QelMutexUnlock(&impl->mutex);
    return;
  }
  impl->createPermissionRequest.method = -1;
  FailRequestedPermissions(impl, &reports);
  SendPendingPermissions(impl, &reports);
  QelMutexUnlock(&impl->mutex);
  reports.Report(allocation);
}

void PermissionRefreshTimerExpired(QelTimer*, void* data) {
  QelTurnAllocationImpl* impl = static_cast<QelTurnAllocationImpl*>(data);
  QelTurnAllocation allocation;
  if (!LockAllocation(impl, &allocation)) return;
  if (QelCallbackGuardEnter(&impl->guard)) {
    PermissionReports reports(impl->allocator);
    QelMutexLock(&impl->mutex);
    if (impl->createPermissionRequest.method == -1 && !SendCreatePermissionRequest(impl))
      FailRequestedPermissions(impl, &reports);
    QelMutexUnlock(&impl->mutex);
    reports.Report(&allocation);
    QelCallbackGuardLeave(&impl->guard);
  }
  QelSharedPtr_QelTurnAllocationImplDestruct(&allocation);
}

}  // namespace qel::turn

QelBool QelTurnAllocationAddPermissions(QelTurnAllocation* allocation, const QelVector_QelIpAddress* peers) {
  QelTurnAllocationImpl* impl = allocation->object;
  qel::MutexLock lock(&impl->mutex);
  if (impl->state == QEL_TURNALLOCATIONSTATE_Stopping || impl->state == QEL_TURNALLOCATIONSTATE_Stopped) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error,
                 "Not installing permissions for allocation %p: already stopping/stopped (state %d)",
                 static_cast<void*>(impl), impl->state);
    return false;
  }
  const QelSizeT count = QelVector_QelIpAddressSize(peers);
  for (QelSizeT i = 0; i < count; ++i) {
    QelTurnPermission* permission = FindPermission(impl, &peers->begin[i]);
    if (permission == nullptr) {
      permission = Insert(impl, &peers->begin[i], QEL_TURNPERMISSIONSTATE_New);
    } else if (permission->state == QEL_TURNPERMISSIONSTATE_ChannelPending ||
               permission->state == QEL_TURNPERMISSIONSTATE_ChannelInstalled) {
      SetState(impl, permission, QEL_TURNPERMISSIONSTATE_New);
    }
    if (permission == nullptr) {
      TakeBackUses(impl, peers->begin, i);
      return false;
    }
    ++permission->explicitUsers;
  }
  if (impl->state == QEL_TURNALLOCATIONSTATE_Allocated && impl->permissionCounts[0] != 0 &&
      impl->createPermissionRequest.method == -1 && !SendCreatePermissionRequest(impl)) {
    // Nothing is in flight: what the failed request marked requested waits again.
    ForEachPermission(impl, [&](QelTurnPermission* permission) {
      if (permission->state == QEL_TURNPERMISSIONSTATE_Requested)
        SetState(impl, permission, QEL_TURNPERMISSIONSTATE_New);
      return true;
    });
    TakeBackUses(impl, peers->begin, count);
    return false;
  }
  return true;
}
