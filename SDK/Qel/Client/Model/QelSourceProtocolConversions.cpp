#include "Model/QelSourceProtocolConversions.h"

#include "Model/Private/QelReleaseToEmpty.h"

#include <cstdio>

namespace {

using qel::model::ReleaseToEmpty;

constexpr QelSourceType kLastSourceType = QEL_SOURCETYPE_NoninteractiveOther;

// A copy of a payload text with the description's allocator.
QelString* CopyString(QelString* copy, const QelString* text, QelAllocator* allocator) {
  return QelStringConstructCStrLen(copy, QelStringCStr(text), QelStringLength(text), allocator);
}

// ---------------------------------------------------------------- description to payload

QelBool SetAttributes(QelProtocolSource* source, const QelSourceDescription* description) {
  if (!QelStringIsEmpty(&description->id) && QelProtocolSourceSetIdStr(source, &description->id) == nullptr) {
    return false;
  }
  if (description->ssrcs.begin != description->ssrcs.end) {
    const QelSourceSsrc* primary = description->ssrcs.begin;
    if (QelProtocolSourceSetId(source, primary->ssrc) == nullptr) return false;
    if (primary->hasSecondarySsrc && QelProtocolSourceSetSecondaryId(source, primary->secondarySsrc) == nullptr) {
      return false;
    }
  }
  if (!QelStringIsEmpty(&description->name) && QelProtocolSourceSetName(source, &description->name) == nullptr) {
    return false;
  }
  if (QelProtocolSourceSetTypeCStr(source, QelSourceTypeGetProtocolName(description->type)) == nullptr) return false;
  if (!QelStringIsEmpty(&description->signal) && QelProtocolSourceSetSignal(source, &description->signal) == nullptr) {
    return false;
  }
  return description->dynamic || QelProtocolSourceSetDyn(source, false) != nullptr;
}

QelBool SetProperties(QelProtocolSource* source, const QelSourceDescription* description, QelAllocator* allocator) {
  if (description->parameters.begin == description->parameters.end) return true;
  QelVector_QelProtocolProperty properties;
  QelVector_QelProtocolPropertyConstructDefault(&properties, allocator);
  QelBool done = true;
  for (const QelPair_QelString__QelString* pair = description->parameters.begin;
       done && pair != description->parameters.end; ++pair) {
    QelProtocolProperty property;
    done = QelProtocolPropertyConstructFromStrings(&property, QelStringCStr(&pair->first), QelStringCStr(&pair->second),
                                                   allocator) != nullptr &&
           QelVector_QelProtocolPropertyPushBack(&properties, &property);
    QelProtocolPropertyDestruct(&property);
  }
  done = done && QelProtocolSourceSetProperties(source, &properties) != nullptr;
  QelVector_QelProtocolPropertyDestruct(&properties);
  return done;
}

// [ssrc, secondary ssrc] (0 when the entry has none) and, when the entry has
// one, its map value as connId.
QelProtocolSsrcMap* ConstructSsrcMap(QelProtocolSsrcMap* map, const QelSourceSsrc* entry, QelAllocator* allocator) {
  if (QelProtocolSsrcMapConstruct(map, allocator) == nullptr) return nullptr;
  const QelUint values[2] = {entry->ssrc, entry->hasSecondarySsrc ? entry->secondarySsrc : 0};
  QelVector_QelUint ssrcs;
  QelBool done = QelVector_QelUintConstructRange(&ssrcs, values, values + 2, allocator) != nullptr;
  if (done) {
    done = QelProtocolSsrcMapSetSsrc(map, &ssrcs) != nullptr;
    QelVector_QelUintDestruct(&ssrcs);
  }
  done = done && (!entry->hasSsrcMapValue || QelProtocolSsrcMapSetConnId(map, entry->ssrcMapValue) != nullptr);
  return done ? map : ReleaseToEmpty(map, QelProtocolSsrcMapDestruct);
}

QelBool SetSsrcMaps(QelProtocolSource* source, const QelSourceDescription* description, QelAllocator* allocator) {
  if (description->ssrcs.begin == description->ssrcs.end) return true;
  QelVector_QelProtocolSsrcMap maps;
  QelVector_QelProtocolSsrcMapConstructDefault(&maps, allocator);
  QelBool done = true;
  for (const QelSourceSsrc* entry = description->ssrcs.begin; done && entry != description->ssrcs.end; ++entry) {
    QelProtocolSsrcMap map;
    done = ConstructSsrcMap(&map, entry, allocator) != nullptr && QelVector_QelProtocolSsrcMapPushBack(&maps, &map);
    QelProtocolSsrcMapDestruct(&map);
  }
  done = done && QelProtocolSourceSetSsrcMap(source, &maps) != nullptr;
  QelVector_QelProtocolSsrcMapDestruct(&maps);
  return done;
}

QelBool SetRemoteControl(QelProtocolSource* source, const QelSourceDescription* description, QelAllocator* allocator) {
  if (!QelSourceRemoteControlIsPresent(&description->remoteControl)) return true;
  QelProtocolRemoteControl rc;
  QelBool done =
      QelProtocolRemoteControlConstructFromSourceProperties(&rc, &description->remoteControl, allocator) != nullptr &&
      QelProtocolSourceSetRc(source, &rc) != nullptr;
  QelProtocolRemoteControlDestruct(&rc);
  return done;
}

// ---------------------------------------------------------------- payload to description

// The SSRC maps that can make an entry: those with at least two SSRCs.
const QelVector_QelUint* UsableSsrcs(const QelProtocolSsrcMap* map) {
  const QelProtocolSsrcMapContent* content = QelProtocolSsrcMapGetContent(map);
  const QelVector_QelUint* ssrcs = content != nullptr ? QelProtocolSsrcMapContentGetSsrc(content) : nullptr;
  return ssrcs != nullptr && ssrcs->end - ssrcs->begin >= 2 ? ssrcs : nullptr;
}

const QelProtocolSsrcMap* FirstUsableMap(const QelVector_QelProtocolSsrcMap* maps) {
  if (maps == nullptr) return nullptr;
  for (const QelProtocolSsrcMap* map = maps->begin; map != maps->end; ++map) {
    if (UsableSsrcs(map) != nullptr) return map;
  }
  return nullptr;
}

// The description's id: idStr, else the decimal text of the primary SSRC.
QelBool ConstructId(QelString* id, const QelProtocolSourceAttributes* attributes, const QelProtocolSsrcMap* firstMap,
                    QelAllocator* allocator) {
  const QelString* text = QelProtocolSourceAttributesGetIdStr(attributes);
  if (text != nullptr) return CopyString(id, text, allocator) != nullptr;
  const QelUint* primary = QelProtocolSourceAttributesGetId(attributes);
  if (primary == nullptr && firstMap == nullptr) return false;
  const QelUint ssrc = primary != nullptr ? *primary : *UsableSsrcs(firstMap)->begin;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", ssrc);
  return QelStringConstructCStr(id, digits, allocator) != nullptr;
}

QelBool AppendSsrc(QelSourceDescription* description, const QelSourceSsrc* entry) {
  return QelVector_QelSourceSsrcPushBack(&description->ssrcs, entry);
}

QelBool ReadSsrcs(QelSourceDescription* description, const QelProtocolSourceAttributes* attributes,
                  const QelVector_QelProtocolSsrcMap* maps) {
  QelVector_QelSourceSsrcClear(&description->ssrcs);
  if (FirstUsableMap(maps) != nullptr) {
    for (const QelProtocolSsrcMap* map = maps->begin; map != maps->end; ++map) {
      const QelVector_QelUint* ssrcs = UsableSsrcs(map);
      if (ssrcs == nullptr) continue;
      QelSourceSsrc entry;
      QelSourceSsrcConstruct(&entry, ssrcs->begin[0]);
      entry.secondarySsrc = ssrcs->begin[1];
      entry.hasSecondarySsrc = true;
      const QelProtocolSsrcMapAttributes* mapAttributes = QelProtocolSsrcMapGetAttributes(map);
      const QelUint* connId = mapAttributes != nullptr ? QelProtocolSsrcMapAttributesGetConnId(mapAttributes) : nullptr;
      if (connId != nullptr) {
        entry.ssrcMapValue = static_cast<QelUint16>(*connId);
        entry.hasSsrcMapValue = true;
      }
      if (!AppendSsrc(description, &entry)) return false;
    }
    return true;
  }
  const QelUint* primary = QelProtocolSourceAttributesGetId(attributes);
  const QelUint* secondary = QelProtocolSourceAttributesGetSecondaryId(attributes);
  QelSourceSsrc entry;
  QelSourceSsrcConstruct(&entry, primary != nullptr ? *primary : 0);
  if (secondary != nullptr) {
    entry.secondarySsrc = *secondary;
    entry.hasSecondarySsrc = true;
  }
  return AppendSsrc(description, &entry);
}

QelBool ReadParameters(QelSourceDescription* description, const QelVector_QelProtocolProperty* properties,
                       QelAllocator* allocator) {
  if (properties == nullptr) return true;
  for (const QelProtocolProperty* property = properties->begin; property != properties->end; ++property) {
    const QelProtocolPropertyContent* content = QelProtocolPropertyGetContent(property);
    if (content == nullptr) continue;  // an empty handle carries nothing
    const QelString* name = QelProtocolPropertyContentGetName(content);
    const QelString* value = QelProtocolPropertyContentGetValue(content);
    QelPair_QelString__QelString pair;
    if (CopyString(&pair.first, name, allocator) == nullptr) return false;
    if (CopyString(&pair.second, value, allocator) == nullptr) {
      QelStringDestruct(&pair.first);
      return false;
    }
    const QelBool done = QelSourceDescriptionSetParameter(description, &pair);
    QelPair_QelString__QelStringDestruct(&pair);
    if (!done) return false;
  }
  return true;
}

QelBool ReadRemoteControl(QelSourceDescription* description, const QelProtocolRemoteControl* rc,
                          QelAllocator* allocator) {
  if (rc == nullptr) return true;
  QelSourceRemoteControl control;
  if (QelSourcePropertiesConstructFromProtocolRemoteControl(&control, rc, allocator) == nullptr) return false;
  const QelBool done = QelSourceDescriptionSetRemoteControl(description, &control);
  QelSourceRemoteControlDestruct(&control);
  return done;
}

QelBool ReadMembers(QelSourceDescription* description, const QelProtocolSourceAttributes* attributes,
                    const QelProtocolSourceContent* content, QelAllocator* allocator) {
  const QelString* name = QelProtocolSourceAttributesGetName(attributes);
  const QelString* signal = QelProtocolSourceAttributesGetSignal(attributes);
  const QelBool* dynamic = QelProtocolSourceAttributesGetDyn(attributes);
  if (name != nullptr && !QelSourceDescriptionSetName(description, name)) return false;
  if (signal != nullptr && !QelSourceDescriptionSetSignal(description, signal)) return false;
  if (dynamic != nullptr) QelSourceDescriptionSetDynamic(description, *dynamic);
  const QelVector_QelProtocolSsrcMap* maps = content != nullptr ? QelProtocolSourceContentGetSsrcMap(content) : nullptr;
  if (!ReadSsrcs(description, attributes, maps)) return false;
  if (content == nullptr) return true;
  return ReadParameters(description, QelProtocolSourceContentGetProperties(content), allocator) &&
         ReadRemoteControl(description, QelProtocolSourceContentGetRc(content), allocator);
}

}  // namespace

