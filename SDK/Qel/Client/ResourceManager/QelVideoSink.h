// Remote video sinks as the resource manager sees them: the key a sink is
// filed under, the shared handle a renderer creates for it (whose usage guard
// gates every delivery to the renderer), and the constraints its renderer
// asks for.
#pragma once

#include "Client/ResourceManager/QelConstraint.h"
#include "Os/QelSharedPtrInline.h"
#include "Os/QelString.h"
#include "Os/QelUsageGuard.h"
#include "Os/QelVector.h"

enum QelVideoSinkKind : QelUint {
  QEL_VIDEOSINKKIND_Source = 1,  // shows one named remote source
  QEL_VIDEOSINKKIND_Slot = 2,    // shows whatever the conference assigns to a slot
};

// For a slot key the renderer writes the name "SLOT:%u" with the slot number.
struct QelVideoSinkKey {
  QelUint kind;
  QelString name;
  QelUint generation;  // the slot; all bits set for a source key
};

QelVideoSinkKey* QelVideoSinkKeyConstruct(QelVideoSinkKey* key, QelUint kind, const char* name, QelUint generation,
                                          QelAllocator* allocator);
QelVideoSinkKey* QelVideoSinkKeyConstructCopy(QelVideoSinkKey* key, const QelVideoSinkKey* other);
QelVideoSinkKey* QelVideoSinkKeyAssign(QelVideoSinkKey* key, const QelVideoSinkKey* other);
void QelVideoSinkKeyDestruct(QelVideoSinkKey* key);
// Source keys compare by name, slot keys by slot; different kinds never match.
QelBool QelVideoSinkKeyEqual(const QelVideoSinkKey* a, const QelVideoSinkKey* b);

struct QelVideoSinkHandle {
  QelUsageGuard guard;
  QelVideoSinkKey key;
  void* owner;
  QelAllocator* allocator;
};

QEL_SHAREDPTR_DECLARE(QelVideoSinkHandle)

// Makes a new handle with its own copy of the key; null (nothing left) on failure.
QelSharedPtr_QelVideoSinkHandle* QelVideoSinkHandleCreate(QelSharedPtr_QelVideoSinkHandle* handle,
                                                          const QelVideoSinkKey* key, void* owner,
                                                          QelAllocator* allocator);
// False once the handle was stopped; then no Release.
QelBool QelVideoSinkHandleAcquire(QelSharedPtr_QelVideoSinkHandle* handle);
void QelVideoSinkHandleRelease(QelSharedPtr_QelVideoSinkHandle* handle);
QelBool QelVideoSinkHandleStop(QelSharedPtr_QelVideoSinkHandle* handle);
// A handle from a key's three parts, as the client API's renderers make them.
QelSharedPtr_QelVideoSinkHandle* QelVideoSinkCreate(QelSharedPtr_QelVideoSinkHandle* handle, QelUint kind,
                                                    const char* name, QelUint generation, void* owner,
                                                    QelAllocator* allocator);

struct QelVideoSinkConstraints {
  QelVector_QelSharedPtr_QelConstraint constraints;
  QelSharedPtr_QelVideoSinkHandle handle;
  QelVideoSinkKey key;
  void* owner;  // the owner given to the sink's constraints
  QelAllocator* allocator;
};

// Copies the list and the handle by reference and the key by value.
QelVideoSinkConstraints* QelVideoSinkConstraintsConstruct(QelVideoSinkConstraints* record,
                                                          const QelVector_QelSharedPtr_QelConstraint* constraints,
                                                          const QelSharedPtr_QelVideoSinkHandle* handle,
                                                          const QelVideoSinkKey* key, void* owner,
                                                          QelAllocator* allocator);
QelVideoSinkConstraints* QelVideoSinkConstraintsConstructCopy(QelVideoSinkConstraints* record,
                                                              const QelVideoSinkConstraints* other);
QelVideoSinkConstraints* QelVideoSinkConstraintsAssign(QelVideoSinkConstraints* record,
                                                       const QelVideoSinkConstraints* other);
void QelVideoSinkConstraintsDestruct(QelVideoSinkConstraints* record);
QelBool QelVideoSinkConstraintsSwap(QelVideoSinkConstraints* a, QelVideoSinkConstraints* b);

QEL_VECTOR_DECLARE(QelVideoSinkConstraints)

// The preference rule over the record's list (at least 0.5).
QelFloat32 QelConstraintListGetPreference(const QelVideoSinkConstraints* record);
// "<source name>: <constraint>; <constraint>...", for the log of sink updates.
QelBool QelConstraintListToString(const QelVideoSinkConstraints* record, QelString* out);
