#include "Client/ResourceManager/QelVideoSink.h"

#include "Client/ResourceManager/Private/QelSwapThroughCopy.h"
#include "Os/QelVectorDefine.h"

#include <cinttypes>
#include <cstring>

QEL_RECORD_ELEMENT(QelVideoSinkConstraints)

QelVideoSinkKey* QelVideoSinkKeyConstruct(QelVideoSinkKey* key, QelUint kind, const char* name, QelUint generation,
                                          QelAllocator* allocator) {
  if (QelStringConstructCStr(&key->name, name, allocator) == nullptr) return nullptr;
  key->kind = kind;
  key->generation = generation;
  return key;
}

QelVideoSinkKey* QelVideoSinkKeyConstructCopy(QelVideoSinkKey* key, const QelVideoSinkKey* other) {
  if (QelStringConstructCopy(&key->name, &other->name) == nullptr) return nullptr;
  key->kind = other->kind;
  key->generation = other->generation;
  return key;
}

QelVideoSinkKey* QelVideoSinkKeyAssign(QelVideoSinkKey* key, const QelVideoSinkKey* other) {
  if (QelStringAssign(&key->name, &other->name) == nullptr) return nullptr;
  key->kind = other->kind;
  key->generation = other->generation;
  return key;
}

void QelVideoSinkKeyDestruct(QelVideoSinkKey* key) { QelStringDestruct(&key->name); }

QelBool QelVideoSinkKeyEqual(const QelVideoSinkKey* a, const QelVideoSinkKey* b) {
  if (a->kind != b->kind) return false;
  if (a->kind == QEL_VIDEOSINKKIND_Source) return QelStringEqual(&a->name, &b->name);
  if (a->kind == QEL_VIDEOSINKKIND_Slot) return a->generation == b->generation;
  return false;
}

namespace {

void VideoSinkHandleDelete(QelVideoSinkHandle* handle, QelAllocator*) {
  QelUsageGuardDestruct(&handle->guard);
  QelVideoSinkKeyDestruct(&handle->key);
  QelAllocatorDeallocate(handle->allocator, handle, sizeof(QelVideoSinkHandle));
}

}  // namespace

QelSharedPtr_QelVideoSinkHandle* QelVideoSinkHandleCreate(QelSharedPtr_QelVideoSinkHandle* handle,
                                                          const QelVideoSinkKey* key, void* owner,
                                                          QelAllocator* allocator) {
  auto* record = static_cast<QelVideoSinkHandle*>(QelAllocatorAllocate(allocator, sizeof(QelVideoSinkHandle)));
  if (record == nullptr) return nullptr;
  if (QelUsageGuardConstruct(&record->guard, QEL_USAGEGUARD_REMOVE_UNUSED, allocator) != nullptr) {
    if (QelVideoSinkKeyConstructCopy(&record->key, key) != nullptr) {
      record->owner = owner;
      record->allocator = allocator;
      if (QelSharedPtr_QelVideoSinkHandleConstruct(handle, record, VideoSinkHandleDelete, allocator) != nullptr) {
        return handle;
      }
      QelVideoSinkKeyDestruct(&record->key);
    }
    QelUsageGuardDestruct(&record->guard);
  }
  QelAllocatorDeallocate(allocator, record, sizeof(QelVideoSinkHandle));
  return nullptr;
}

QelBool QelVideoSinkHandleAcquire(QelSharedPtr_QelVideoSinkHandle* handle) {
  return QelUsageGuardAcquire(&handle->object->guard);
}

void QelVideoSinkHandleRelease(QelSharedPtr_QelVideoSinkHandle* handle) {
  QelUsageGuardRelease(&handle->object->guard);
}

QelBool QelVideoSinkHandleStop(QelSharedPtr_QelVideoSinkHandle* handle) {
  return QelUsageGuardStop(&handle->object->guard);
}

QelSharedPtr_QelVideoSinkHandle* QelVideoSinkCreate(QelSharedPtr_QelVideoSinkHandle* handle, QelUint kind,
                                                    const char* name, QelUint generation, void* owner,
                                                    QelAllocator* allocator) {
  QelVideoSinkKey key;
  if (QelVideoSinkKeyConstruct(&key, kind, name, generation, allocator) == nullptr) return nullptr;
  QelSharedPtr_QelVideoSinkHandle* result = QelVideoSinkHandleCreate(handle, &key, owner, allocator);
  QelVideoSinkKeyDestruct(&key);
  return result;
}