QelProtocolSource* QelProtocolSourceConstructFromGeneric(QelProtocolSource* source,
                                                         const QelSourceDescription* description,
                                                         QelAllocator* allocator) {
  if (description->type > kLastSourceType) return nullptr;
  if (QelProtocolSourceConstruct(source, allocator) == nullptr) return nullptr;
  if (!SetAttributes(source, description) || !SetProperties(source, description, allocator) ||
      !SetSsrcMaps(source, description, allocator) || !SetRemoteControl(source, description, allocator)) {
    return ReleaseToEmpty(source, QelProtocolSourceDestruct);
  }
  return source;
}

QelProtocolSource* QelProtocolSourceConstructFromSourceDescription(QelProtocolSource* source,
                                                                   const QelSourceDescription* description,
                                                                   QelAllocator* allocator) {
  return QelProtocolSourceConstructFromGeneric(source, description, allocator);
}

QelBool QelSourceDescriptionConstructFromProtocol(QelSourceDescription* description, const QelProtocolSource* source,
                                                  QelAllocator* allocator) {
  const QelProtocolSourceAttributes* attributes = QelProtocolSourceGetAttributes(source);
  if (attributes == nullptr) return false;
  const QelString* typeName = QelProtocolSourceAttributesGetType(attributes);
  QelSourceType type;
  if (typeName == nullptr || !QelSourceTypeFromProtocolName(QelStringCStr(typeName), &type)) return false;
  const QelProtocolSourceContent* content = QelProtocolSourceGetContent(source);
  const QelVector_QelProtocolSsrcMap* maps = content != nullptr ? QelProtocolSourceContentGetSsrcMap(content) : nullptr;
  QelString id;
  if (!ConstructId(&id, attributes, FirstUsableMap(maps), allocator)) return false;
  const QelSourceDescription* built = QelSourceDescriptionConstruct(description, type, &id, allocator);
  QelStringDestruct(&id);
  if (built == nullptr) return false;
  if (!ReadMembers(description, attributes, content, allocator)) {
    QelSourceDescriptionDestruct(description);
    return false;
  }
  return true;
}

QelBool QelSourceDescriptionConstructFromProtocolSource(QelSourceDescription* description,
                                                        const QelProtocolSource* source, QelAllocator* allocator) {
  return QelSourceDescriptionConstructFromProtocol(description, source, allocator);
}
