// The consumer record and the operations on its level sets. Every change is
// made under the log lock, which records are dispatched under too, and is
// followed by a recomputation of the merged masks before the lock is released.
#include "Os/QelLogConsumer.h"

#include "Os/Private/QelLogPrivate.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

QEL_PLAIN_ELEMENT(QelLogCategoryEntry)
QEL_VECTOR_DEFINE(QelLogCategoryEntry)

namespace {

constexpr QelUint64 kAllLevels = (QelUint64{1} << QEL_LOG_LEVEL_COUNT) - 1;

bool IsLevel(QelInt level) { return static_cast<QelUint>(level) < static_cast<QelUint>(QEL_LOG_LEVEL_COUNT); }

QelAllocator* AllocatorOf(const QelLogConsumer* consumer) { return QelBitSetGetAllocator(&consumer->usedCategories); }

// Holds the log lock for one change and recomputes the merged masks before
// releasing it, whatever the change came to.
class ChangeScope {
 public:
  ChangeScope() : lock_(&QelLogGetRegistry_()->lock) {}
  ~ChangeScope() { QelLogRecomputeMasks_(); }
  ChangeScope(const ChangeScope&) = delete;
  ChangeScope& operator=(const ChangeScope&) = delete;

 private:
  qel::MutexLock lock_;
};

// After a change of `levels` for `categories`: the used sets lose them, then
// regain what the level sets still hold.
bool UpdateUsage(QelLogConsumer* consumer, QelUint64 levels, const QelBitSet* categories) {
  QelBitSetSubtract(&consumer->usedCategories, categories);
  consumer->usedLevels &= ~levels;
  bool complete = true;
  for (QelInt level = 0; level < QEL_LOG_LEVEL_COUNT; ++level) {
    QelBitSet held;
    if (QelBitSetConstructCopy(&held, categories) == nullptr) {
      complete = false;
    } else {
      QelBitSetIntersect(&held, &consumer->levels[level]);
      complete = QelBitSetUnion(&consumer->usedCategories, &held) && complete;
      QelBitSetDestruct(&held);
    }
    if (QelLogLevelMaskHas(levels, level) && !QelBitSetIsEmpty(&consumer->levels[level])) {
      consumer->usedLevels |= QelLogLevelMaskOf(level);
    }
  }
  return complete;
}

bool UpdateUsageOfCategory(QelLogConsumer* consumer, QelUint64 levels, QelInt category) {
  QelBitSet one;
  if (QelBitSetConstructWithBit(&one, static_cast<QelSizeT>(category), AllocatorOf(consumer)) == nullptr) return false;
  const bool updated = UpdateUsage(consumer, levels, &one);
  QelBitSetDestruct(&one);
  return updated;
}

// Sets may select every category, registered or not, but not a scattering of
// unregistered ones.
bool IsAcceptableSet(const QelBitSet* categories) {
  return QelBitSetIsUniformOutside(categories, &QelLogGetRegistry_()->registered, QEL_LOG_MAX_CATEGORIES);
}

// Applies `change` to one level's set; the usage is updated for `touched`.
template <class Change>
QelBool ChangeCategories(QelLogConsumer* consumer, const QelBitSet* categories, QelInt level, const QelBitSet* touched,
                         Change change) {
  if (!IsLevel(level)) return false;
  ChangeScope scope;
  if (!IsAcceptableSet(categories)) return false;
  const bool changed = change(&consumer->levels[level]);
  return UpdateUsage(consumer, QelLogLevelMaskOf(level), touched) && changed;
}

// Applies `change`(set, inMask) to the nine level sets for one category.
template <class Change>
QelBool ChangeLevels(QelLogConsumer* consumer, QelUint64 levels, QelInt category, QelUint64 usageLevels,
                     Change change) {
  if (!QelLogLevelMaskIsAccepted(levels)) return false;
  ChangeScope scope;
  if (!QelLogIsRegisteredLocked_(category)) return false;
  bool changed = true;
  for (QelInt level = 0; level < QEL_LOG_LEVEL_COUNT; ++level) {
    changed = change(&consumer->levels[level], QelLogLevelMaskHas(levels, level)) && changed;
  }
  return UpdateUsageOfCategory(consumer, usageLevels, category) && changed;
}

}  // namespace

QelLogConsumer* QelLogConsumerConstruct(QelLogConsumer* consumer, QelLogConsumerCallback callback, void* userData,
                                        QelAllocator* allocator) {
  consumer->callback = callback;
  for (QelBitSet& set : consumer->levels) QelBitSetConstructDefault(&set, allocator);
  consumer->usedLevels = 0;
  QelBitSetConstructDefault(&consumer->usedCategories, allocator);
  consumer->decorated = true;
  consumer->userData = userData;
  return consumer;
}

void QelLogConsumerDestruct(QelLogConsumer* consumer) {
  for (QelBitSet& set : consumer->levels) QelBitSetDestruct(&set);
  QelBitSetDestruct(&consumer->usedCategories);
  consumer->callback = nullptr;
  consumer->userData = nullptr;
}