QelVideoSinkConstraints* QelVideoSinkConstraintsConstruct(QelVideoSinkConstraints* record,
                                                          const QelVector_QelSharedPtr_QelConstraint* constraints,
                                                          const QelSharedPtr_QelVideoSinkHandle* handle,
                                                          const QelVideoSinkKey* key, void* owner,
                                                          QelAllocator* allocator) {
  if (QelVector_QelSharedPtr_QelConstraintConstructCopy(&record->constraints, constraints) == nullptr) return nullptr;
  if (QelVideoSinkKeyConstructCopy(&record->key, key) == nullptr) {
    QelVector_QelSharedPtr_QelConstraintDestruct(&record->constraints);
    return nullptr;
  }
  QelSharedPtr_QelVideoSinkHandleConstructCopy(&record->handle, handle);
  record->owner = owner;
  record->allocator = allocator;
  return record;
}

QelVideoSinkConstraints* QelVideoSinkConstraintsConstructCopy(QelVideoSinkConstraints* record,
                                                              const QelVideoSinkConstraints* other) {
  return QelVideoSinkConstraintsConstruct(record, &other->constraints, &other->handle, &other->key, other->owner,
                                          other->allocator);
}

QelVideoSinkConstraints* QelVideoSinkConstraintsAssign(QelVideoSinkConstraints* record,
                                                       const QelVideoSinkConstraints* other) {
  if (record == other) return record;
  if (QelVector_QelSharedPtr_QelConstraintAssign(&record->constraints, &other->constraints) == nullptr) return nullptr;
  if (QelVideoSinkKeyAssign(&record->key, &other->key) == nullptr) return nullptr;
  QelSharedPtr_QelVideoSinkHandleAssign(&record->handle, &other->handle);
  record->owner = other->owner;
  record->allocator = other->allocator;
  return record;
}

void QelVideoSinkConstraintsDestruct(QelVideoSinkConstraints* record) {
  QelSharedPtr_QelVideoSinkHandleDestruct(&record->handle);
  QelVideoSinkKeyDestruct(&record->key);
  QelVector_QelSharedPtr_QelConstraintDestruct(&record->constraints);
}

QelBool QelVideoSinkConstraintsSwap(QelVideoSinkConstraints* a, QelVideoSinkConstraints* b) {
  return qel::resource::SwapThroughCopy(a, b);
}

QEL_VECTOR_DEFINE(QelVideoSinkConstraints)

QelFloat32 QelConstraintListGetPreference(const QelVideoSinkConstraints* record) {
  return QelConstraintListGetPreferenceOf(&record->constraints);
}

namespace {

// Frames per second of an interval, as the log shows it; an interval of 0 or
// less has no rate and shows 0.
double VideoSinkFramesPerSecond(QelInt64 interval) {
  return interval > 0 ? static_cast<double>(static_cast<float>(1000000000 / interval)) : 0.0;
}

bool VideoSinkAppendConstraint(QelString* out, const QelSharedPtr_QelConstraint* constraint) {
  const char* name = QelConstraintGetClassName(constraint);
  const QelConstraintValue& value = constraint->object->value;
  const struct {
    const char* className;
    const char* label;
  } sizes[] = {{QEL_MIN_WIDTH_CONSTRAINT, "minWidth"},
               {QEL_MAX_WIDTH_CONSTRAINT, "maxWidth"},
               {QEL_MIN_HEIGHT_CONSTRAINT, "minHeight"},
               {QEL_MAX_HEIGHT_CONSTRAINT, "maxHeight"}};
  for (const auto& size : sizes) {
    if (std::strcmp(name, size.className) == 0) {
      return QelStringAppendPrintf(out, "%s: %u", size.label, value.uint32) != nullptr;
    }
  }
  const bool minimum = std::strcmp(name, QEL_MIN_FRAME_INTERVAL_CONSTRAINT) == 0;
  if (minimum || std::strcmp(name, QEL_MAX_FRAME_INTERVAL_CONSTRAINT) == 0) {
    const char* label = minimum ? "minFrameInterval" : "maxFrameInterval";
    return QelStringAppendPrintf(out, "%s: %" PRId64 " (%.02f fps)", label, value.int64,
                                 VideoSinkFramesPerSecond(value.int64)) != nullptr;
  }
  if (std::strcmp(name, QEL_PREFERENCE_CONSTRAINT) == 0) {
    return QelStringAppendPrintf(out, "pref: %f", static_cast<double>(value.float32)) != nullptr;
  }
  return QelStringAppendPrintf(out, "unhandled constraint class \"%s\"", name) != nullptr;
}

}  // namespace

QelBool QelConstraintListToString(const QelVideoSinkConstraints* record, QelString* out) {
  if (QelStringAssign(out, &record->key.name) == nullptr || QelStringAppendCStr(out, ": ") == nullptr) return false;
  const QelVector_QelSharedPtr_QelConstraint* list = &record->constraints;
  for (const QelSharedPtr_QelConstraint* element = list->begin; element != list->end; ++element) {
    if (element != list->begin && QelStringAppendCStr(out, "; ") == nullptr) return false;
    if (!VideoSinkAppendConstraint(out, element)) return false;
  }
  return true;
}
