#include "Model/QelSourceRemoteControl.h"

#include "Os/QelOrderedDefine.h"

#include <cstring>

template <>
struct qel::ElementTraits<QelSourceRemoteControlParameter> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelSourceRemoteControlParameter* destination,
                            const QelSourceRemoteControlParameter* source) {
    return QelSourceRemoteControlParameterConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelSourceRemoteControlParameter* destination, const QelSourceRemoteControlParameter* source) {
    return QelSourceRemoteControlParameterAssign(destination, source) != nullptr;
  }
  static void Destruct(QelSourceRemoteControlParameter* parameter) {
    QelSourceRemoteControlParameterDestruct(parameter);
  }
  // The tree's key is the id alone.
  static int Compare(const QelSourceRemoteControlParameter* a, const QelSourceRemoteControlParameter* b) {
    return QelStringCompare(&a->id, &b->id);
  }
};

QEL_ORDERED_SET_DEFINE(QelSourceRemoteControlParameter)

namespace {

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

QelSourceRemoteControlParameter* WithRange(QelSourceRemoteControlParameter* parameter, QelBool hasRange, QelFloat64 min,
                                           QelFloat64 max, QelAllocator* allocator) {
  parameter->hasRange = hasRange;
  parameter->min = hasRange ? min : 0;
  parameter->max = hasRange ? max : 0;
  parameter->allocator = allocator;
  return parameter;
}

QelSourceRemoteControlParameter* ConstructTexts(QelSourceRemoteControlParameter* parameter, const char* id,
                                                QelSizeT idLength, const char* mode, QelSizeT modeLength,
                                                QelAllocator* allocator) {
  if (QelStringConstructCStrLen(&parameter->id, id, idLength, allocator) == nullptr) return nullptr;
  if (QelStringConstructCStrLen(&parameter->mode, mode, modeLength, allocator) == nullptr) {
    QelStringDestruct(&parameter->id);
    return nullptr;
  }
  return parameter;
}

QelSourceRemoteControlParameter* ConstructStrings(QelSourceRemoteControlParameter* parameter, const QelString* id,
                                                  const QelString* mode, QelAllocator* allocator) {
  return ConstructTexts(parameter, QelStringCStr(id), QelStringLength(id), QelStringCStr(mode), QelStringLength(mode),
                        allocator);
}

QelSourceRemoteControlParameter* ConstructCStrs(QelSourceRemoteControlParameter* parameter, const char* id,
                                                const char* mode, QelAllocator* allocator) {
  id = OrEmpty(id);
  mode = OrEmpty(mode);
  return ConstructTexts(parameter, id, std::strlen(id), mode, std::strlen(mode), allocator);
}

// Inserts a parameter built by `construct` unless its id is present.
template <class Construct>
void Add(QelSourceRemoteControl* control, Construct construct) {
  QelSourceRemoteControlParameter parameter;
  if (construct(&parameter) == nullptr) return;
  QelOrderedSet_QelSourceRemoteControlParameterInsert(&control->parameters, &parameter);
  QelSourceRemoteControlParameterDestruct(&parameter);
}

}  // namespace

QelSourceRemoteControlParameter* QelSourceRemoteControlParameterConstruct(QelSourceRemoteControlParameter* parameter,
                                                                          const QelString* id, const QelString* mode,
                                                                          QelAllocator* allocator) {
  if (ConstructStrings(parameter, id, mode, allocator) == nullptr) return nullptr;
  return WithRange(parameter, false, 0, 0, allocator);
}

QelSourceRemoteControlParameter* QelSourceRemoteControlParameterConstructCStr(
    QelSourceRemoteControlParameter* parameter, const char* id, const char* mode, QelAllocator* allocator) {
  if (ConstructCStrs(parameter, id, mode, allocator) == nullptr) return nullptr;
  return WithRange(parameter, false, 0, 0, allocator);
}