QelBool QelLogConsumerIsEnabledUnlocked_(const QelLogConsumer* consumer, QelInt level, QelInt category) {
  return IsLevel(level) && category >= 0 && QelBitSetIsSet(&consumer->levels[level], static_cast<QelSizeT>(category));
}

QelBool QelLogConsumerIsEnabled(QelLogConsumer* consumer, QelInt level, QelInt category) {
  qel::MutexLock lock(&QelLogGetRegistry_()->lock);
  return QelLogConsumerIsEnabledUnlocked_(consumer, level, category);
}

QelBool QelLogConsumerGetCategories(QelLogConsumer* consumer, QelInt level, QelBitSet* categories) {
  if (!IsLevel(level)) {
    QelVector_QelUint64Clear(categories);
    return true;
  }
  qel::MutexLock lock(&QelLogGetRegistry_()->lock);
  return QelBitSetAssign(categories, &consumer->levels[level]) != nullptr;
}

QelUint64 QelLogConsumerGetLevels(QelLogConsumer* consumer, QelInt category) {
  qel::MutexLock lock(&QelLogGetRegistry_()->lock);
  QelUint64 levels = 0;
  for (QelInt level = 0; level < QEL_LOG_LEVEL_COUNT; ++level) {
    if (QelLogConsumerIsEnabledUnlocked_(consumer, level, category)) levels |= QelLogLevelMaskOf(level);
  }
  return levels;
}

QelUint64 QelLogConsumerGetUsedLevels(QelLogConsumer* consumer) {
  qel::MutexLock lock(&QelLogGetRegistry_()->lock);
  return consumer->usedLevels;
}

QelBool QelLogConsumerGetUsedCategories(QelLogConsumer* consumer, QelBitSet* categories) {
  qel::MutexLock lock(&QelLogGetRegistry_()->lock);
  return QelBitSetAssign(categories, &consumer->usedCategories) != nullptr;
}

QelBool QelLogConsumerSetEnabled(QelLogConsumer* consumer, QelInt level, QelInt category, QelBool enable) {
  if (!IsLevel(level)) return false;
  ChangeScope scope;
  if (!QelLogIsRegisteredLocked_(category)) return false;
  QelBitSet* set = &consumer->levels[level];
  const auto bit = static_cast<QelSizeT>(category);
  const bool changed = enable ? QelBitSetSet(set, bit) : QelBitSetClear(set, bit);
  return UpdateUsageOfCategory(consumer, QelLogLevelMaskOf(level), category) && changed;
}

QelBool QelLogConsumerSetCategories(QelLogConsumer* consumer, const QelBitSet* categories, QelInt level) {
  return ChangeCategories(consumer, categories, level, &QelLogGetRegistry_()->registered,
                          [categories](QelBitSet* set) { return QelBitSetAssign(set, categories) != nullptr; });
}

QelBool QelLogConsumerAddCategories(QelLogConsumer* consumer, const QelBitSet* categories, QelInt level) {
  return ChangeCategories(consumer, categories, level, categories,
                          [categories](QelBitSet* set) { return QelBitSetUnion(set, categories); });
}

QelBool QelLogConsumerRemoveCategories(QelLogConsumer* consumer, const QelBitSet* categories, QelInt level) {
  return ChangeCategories(consumer, categories, level, categories,
                          [categories](QelBitSet* set) { return QelBitSetSubtract(set, categories); });
}

QelBool QelLogConsumerSetLevels(QelLogConsumer* consumer, QelUint64 levels, QelInt category) {
  const auto bit = static_cast<QelSizeT>(category);
  return ChangeLevels(consumer, levels, category, kAllLevels, [bit](QelBitSet* set, bool inMask) {
    return inMask ? QelBitSetSet(set, bit) : QelBitSetClear(set, bit);
  });
}

QelBool QelLogConsumerAddLevels(QelLogConsumer* consumer, QelUint64 levels, QelInt category) {
  const auto bit = static_cast<QelSizeT>(category);
  return ChangeLevels(consumer, levels, category, levels,
                      [bit](QelBitSet* set, bool inMask) { return !inMask || QelBitSetSet(set, bit); });
}

QelBool QelLogConsumerRemoveLevels(QelLogConsumer* consumer, QelUint64 levels, QelInt category) {
  const auto bit = static_cast<QelSizeT>(category);
  return ChangeLevels(consumer, levels, category, levels,
                      [bit](QelBitSet* set, bool inMask) { return !inMask || QelBitSetClear(set, bit); });
}

QelBool QelLogConsumerClear(QelLogConsumer* consumer) {
  ChangeScope scope;
  for (QelBitSet& set : consumer->levels) QelVector_QelUint64Clear(&set);
  QelVector_QelUint64Clear(&consumer->usedCategories);
  consumer->usedLevels = 0;
  return true;
}
