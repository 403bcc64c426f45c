#include "Client/ResourceManager/QelVideoDecodeConstraints.h"

namespace {

void VideoDecodeConstraintsDelete(QelVideoDecodeConstraints* record, QelAllocator*) {
  QelAllocator* allocator = record->allocator;
  QelWeakPtr_QelVideoDecodeConstraintsDestruct(&record->self);
  QelVector_QelVideoSinkConstraintsDestruct(&record->sinks);
  QelVector_QelSharedPtr_QelConstraintDestruct(&record->constraints);
  QelAllocatorDeallocate(allocator, record, sizeof(QelVideoDecodeConstraints));
}

void VideoDecodeConstraintsChanged(QelVideoDecodeConstraints* record, const void* element) {
  if (record->change != nullptr) record->change(record, element, record->changeContext);
}

QelVideoSinkConstraints* VideoDecodeConstraintsFindOwner(QelVideoDecodeConstraints* record, const void* owner) {
  for (QelVideoSinkConstraints* sink = record->sinks.begin; sink != record->sinks.end; ++sink) {
    if (sink->owner == owner) return sink;
  }
  return nullptr;
}

}  // namespace

QelSharedPtr_QelVideoDecodeConstraints* QelVideoDecodeConstraintsCreateShared(
    QelSharedPtr_QelVideoDecodeConstraints* pointer, QelAllocator* allocator) {
  auto* record =
      static_cast<QelVideoDecodeConstraints*>(QelAllocatorAllocate(allocator, sizeof(QelVideoDecodeConstraints)));
  if (record == nullptr) return nullptr;
  QelVector_QelSharedPtr_QelConstraintConstructDefault(&record->constraints, allocator);
  QelVector_QelVideoSinkConstraintsConstructDefault(&record->sinks, allocator);
  record->change = nullptr;
  record->changeContext = nullptr;
  record->allocator = allocator;
  if (QelSharedPtr_QelVideoDecodeConstraintsConstruct(pointer, record, VideoDecodeConstraintsDelete, allocator) ==
      nullptr) {
    QelAllocatorDeallocate(allocator, record, sizeof(QelVideoDecodeConstraints));
    return nullptr;
  }
  QelWeakPtr_QelVideoDecodeConstraintsConstructFromSharedPtr(&record->self, pointer);
  return pointer;
}

void QelVideoDecodeConstraintsSetChangeCallback(QelVideoDecodeConstraints* record,
                                                QelVideoDecodeConstraintsChangeFunction change, void* context) {
  record->change = change;
  record->changeContext = context;
}

QelBool QelVideoDecodeConstraintsAddSink(QelVideoDecodeConstraints* record, const QelVideoSinkConstraints* sink) {
  if (!QelVector_QelVideoSinkConstraintsPushBack(&record->sinks, sink)) return false;
  VideoDecodeConstraintsChanged(record, record->sinks.end - 1);
  return true;
}

void QelVideoDecodeConstraintsRemoveSinkByOwner(QelVideoDecodeConstraints* record,
                                                const QelVideoSinkConstraints* sink) {
  QelVideoSinkConstraints* found = VideoDecodeConstraintsFindOwner(record, sink->owner);
  if (found != nullptr) QelVector_QelVideoSinkConstraintsErase(&record->sinks, found);
  VideoDecodeConstraintsChanged(record, nullptr);
}

QelBool QelVideoDecodeConstraintsReplaceSinkByOwner(QelVideoDecodeConstraints* record,
                                                    const QelVideoSinkConstraints* sink) {
  QelVideoSinkConstraints* found = VideoDecodeConstraintsFindOwner(record, sink->owner);
  return found != nullptr && QelVideoSinkConstraintsAssign(found, sink) != nullptr;
}

QelBool QelVideoDecodeConstraintsAddConstraint(QelVideoDecodeConstraints* record,
                                               const QelSharedPtr_QelConstraint* constraint) {
  if (!QelVector_QelSharedPtr_QelConstraintPushBack(&record->constraints, constraint)) return false;
  VideoDecodeConstraintsChanged(record, record->constraints.end - 1);
  return true;
}

void QelVideoDecodeConstraintsRemoveConstraint(QelVideoDecodeConstraints* record,
                                               const QelSharedPtr_QelConstraint* constraint) {
  QelVector_QelSharedPtr_QelConstraint* list = &record->constraints;
  for (QelSharedPtr_QelConstraint* element = list->begin; element != list->end; ++element) {
    if (element->object == constraint->object) {
      QelVector_QelSharedPtr_QelConstraintErase(list, element);
      break;
    }
  }
  VideoDecodeConstraintsChanged(record, nullptr);
}
