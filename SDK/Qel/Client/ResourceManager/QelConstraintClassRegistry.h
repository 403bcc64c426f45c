// The process-wide registry of constraint classes: class names to the
// operations that create and destroy their records, and class ids (carried by
// every record) back to names. Filled at module start-up, before any resource
// manager exists, and emptied after the last one; in between it is only read,
// but for the per-class instance counters, which advance atomically.
#pragma once

#include "Client/ResourceManager/QelConstraint.h"
#include "Os/QelList.h"
#include "Os/QelPair.h"
#include "Os/QelString.h"
#include "Os/QelUnordered.h"

typedef QelSharedPtr_QelConstraint* (*QelConstraintCreateFunction)(QelUint classId, QelUint instanceNumber, void* owner,
                                                                   QelAllocator* allocator);
typedef void (*QelConstraintDestroyFunction)(QelSharedPtr_QelConstraint* holder, QelAllocator* allocator);

struct QelConstraintClass {
  QelString name;
  QelUint classId;
  QelConstraintCreateFunction create;
  QelConstraintDestroyFunction destroy;
  QelUint instanceCounter;
};

QelConstraintClass* QelConstraintClassConstructCopy(QelConstraintClass* x, const QelConstraintClass* other);
QelConstraintClass* QelConstraintClassAssign(QelConstraintClass* x, const QelConstraintClass* other);
void QelConstraintClassDestruct(QelConstraintClass* x);

QEL_PAIR_DECLARE(QelString, QelConstraintClass)
QEL_LIST_DECLARE(QelPair_QelString__QelConstraintClass)
QEL_UNORDERED_DECLARE(QelString, QelConstraintClass)
QEL_PAIR_DECLARE(QelUint, QelString)
QEL_LIST_DECLARE(QelPair_QelUint__QelString)
QEL_UNORDERED_DECLARE(QelUint, QelString)

struct QelConstraintClassRegistry {
  QelUnordered_QelString__QelConstraintClass nameMap;
  QelUnordered_QelUint__QelString idMap;
  QelUint nextClassId;  // never reused
  QelAllocator* allocator;
};

// The process-wide registry, made with the default allocator; true at once
// when it exists.
QelBool QelConstraintClassRegistryInitialize(void);
void QelConstraintClassRegistryUninitialize(void);
// Null before initialisation.
QelConstraintClassRegistry* QelConstraintClassRegistryGet(void);

QelConstraintClassRegistry* QelConstraintClassRegistryConstruct(QelConstraintClassRegistry* registry,
                                                                QelAllocator* allocator);
void QelConstraintClassRegistryDestruct(QelConstraintClassRegistry* registry);
QelAllocator* QelConstraintClassRegistryGetAllocator(const QelConstraintClassRegistry* registry);
// The new class id, or 0 (nothing registered) when the name is taken or
// memory runs out.
QelUint QelConstraintClassRegistryRegister(QelConstraintClassRegistry* registry, const char* name,
                                           QelConstraintCreateFunction create, QelConstraintDestroyFunction destroy);
// False only when the key cannot be built; an unknown name is not an error.
QelBool QelConstraintClassRegistryUnregister(QelConstraintClassRegistry* registry, const char* name);
// Null for an id that is not registered.
const QelString* QelConstraintClassRegistryGetClassName(const QelConstraintClassRegistry* registry, QelUint classId);
// A holder of a new record of the named class, numbered by the class's
// instance counter; null for an unknown class or without memory.
QelSharedPtr_QelConstraint* QelConstraintClassRegistryCreateConstraint(QelConstraintClassRegistry* registry,
                                                                       const char* className, void* owner);
// Gives a holder back through its class's destroy; nothing happens when the
// class is no longer registered.
void QelConstraintClassRegistryDestroyConstraint(QelConstraintClassRegistry* registry,
                                                 QelSharedPtr_QelConstraint* holder);

// The nine classes on the process-wide registry, in order; a failed
// registration is skipped.
QelBool QelConstraintClassesRegister(void);
// The result of the last unregistration.
QelBool QelConstraintClassesUnregister(void);
