// The token map: token to a weak reference of its bridge, kept in blocks of
// the default allocator. The map exists only while it holds tokens.
#include "ZoketClientPlugIn/ZoketScriptBridgeTokens.h"

#include "Os/QelMallocAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelPointerMap.h"

#include <cstdint>

namespace {

using Map = QelUnordered_QelVoidPtr__QelVoidPtr;
using ScriptBridgeTokensNode = QelListNode_QelPair_QelVoidPtr__QelVoidPtr;
using Weak = QelWeakPtr_ZoketScriptBridgeImpl;

QelMutex scriptBridgeTokensLock = QEL_MUTEX_INITIALIZER;
bool mapExists = false;
Map tokens;
QelUint64 lastToken = 0;

QelUint HashToken(const QelVoidPtr* key) {
  const auto bits = reinterpret_cast<std::uintptr_t>(*key);
  return static_cast<QelUint>(bits ^ bits >> 32);
}

QelVoidPtr Key(QelUint64 token) { return reinterpret_cast<QelVoidPtr>(static_cast<std::uintptr_t>(token)); }

ScriptBridgeTokensNode* Find(QelUint64 token) {
  if (!mapExists) return nullptr;
  QelVoidPtr key = Key(token);
  ScriptBridgeTokensNode* node = QelUnordered_QelVoidPtr__QelVoidPtrFind(&tokens, &key);
  return node == QelUnordered_QelVoidPtr__QelVoidPtrEnd(&tokens) ? nullptr : node;
}

void DropMapWhenEmpty() {
  if (mapExists && QelUnordered_QelVoidPtr__QelVoidPtrSize(&tokens) == 0) {
    QelUnordered_QelVoidPtr__QelVoidPtrDestruct(&tokens);
    mapExists = false;
  }
}

}  // namespace

namespace qel::bridge {

QelUint64 RegisterToken(const Weak* self) {
  QelAllocator* heap = QelAllocatorGetDefault();
  auto* weak = static_cast<Weak*>(QelAllocatorAllocate(heap, sizeof(Weak)));
  if (weak == nullptr) return 0;
  QelWeakPtr_ZoketScriptBridgeImplConstructCopy(weak, self);

  qel::MutexLock hold(&scriptBridgeTokensLock);
  if (!mapExists)
    mapExists = QelUnordered_QelVoidPtr__QelVoidPtrConstruct(&tokens, HashToken, 2, heap, heap) != nullptr;
  const QelUint64 token = lastToken + 1;
  const QelPair_QelVoidPtr__QelVoidPtr pair{Key(token), weak};
  if (mapExists && QelUnordered_QelVoidPtr__QelVoidPtrInsert(&tokens, &pair).first != nullptr) {
    lastToken = token;
    return token;
  }
  DropMapWhenEmpty();
  QelWeakPtr_ZoketScriptBridgeImplDestruct(weak);
  QelAllocatorDeallocate(heap, weak, sizeof(Weak));
  return 0;
}

void ForgetToken(QelUint64 token) {
  Weak* weak = nullptr;
  {
    qel::MutexLock hold(&scriptBridgeTokensLock);
    ScriptBridgeTokensNode* node = Find(token);
    if (node == nullptr) return;
    weak = static_cast<Weak*>(node->element.second);
    QelUnordered_QelVoidPtr__QelVoidPtrErase(&tokens, node);
    DropMapWhenEmpty();
  }
  QelWeakPtr_ZoketScriptBridgeImplDestruct(weak);
  QelAllocatorDeallocate(QelAllocatorGetDefault(), weak, sizeof(Weak));
}

ZoketScriptBridge* AcquireByToken(ZoketScriptBridge* bridge, QelUint64 token) {
  qel::MutexLock hold(&scriptBridgeTokensLock);
  ScriptBridgeTokensNode* node = Find(token);
  if (node == nullptr) return nullptr;
  return QelSharedPtr_ZoketScriptBridgeImplConstructFromWeakPtr(bridge, static_cast<const Weak*>(node->element.second));
}

}  // namespace qel::bridge
