#include "Model/QelSourceDescription.h"

#include "Model/Private/QelRollback.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <utility>

QelSourceSsrc* QelSourceSsrcConstruct(QelSourceSsrc* entry, QelUint ssrc) {
  *entry = QelSourceSsrc{};
  entry->ssrc = ssrc;
  return entry;
}

QelSourceSsrc* QelSourceSsrcConstructCopy(QelSourceSsrc* entry, const QelSourceSsrc* other) {
  *entry = *other;
  return entry;
}

QelSourceSsrc* QelSourceSsrcAssign(QelSourceSsrc* entry, const QelSourceSsrc* other) {
  *entry = *other;
  return entry;
}

void QelSourceSsrcDestruct(QelSourceSsrc*) {}

QelBool QelSourceSsrcEqual(const QelSourceSsrc* a, const QelSourceSsrc* b) {
  if (a->ssrc != b->ssrc || a->hasSecondarySsrc != b->hasSecondarySsrc || a->hasSsrcMapValue != b->hasSsrcMapValue) {
    return false;
  }
  if (a->hasSecondarySsrc && a->secondarySsrc != b->secondarySsrc) return false;
  return !a->hasSsrcMapValue || a->ssrcMapValue == b->ssrcMapValue;
}

QEL_PLAIN_ELEMENT(QelSourceSsrc)
QEL_VECTOR_DEFINE(QelSourceSsrc)

QelSourceDescription* QelSourceDescriptionConstruct(QelSourceDescription* description, QelSourceType type,
                                                    const QelString* id, QelAllocator* allocator) {
  qel::model::Rollback<QelSourceDescription> undo(description);
  if (QelStringConstructCStrLen(&description->id, QelStringCStr(id), QelStringLength(id), allocator) == nullptr) {
    return nullptr;
  }
  undo.Built([](QelSourceDescription* d) { QelStringDestruct(&d->id); });
  QelStringConstructDefault(&description->name, allocator);
  description->type = type;
  QelStringConstructDefault(&description->signal, allocator);
  if (QelSourceRemoteControlConstructDefault(&description->remoteControl, allocator) == nullptr) return nullptr;
  QelVector_QelPair_QelString__QelStringConstructDefault(&description->parameters, allocator);
  QelVector_QelSourceSsrcConstructDefault(&description->ssrcs, allocator);
  QelSourceSsrc primary;
  QelVector_QelSourceSsrcPushBack(&description->ssrcs, QelSourceSsrcConstruct(&primary, 0));
  description->dynamic = true;
  description->allocator = allocator;
  return undo.Commit();
}

QelSourceDescription* QelSourceDescriptionConstructCopy(QelSourceDescription* description,
                                                        const QelSourceDescription* other) {
  qel::model::Rollback<QelSourceDescription> undo(description);
  if (QelStringConstructCopy(&description->id, &other->id) == nullptr) return nullptr;
  undo.Built([](QelSourceDescription* d) { QelStringDestruct(&d->id); });
  if (QelStringConstructCopy(&description->name, &other->name) == nullptr) return nullptr;
  undo.Built([](QelSourceDescription* d) { QelStringDestruct(&d->name); });
  description->type = other->type;
  if (QelStringConstructCopy(&description->signal, &other->signal) == nullptr) return nullptr;
  undo.Built([](QelSourceDescription* d) { QelStringDestruct(&d->signal); });
  if (QelSourceRemoteControlConstructCopy(&description->remoteControl, &other->remoteControl) == nullptr) {
    return nullptr;
  }
  undo.Built([](QelSourceDescription* d) { QelSourceRemoteControlDestruct(&d->remoteControl); });
  if (QelVector_QelPair_QelString__QelStringConstructCopy(&description->parameters, &other->parameters) == nullptr) {
    return nullptr;
  }
  undo.Built([](QelSourceDescription* d) { QelVector_QelPair_QelString__QelStringDestruct(&d->parameters); });
  if (QelVector_QelSourceSsrcConstructCopy(&description->ssrcs, &other->ssrcs) == nullptr) return nullptr;
  description->dynamic = other->dynamic;
  description->allocator = other->allocator;
  return undo.Commit();
}

QelSourceDescription* QelSourceDescriptionAssign(QelSourceDescription* description, const QelSourceDescription* other) {
  if (description == other) return description;
  if (QelStringAssign(&description->id, &other->id) == nullptr ||
      QelStringAssign(&description->name, &other->name) == nullptr) {
    return nullptr;
  }
  description->type = other->type;
  if (QelStringAssign(&description->signal, &other->signal) == nullptr ||
      QelSourceRemoteControlAssign(&description->remoteControl, &other->remoteControl) == nullptr ||
      QelVector_QelPair_QelString__QelStringAssign(&description->parameters, &other->parameters) == nullptr ||
      QelVector_QelSourceSsrcAssign(&description->ssrcs, &other->ssrcs) == nullptr) {
    return nullptr;
  }
  description->dynamic = other->dynamic;
  return description;
}

