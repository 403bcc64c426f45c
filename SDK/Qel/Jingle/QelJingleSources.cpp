#include "Jingle/QelJingleSources.h"

#include "Model/QelSourceProtocolConversions.h"

#include <cstdio>

namespace {

const char* JingleSourceText(const QelString* text) { return text != nullptr ? QelStringCStr(text) : ""; }

bool JingleSourceAppendSsrc(QelVector_QelJingleSsrc* list, QelUint ssrc, QelAllocator* allocator) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<QelInt>(ssrc));
  QelJingleSsrc element;
  if (QelJingleSsrcConstructCStr(&element, text, allocator) == nullptr) return false;
  const bool appended = QelVector_QelJingleSsrcPushBack(list, &element);
  QelJingleSsrcDestruct(&element);
  return appended;
}

bool JingleSourceSetSsrcs(QelJingleSource* source, const QelSourceDescription* description, QelAllocator* allocator) {
  if (description->ssrcs.begin == description->ssrcs.end) return true;
  const QelSourceSsrc& primary = description->ssrcs.begin[0];
  QelVector_QelJingleSsrc list;
  QelVector_QelJingleSsrcConstructDefault(&list, allocator);
  const bool set = JingleSourceAppendSsrc(&list, primary.ssrc, allocator) &&
                   (!primary.hasSecondarySsrc || JingleSourceAppendSsrc(&list, primary.secondarySsrc, allocator)) &&
                   QelJingleSourceSetSsrc(source, &list) != nullptr;
  QelVector_QelJingleSsrcDestruct(&list);
  return set;
}

bool JingleSourceSetParameters(QelJingleSource* source, const QelSourceDescription* description,
                               QelAllocator* allocator) {
  if (description->parameters.begin == description->parameters.end) return true;
  QelVector_QelJingleParameterElementType list;
  QelVector_QelJingleParameterElementTypeConstructDefault(&list, allocator);
  bool set = true;
  for (const QelPair_QelString__QelString* pair = description->parameters.begin;
       set && pair != description->parameters.end; ++pair) {
    QelJingleParameterElementType parameter;
    set = QelJingleParameterElementTypeConstruct(&parameter, 0, &pair->first, &pair->second, allocator) != nullptr;
    if (!set) break;
    set = QelVector_QelJingleParameterElementTypePushBack(&list, &parameter);
    QelJingleParameterElementTypeDestruct(&parameter);
  }
  set = set && QelJingleSourceSetParameter(source, &list) != nullptr;
  QelVector_QelJingleParameterElementTypeDestruct(&list);
  return set;
}

bool JingleSourceSetRc(QelJingleSource* source, const QelSourceDescription* description, QelAllocator* allocator) {
  if (!QelSourceRemoteControlIsPresent(&description->remoteControl)) return true;
  QelProtocolRemoteControl rc;
  if (QelProtocolRemoteControlConstructFromSourceProperties(&rc, &description->remoteControl, allocator) == nullptr)
    return false;
  const bool set = QelJingleSourceSetRc(source, &rc) != nullptr;
  QelProtocolRemoteControlDestruct(&rc);
  return set;
}

QelPair_QelString__QelString* JinglePairConstruct(QelPair_QelString__QelString* pair, const QelString* name,
                                                  const QelString* value, QelAllocator* allocator) {
  if (QelStringConstructCStr(&pair->first, JingleSourceText(name), allocator) == nullptr) return nullptr;
  if (QelStringConstructCStr(&pair->second, JingleSourceText(value), allocator) != nullptr) return pair;
  QelStringDestruct(&pair->first);
  return nullptr;
}

}  // namespace

QelBool QelJingleSsrcRead(const char* text, QelUint* ssrc) {
  const bool negative = *text == '-';
  if (negative) ++text;
  if (*text == '\0') return false;
  unsigned long long value = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + static_cast<unsigned>(*text - '0');
    if (value > 0xFFFFFFFFull) return false;
  }
  if (negative && value > 0x80000000ull) return false;
  *ssrc = negative ? 0u - static_cast<QelUint>(value) : static_cast<QelUint>(value);
  return true;
}

QelJingleSource* QelJingleSourceConstructFromGeneric(QelJingleSource* source,
                                                     const QelSourceDescription* sourceDescription,
                                                     QelAllocator* allocator) {
  if (sourceDescription->type > QEL_SOURCETYPE_NoninteractiveOther ||
      QelJingleSourceConstructCStr(source, QelStringCStr(&sourceDescription->id),
                                   QelStringCStr(&sourceDescription->name),
                                   QelSourceTypeGetName(sourceDescription->type), allocator) == nullptr)
    return nullptr;
  const bool built = (QelStringLength(&sourceDescription->signal) == 0 ||
                      QelJingleSourceSetSignal(source, &sourceDescription->signal) != nullptr) &&
                     JingleSourceSetSsrcs(source, sourceDescription, allocator) &&
                     JingleSourceSetParameters(source, sourceDescription, allocator) &&
                     JingleSourceSetRc(source, sourceDescription, allocator) &&
                     (sourceDescription->dynamic || QelJingleSourceSetDyn(source, false) != nullptr);
  if (built) return source;
  QelJingleSourceDestruct(source);
  return nullptr;
}

