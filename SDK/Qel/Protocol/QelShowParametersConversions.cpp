#include "Protocol/QelShowParametersConversions.h"

#include "Protocol/QelProtocol.h"

namespace {

using Size = QelShowParametersWindowSize;

// A member of one word: its bit, its place in the record, and the element's
// accessors for it.
struct WordMember {
  QelUint bit;
  QelUint QelShowParameters::*word;
  QelUint* (*set)(QelProtocolShowParameters*, QelUint);
  const QelUint* (*get)(const QelProtocolShowParametersContent*);
};

constexpr WordMember kWordMembers[] = {
    {QEL_SHOWPARAMETERS_Preference, &QelShowParameters::preference, QelProtocolShowParametersSetPreference,
     QelProtocolShowParametersContentGetPreference},
    {QEL_SHOWPARAMETERS_FramesPerSec, &QelShowParameters::framesPerSec, QelProtocolShowParametersSetFramesPerSec,
     QelProtocolShowParametersContentGetFramesPerSec},
    {QEL_SHOWPARAMETERS_PixelRate, &QelShowParameters::pixelRate, QelProtocolShowParametersSetPixelRate,
     QelProtocolShowParametersContentGetPixelRate},
    {QEL_SHOWPARAMETERS_Bandwidth, &QelShowParameters::bandwidth, QelProtocolShowParametersSetBandwidth,
     QelProtocolShowParametersContentGetBandwidth},
    {QEL_SHOWPARAMETERS_MinFramesPerSec, &QelShowParameters::minFramesPerSec,
     QelProtocolShowParametersSetMinFramesPerSec, QelProtocolShowParametersContentGetMinFramesPerSec},
    {QEL_SHOWPARAMETERS_MinPixelRate, &QelShowParameters::minPixelRate, QelProtocolShowParametersSetMinPixelRate,
     QelProtocolShowParametersContentGetMinPixelRate},
    {QEL_SHOWPARAMETERS_MinBandwidth, &QelShowParameters::minBandwidth, QelProtocolShowParametersSetMinBandwidth,
     QelProtocolShowParametersContentGetMinBandwidth},
    {QEL_SHOWPARAMETERS_TemporalSpatialTradeoff, &QelShowParameters::temporalSpatialTradeoff,
     QelProtocolShowParametersSetTemporalSpatialTradeoff, QelProtocolShowParametersContentGetTemporalSpatialTradeoff},
    {QEL_SHOWPARAMETERS_ConnectionId, &QelShowParameters::connectionId, QelProtocolShowParametersSetConnectionId,
     QelProtocolShowParametersContentGetConnectionId},
};

// A picture size: its bit, its place in the record, and the element's
// accessors for the resolution.
struct SizeMember {
  QelUint bit;
  Size QelShowParameters::*size;
  QelProtocolResolution* (*set)(QelProtocolShowParameters*, const QelProtocolResolution*);
  const QelProtocolResolution* (*get)(const QelProtocolShowParametersContent*);
};

constexpr SizeMember kSizeMembers[] = {
    {QEL_SHOWPARAMETERS_WindowSize, &QelShowParameters::windowSize, QelProtocolShowParametersSetWindowSize,
     QelProtocolShowParametersContentGetWindowSize},
    {QEL_SHOWPARAMETERS_MinWindowSize, &QelShowParameters::minWindowSize, QelProtocolShowParametersSetMinWindowSize,
     QelProtocolShowParametersContentGetMinWindowSize},
};

bool ShowParametersConversionsHas(const QelShowParameters* parameters, QelUint bit) {
  return (parameters->presence & bit) != 0;
}

bool SetSize(QelProtocolShowParameters* element, const SizeMember& member, const Size& size, QelAllocator* allocator) {
  QelProtocolResolution resolution;
  if (QelProtocolResolutionConstructWithWidthHeight(&resolution, size.width, size.height, allocator) == nullptr) {
    return false;
  }
  const bool done = member.set(element, &resolution) != nullptr;
  QelProtocolResolutionDestruct(&resolution);
  return done;
}

bool SetMembers(QelProtocolShowParameters* element, const QelShowParameters* parameters, QelAllocator* allocator) {
  for (const WordMember& member : kWordMembers) {
    if (ShowParametersConversionsHas(parameters, member.bit) &&
        member.set(element, parameters->*member.word) == nullptr)
      return false;
  }
  for (const SizeMember& member : kSizeMembers) {
    if (ShowParametersConversionsHas(parameters, member.bit) &&
        !SetSize(element, member, parameters->*member.size, allocator))
      return false;
  }
  return true;
}

// The picture size a resolution holds; false when it lacks a value.
bool ReadSize(const QelProtocolResolution* resolution, Size* size) {
  const QelProtocolResolutionContent* content = QelProtocolResolutionGetContent(resolution);
  if (content == nullptr) return false;
  const QelUint* width = QelProtocolResolutionContentGetWidth(content);
  const QelUint* height = QelProtocolResolutionContentGetHeight(content);
  if (width == nullptr || height == nullptr) return false;
  *size = {*width, *height};
  return true;
}

}  // namespace

QelProtocolShowParameters* QelProtocolShowParametersConstructFromGeneric(QelProtocolShowParameters* element,
                                                                         const QelShowParameters* parameters,
                                                                         QelAllocator* allocator) {
  if (QelProtocolShowParametersConstruct(element, allocator) == nullptr) return nullptr;
  if (!SetMembers(element, parameters, allocator)) {
    // Left empty, as the generated constructors leave a handle they could
    // not fill, so that releasing it again does nothing.
    QelProtocolShowParametersDestruct(element);
    *element = QelProtocolShowParameters{};
    return nullptr;
  }
  return element;
}

QelProtocolShowParameters* QelProtocolShowParametersConstructFromShowParameters(QelProtocolShowParameters* element,
                                                                                const QelShowParameters* parameters,
                                                                                QelAllocator* allocator) {
  return QelProtocolShowParametersConstructFromGeneric(element, parameters, allocator);
}

QelShowParameters* QelProtocolShowParametersToGeneric(QelShowParameters* parameters,
                                                      const QelProtocolShowParameters* element) {
  parameters->presence = 0;
  const QelProtocolShowParametersContent* content = QelProtocolShowParametersGetContent(element);
  if (content == nullptr) return parameters;
  for (const WordMember& member : kWordMembers) {
    const QelUint* value = member.get(content);
    if (value == nullptr) continue;
    parameters->*member.word = *value;
    parameters->presence |= member.bit;
  }
  for (const SizeMember& member : kSizeMembers) {
    const QelProtocolResolution* resolution = member.get(content);
    if (resolution != nullptr && ReadSize(resolution, &(parameters->*member.size))) parameters->presence |= member.bit;
  }
  return parameters;
}

QelShowParameters* QelShowParametersConstructFromProtocol(QelShowParameters* parameters,
                                                          const QelProtocolShowParameters* element) {
  return QelProtocolShowParametersToGeneric(parameters, element);
}