void QelSourceDescriptionDestruct(QelSourceDescription* description) {
  QelVector_QelSourceSsrcDestruct(&description->ssrcs);
  QelVector_QelPair_QelString__QelStringDestruct(&description->parameters);
  QelSourceRemoteControlDestruct(&description->remoteControl);
  QelStringDestruct(&description->signal);
  QelStringDestruct(&description->name);
  QelStringDestruct(&description->id);
}

QelBool QelSourceDescriptionSwap(QelSourceDescription* description, QelSourceDescription* other) {
  if (!QelStringSwap(&description->id, &other->id) || !QelStringSwap(&description->name, &other->name) ||
      !QelStringSwap(&description->signal, &other->signal) ||
      !QelSourceRemoteControlSwap(&description->remoteControl, &other->remoteControl) ||
      !QelVector_QelPair_QelString__QelStringSwap(&description->parameters, &other->parameters) ||
      !QelVector_QelSourceSsrcSwap(&description->ssrcs, &other->ssrcs)) {
    return false;
  }
  std::swap(description->type, other->type);
  std::swap(description->dynamic, other->dynamic);
  return true;
}

QelBool QelSourceDescriptionEqual(const QelSourceDescription* a, const QelSourceDescription* b) {
  if (!QelStringEqual(&a->id, &b->id) || !QelStringEqual(&a->name, &b->name) || a->type != b->type ||
      !QelStringEqual(&a->signal, &b->signal) || !QelSourceRemoteControlEqual(&a->remoteControl, &b->remoteControl) ||
      !QelVector_QelPair_QelString__QelStringEqual(&a->parameters, &b->parameters) || a->dynamic != b->dynamic) {
    return false;
  }
  if (QelVector_QelSourceSsrcSize(&a->ssrcs) != QelVector_QelSourceSsrcSize(&b->ssrcs)) return false;
  for (QelSizeT i = 0; i < QelVector_QelSourceSsrcSize(&a->ssrcs); ++i) {
    if (!QelSourceSsrcEqual(a->ssrcs.begin + i, b->ssrcs.begin + i)) return false;
  }
  return true;
}

QelBool QelSourceDescriptionSetParameter(QelSourceDescription* description, const QelPair_QelString__QelString* pair) {
  for (auto* entry = description->parameters.begin; entry != description->parameters.end; ++entry) {
    if (QelStringEqual(&entry->first, &pair->first)) return QelStringAssign(&entry->second, &pair->second) != nullptr;
  }
  return QelVector_QelPair_QelString__QelStringPushBack(&description->parameters, pair);
}

void QelSourceDescriptionSetPrimarySsrc(QelSourceDescription* description, QelUint ssrc) {
  if (QelVector_QelSourceSsrcIsEmpty(&description->ssrcs)) {
    QelSourceSsrc entry;
    QelVector_QelSourceSsrcPushBack(&description->ssrcs, QelSourceSsrcConstruct(&entry, ssrc));
    return;
  }
  description->ssrcs.begin->ssrc = ssrc;
}

QelBool QelSourceDescriptionSetSecondarySsrc(QelSourceDescription* description, QelUint ssrc) {
  if (QelVector_QelSourceSsrcIsEmpty(&description->ssrcs)) return false;
  description->ssrcs.begin->secondarySsrc = ssrc;
  description->ssrcs.begin->hasSecondarySsrc = true;
  return true;
}

QelBool QelSourceDescriptionSetName(QelSourceDescription* description, const QelString* name) {
  return QelStringAssign(&description->name, name) != nullptr;
}

QelBool QelSourceDescriptionSetNameCStr(QelSourceDescription* description, const char* name) {
  return QelStringAssignCStr(&description->name, name != nullptr ? name : "") != nullptr;
}

QelBool QelSourceDescriptionSetSignal(QelSourceDescription* description, const QelString* signal) {
  return QelStringAssign(&description->signal, signal) != nullptr;
}

QelBool QelSourceDescriptionSetSignalCStr(QelSourceDescription* description, const char* signal) {
  return QelStringAssignCStr(&description->signal, signal != nullptr ? signal : "") != nullptr;
}

QelBool QelSourceDescriptionSetParameters(QelSourceDescription* description,
                                          const QelVector_QelPair_QelString__QelString* parameters) {
  return QelVector_QelPair_QelString__QelStringAssign(&description->parameters, parameters) != nullptr;
}

QelBool QelSourceDescriptionSetRemoteControl(QelSourceDescription* description, const QelSourceRemoteControl* control) {
  if (control == nullptr) {
    QelStringClear(&description->remoteControl.name);
    return true;
  }
  return QelSourceRemoteControlAssign(&description->remoteControl, control) != nullptr;
}

void QelSourceDescriptionSetDynamic(QelSourceDescription* description, QelBool dynamic) {
  description->dynamic = dynamic;
}

QEL_RECORD_ELEMENT(QelSourceDescription)
QEL_VECTOR_DEFINE(QelSourceDescription)