QelSourceDescription* QelSourceDescriptionConstructFromJingle(QelSourceDescription* sourceDescription,
                                                              const QelJingleSource* source, QelAllocator* allocator) {
  const QelJingleSourceAttrs* attrs = QelJingleSourceGetAttrs(source);
  QelSourceType type;
  if (attrs == nullptr || !QelSourceTypeFromName(JingleSourceText(QelJingleSourceAttrsGetContent(attrs)), &type))
    return nullptr;
  const QelJingleSourceSequence* sequence = QelJingleSourceGetSequence(source);
  const QelVector_QelJingleSsrc* ssrcs = sequence != nullptr ? QelJingleSourceSequenceGetSsrc(sequence) : nullptr;
  QelUint primary = 0;
  QelUint secondary = 0;
  const QelSizeT ssrcCount = ssrcs != nullptr ? QelVector_QelJingleSsrcSize(ssrcs) : 0;
  for (QelSizeT i = 0; i < ssrcCount && i < 2; ++i) {
    const QelJingleSsrcAttrs* ssrcAttrs = QelJingleSsrcGetAttrs(&ssrcs->begin[i]);
    const QelString* id = ssrcAttrs != nullptr ? QelJingleSsrcAttrsGetId(ssrcAttrs) : nullptr;
    if (!QelJingleSsrcRead(JingleSourceText(id), i == 0 ? &primary : &secondary)) return nullptr;
  }
  QelString id;
  if (QelStringConstructCStr(&id, JingleSourceText(QelJingleSourceAttrsGetName(attrs)), allocator) == nullptr)
    return nullptr;
  QelSourceDescription* built = QelSourceDescriptionConstruct(sourceDescription, type, &id, allocator);
  QelStringDestruct(&id);
  if (built == nullptr) return nullptr;
  QelSourceDescriptionSetPrimarySsrc(sourceDescription, primary);
  if (ssrcCount > 1) QelSourceDescriptionSetSecondarySsrc(sourceDescription, secondary);
  bool kept =
      QelStringAssignCStr(&sourceDescription->name, JingleSourceText(QelJingleSourceAttrsGetCname(attrs))) != nullptr;
  if (const QelString* signal = QelJingleSourceAttrsGetSignal(attrs))
    kept = kept && QelStringAssign(&sourceDescription->signal, signal) != nullptr;
  if (!kept) {
    QelSourceDescriptionDestruct(sourceDescription);
    return nullptr;
  }
  if (const QelBool* dyn = QelJingleSourceAttrsGetDyn(attrs)) sourceDescription->dynamic = *dyn;
  const QelVector_QelJingleParameterElementType* parameters =
      sequence != nullptr ? QelJingleSourceSequenceGetParameter(sequence) : nullptr;
  for (QelSizeT i = 0; parameters != nullptr && i < QelVector_QelJingleParameterElementTypeSize(parameters); ++i) {
    QelPair_QelString__QelString pair;
    if (QelPair_QelString__QelStringConstructFromJingle(&pair, &parameters->begin[i], allocator) == nullptr) continue;
    QelVector_QelPair_QelString__QelStringPushBack(&sourceDescription->parameters, &pair);
    QelPair_QelString__QelStringDestruct(&pair);
  }
  if (const QelProtocolRemoteControl* rc = sequence != nullptr ? QelJingleSourceSequenceGetRc(sequence) : nullptr) {
    QelSourceRemoteControl properties;
    if (QelSourcePropertiesConstructFromProtocolRemoteControl(&properties, rc, allocator) != nullptr) {
      QelSourceRemoteControlSwap(&sourceDescription->remoteControl, &properties);
      QelSourceRemoteControlDestruct(&properties);
    }
  }
  return sourceDescription;
}

QelPair_QelString__QelString* QelPair_QelString__QelStringConstructFromJingle(
    QelPair_QelString__QelString* pair, const QelJingleParameterElementType* parameter, QelAllocator* allocator) {
  const QelJingleParameterElementTypeAttrs* attrs = QelJingleParameterElementTypeGetAttrs(parameter);
  return JinglePairConstruct(pair, attrs != nullptr ? QelJingleParameterElementTypeAttrsGetName(attrs) : nullptr,
                             attrs != nullptr ? QelJingleParameterElementTypeAttrsGetValue(attrs) : nullptr, allocator);
}

QelPair_QelString__QelString* QelPair_QelString__QelStringConstructFromJingle(
    QelPair_QelString__QelString* pair, const QelJingleRtpParameterElementType* parameter, QelAllocator* allocator) {
  const QelJingleRtpParameterElementTypeAttrs* attrs = QelJingleRtpParameterElementTypeGetAttrs(parameter);
  return JinglePairConstruct(pair, attrs != nullptr ? QelJingleRtpParameterElementTypeAttrsGetName(attrs) : nullptr,
                             attrs != nullptr ? QelJingleRtpParameterElementTypeAttrsGetValue(attrs) : nullptr,
                             allocator);
}