QelSourceRemoteControlParameter* QelSourceRemoteControlParameterConstructRange(
    QelSourceRemoteControlParameter* parameter, const QelString* id, const QelString* mode, QelFloat64 min,
    QelFloat64 max, QelAllocator* allocator) {
  if (ConstructStrings(parameter, id, mode, allocator) == nullptr) return nullptr;
  return WithRange(parameter, true, min, max, allocator);
}

QelSourceRemoteControlParameter* QelSourceRemoteControlParameterConstructRangeCStr(
    QelSourceRemoteControlParameter* parameter, const char* id, const char* mode, QelFloat64 min, QelFloat64 max,
    QelAllocator* allocator) {
  if (ConstructCStrs(parameter, id, mode, allocator) == nullptr) return nullptr;
  return WithRange(parameter, true, min, max, allocator);
}

QelSourceRemoteControlParameter* QelSourceRemoteControlParameterConstructCopy(
    QelSourceRemoteControlParameter* parameter, const QelSourceRemoteControlParameter* other) {
  if (QelStringConstructCopy(&parameter->id, &other->id) == nullptr) return nullptr;
  if (QelStringConstructCopy(&parameter->mode, &other->mode) == nullptr) {
    QelStringDestruct(&parameter->id);
    return nullptr;
  }
  parameter->hasRange = other->hasRange;
  parameter->min = other->min;
  parameter->max = other->max;
  parameter->allocator = other->allocator;
  return parameter;
}

QelSourceRemoteControlParameter* QelSourceRemoteControlParameterAssign(QelSourceRemoteControlParameter* parameter,
                                                                       const QelSourceRemoteControlParameter* other) {
  if (QelStringAssign(&parameter->id, &other->id) == nullptr) return nullptr;
  if (QelStringAssign(&parameter->mode, &other->mode) == nullptr) return nullptr;
  parameter->hasRange = other->hasRange;
  parameter->min = other->min;
  parameter->max = other->max;
  parameter->allocator = other->allocator;
  return parameter;
}

void QelSourceRemoteControlParameterDestruct(QelSourceRemoteControlParameter* parameter) {
  QelStringDestruct(&parameter->mode);
  QelStringDestruct(&parameter->id);
}

QelBool QelSourceRemoteControlParameterEqual(const QelSourceRemoteControlParameter* a,
                                             const QelSourceRemoteControlParameter* b) {
  if (!QelStringEqual(&a->id, &b->id) || !QelStringEqual(&a->mode, &b->mode) || a->hasRange != b->hasRange) {
    return false;
  }
  return !a->hasRange || (a->min == b->min && a->max == b->max);
}

QelSourceRemoteControl* QelSourceRemoteControlConstruct(QelSourceRemoteControl* control, const QelString* name,
                                                        QelAllocator* allocator) {
  if (QelStringConstructCStrLen(&control->name, QelStringCStr(name), QelStringLength(name), allocator) == nullptr) {
    return nullptr;
  }
  QelOrderedSet_QelSourceRemoteControlParameterConstruct(&control->parameters, allocator);
  control->allocator = allocator;
  return control;
}

QelSourceRemoteControl* QelSourceRemoteControlConstructDefault(QelSourceRemoteControl* control,
                                                               QelAllocator* allocator) {
  return QelSourceRemoteControlConstructCStr(control, "", allocator);
}

QelSourceRemoteControl* QelSourceRemoteControlConstructCStr(QelSourceRemoteControl* control, const char* name,
                                                            QelAllocator* allocator) {
  if (QelStringConstructCStr(&control->name, OrEmpty(name), allocator) == nullptr) return nullptr;
  QelOrderedSet_QelSourceRemoteControlParameterConstruct(&control->parameters, allocator);
  control->allocator = allocator;
  return control;
}

QelSourceRemoteControl* QelSourceRemoteControlConstructCopy(QelSourceRemoteControl* control,
                                                            const QelSourceRemoteControl* other) {
  if (QelStringConstructCopy(&control->name, &other->name) == nullptr) return nullptr;
  if (QelOrderedSet_QelSourceRemoteControlParameterConstructCopy(&control->parameters, &other->parameters) == nullptr) {
    QelStringDestruct(&control->name);
    return nullptr;
  }
  control->allocator = other->allocator;
  return control;
}

