#include "Model/QelSourceProtocolConversions.h"

#include "Model/Private/QelReleaseToEmpty.h"

#include <cmath>
#include <limits>

namespace {

using qel::model::ReleaseToEmpty;

// The wire bounds are 32-bit integers.
QelInt ToWireBound(QelFloat64 bound) {
  constexpr QelInt kLowest = std::numeric_limits<QelInt>::min();
  constexpr QelInt kHighest = std::numeric_limits<QelInt>::max();
  if (bound <= kLowest) return kLowest;
  if (bound >= kHighest) return kHighest;
  return static_cast<QelInt>(std::lround(bound));
}

QelBool HasWireRange(const QelSourceRemoteControlParameter* parameter) {
  return parameter->hasRange && !std::isnan(parameter->min) && !std::isnan(parameter->max);
}

QelBool AppendWireParameter(QelVector_QelProtocolRemoteControlParameter* parameters,
                            const QelSourceRemoteControlParameter* parameter, QelAllocator* allocator) {
  QelProtocolRemoteControlParameter wire;
  if (QelProtocolRemoteControlParameterConstructFromName(&wire, &parameter->id, allocator) == nullptr) return false;
  QelBool done = true;
  if (HasWireRange(parameter)) {
    done = QelProtocolRemoteControlParameterSetMin(&wire, ToWireBound(parameter->min)) != nullptr &&
           QelProtocolRemoteControlParameterSetMax(&wire, ToWireBound(parameter->max)) != nullptr;
  }
  done = done && QelVector_QelProtocolRemoteControlParameterPushBack(parameters, &wire);
  QelProtocolRemoteControlParameterDestruct(&wire);
  return done;
}

QelBool SetWireParameters(QelProtocolRemoteControl* rc, const QelSourceRemoteControlParameterTree* tree,
                          QelAllocator* allocator) {
  if (tree->count == 0) return true;
  QelVector_QelProtocolRemoteControlParameter parameters;
  QelVector_QelProtocolRemoteControlParameterConstructDefault(&parameters, allocator);
  QelBool done = true;
  for (const auto* node = QelOrderedSet_QelSourceRemoteControlParameterBeginConst(tree);
       done && node != QelOrderedSet_QelSourceRemoteControlParameterEndConst(tree);
       node = QelOrderedSet_QelSourceRemoteControlParameterNext(node)) {
    done = AppendWireParameter(&parameters, &node->key, allocator);
  }
  done = done && QelProtocolRemoteControlSetParameter(rc, &parameters) != nullptr;
  QelVector_QelProtocolRemoteControlParameterDestruct(&parameters);
  return done;
}

QelBool InsertParameter(QelSourceRemoteControl* properties, const QelProtocolRemoteControlParameter* wire,
                        QelAllocator* allocator) {
  const QelProtocolRemoteControlParameterAttributes* attributes = QelProtocolRemoteControlParameterGetAttributes(wire);
  if (attributes == nullptr) return true;  // an empty handle names no parameter
  const QelString* name = QelProtocolRemoteControlParameterAttributesGetName(attributes);
  const QelInt* min = QelProtocolRemoteControlParameterAttributesGetMin(attributes);
  const QelInt* max = QelProtocolRemoteControlParameterAttributesGetMax(attributes);
  const char* id = name != nullptr ? QelStringCStr(name) : "";
  QelSourceRemoteControlParameter parameter;
  QelSourceRemoteControlParameter* built =
      min != nullptr && max != nullptr
          ? QelSourceRemoteControlParameterConstructRangeCStr(&parameter, id, "", *min, *max, allocator)
          : QelSourceRemoteControlParameterConstructCStr(&parameter, id, "", allocator);
  if (built == nullptr) return false;
  auto inserted = QelOrderedSet_QelSourceRemoteControlParameterInsert(&properties->parameters, &parameter);
  QelSourceRemoteControlParameterDestruct(&parameter);
  // A parameter of a name already there is dropped; only a missing node is a failure.
  return inserted.second || inserted.first != QelOrderedSet_QelSourceRemoteControlParameterEnd(&properties->parameters);
}

}  // namespace

QelProtocolRemoteControl* QelProtocolRemoteControlConstructFromSourceProperties(
    QelProtocolRemoteControl* rc, const QelSourceRemoteControl* properties, QelAllocator* allocator) {
  if (QelProtocolRemoteControlConstructFromId(rc, &properties->name, allocator) == nullptr) return nullptr;
  if (!SetWireParameters(rc, &properties->parameters, allocator)) {
    return ReleaseToEmpty(rc, QelProtocolRemoteControlDestruct);
  }
  return rc;
}

QelSourceRemoteControl* QelSourcePropertiesConstructFromProtocolRemoteControl(QelSourceRemoteControl* properties,
                                                                              const QelProtocolRemoteControl* rc,
                                                                              QelAllocator* allocator) {
  const QelProtocolRemoteControlAttributes* attributes = QelProtocolRemoteControlGetAttributes(rc);
  if (attributes == nullptr) return nullptr;
  const QelString* id = QelProtocolRemoteControlAttributesGetId(attributes);
  if (QelSourceRemoteControlConstructCStr(properties, id != nullptr ? QelStringCStr(id) : "", allocator) == nullptr) {
    return nullptr;
  }
  const QelProtocolRemoteControlContent* content = QelProtocolRemoteControlGetContent(rc);
  const QelVector_QelProtocolRemoteControlParameter* wire =
      content != nullptr ? QelProtocolRemoteControlContentGetParameter(content) : nullptr;
  if (wire == nullptr) return properties;
  for (const QelProtocolRemoteControlParameter* p = wire->begin; p != wire->end; ++p) {
    if (!InsertParameter(properties, p, allocator)) {
      QelSourceRemoteControlDestruct(properties);
      return nullptr;
    }
  }
  return properties;
}