QelSourceRemoteControl* QelSourceRemoteControlAssign(QelSourceRemoteControl* control,
                                                     const QelSourceRemoteControl* other) {
  if (control == other) return control;
  if (QelStringAssign(&control->name, &other->name) == nullptr) return nullptr;
  QelSourceRemoteControlParameterTree copy;
  QelOrderedSet_QelSourceRemoteControlParameterConstruct(&copy, control->parameters.allocator);
  if (QelOrderedSet_QelSourceRemoteControlParameterAssign(&copy, &other->parameters) == nullptr) {
    QelOrderedSet_QelSourceRemoteControlParameterDestruct(&copy);
    return nullptr;
  }
  QelOrderedSet_QelSourceRemoteControlParameterSwap(&control->parameters, &copy);
  QelOrderedSet_QelSourceRemoteControlParameterDestruct(&copy);
  control->allocator = other->allocator;
  return control;
}

void QelSourceRemoteControlDestruct(QelSourceRemoteControl* control) {
  QelOrderedSet_QelSourceRemoteControlParameterDestruct(&control->parameters);
  QelStringDestruct(&control->name);
}

QelBool QelSourceRemoteControlSwap(QelSourceRemoteControl* control, QelSourceRemoteControl* other) {
  return QelStringSwap(&control->name, &other->name) &&
         QelOrderedSet_QelSourceRemoteControlParameterSwap(&control->parameters, &other->parameters);
}

QelBool QelSourceRemoteControlEqual(const QelSourceRemoteControl* a, const QelSourceRemoteControl* b) {
  if (!QelStringEqual(&a->name, &b->name) || a->parameters.count != b->parameters.count) return false;
  const auto* x = QelOrderedSet_QelSourceRemoteControlParameterBeginConst(&a->parameters);
  const auto* y = QelOrderedSet_QelSourceRemoteControlParameterBeginConst(&b->parameters);
  for (; x != QelOrderedSet_QelSourceRemoteControlParameterEndConst(&a->parameters);
       x = QelOrderedSet_QelSourceRemoteControlParameterNext(x),
       y = QelOrderedSet_QelSourceRemoteControlParameterNext(y)) {
    if (!QelSourceRemoteControlParameterEqual(&x->key, &y->key)) return false;
  }
  return true;
}

QelBool QelSourceRemoteControlIsPresent(const QelSourceRemoteControl* control) {
  return !QelStringIsEmpty(&control->name);
}

void QelSourceRemoteControlAddParameter(QelSourceRemoteControl* control, const QelString* id, const QelString* mode) {
  Add(control, [&](QelSourceRemoteControlParameter* p) {
    return QelSourceRemoteControlParameterConstruct(p, id, mode, control->allocator);
  });
}

void QelSourceRemoteControlAddParameterCStr(QelSourceRemoteControl* control, const char* id, const char* mode) {
  Add(control, [&](QelSourceRemoteControlParameter* p) {
    return QelSourceRemoteControlParameterConstructCStr(p, id, mode, control->allocator);
  });
}

void QelSourceRemoteControlAddParameterRange(QelSourceRemoteControl* control, const QelString* id,
                                             const QelString* mode, QelFloat64 min, QelFloat64 max) {
  Add(control, [&](QelSourceRemoteControlParameter* p) {
    return QelSourceRemoteControlParameterConstructRange(p, id, mode, min, max, control->allocator);
  });
}

void QelSourceRemoteControlAddParameterRangeCStr(QelSourceRemoteControl* control, const char* id, const char* mode,
                                                 QelFloat64 min, QelFloat64 max) {
  Add(control, [&](QelSourceRemoteControlParameter* p) {
    return QelSourceRemoteControlParameterConstructRangeCStr(p, id, mode, min, max, control->allocator);
  });
}
