// The document level: a session description as the capabilities of an
// offer or an answer, and back. The focus flag travels in the session
// command itself; index and completeness are the description's own.
#include "Model/QelSourceProtocolConversions.h"
#include "Session/Private/QelVeruLists.h"
#include "Session/Private/QelVeruParts.h"
#include "Session/QelVeruTranslation.h"
#include "Veru/QelVeru.h"

using qel::session::MemberOf;
using qel::session::TranslateList;

namespace {

// The id of the extension bodies that carry a description's free texts.
constexpr char kInfoBodyId[] = "info";

bool ReadMedia(QelSessionDescription* description, const QelVector_QelVeruConnection* connections,
               QelTransportManager* transports, QelAllocator* allocator) {
  if (connections == nullptr) return true;
  for (const QelVeruConnection* connection = connections->begin; connection != connections->end; ++connection) {
    QelMediaDescription media;
    if (QelMediaDescriptionConstructFromVeru(&media, connection, transports, allocator) == nullptr) continue;
    const bool appended = QelVector_QelMediaDescriptionPushBack(&description->media, &media);
    QelMediaDescriptionDestruct(&media);
    if (!appended) return false;
  }
  description->hasMedia = true;
  return true;
}

bool ReadSources(QelSessionDescription* description, const QelVector_QelProtocolSource* sources,
                 QelAllocator* allocator) {
  description->hasSources = true;
  if (sources == nullptr) return true;
  for (const QelProtocolSource* source = sources->begin; source != sources->end; ++source) {
    QelSourceDescription entry;
    if (!QelSourceDescriptionConstructFromProtocol(&entry, source, allocator)) continue;
    const bool appended = QelVector_QelSourceDescriptionPushBack(&description->sources, &entry);
    QelSourceDescriptionDestruct(&entry);
    if (!appended) return false;
  }
  return true;
}

bool ReadInfos(QelSessionDescription* description, const QelVeruExtension* extension) {
  if (extension == nullptr) return true;
  if (const QelVector_QelVeruExtensionContent* items = QelVeruExtensionGetContent(extension)) {
    for (const QelVeruExtensionContent* item = items->begin; item != items->end; ++item) {
      const QelVeruBody* body = QelVeruExtensionContentGetBody(item);  // null for the other kinds of item
      const QelString* text =
          body != nullptr ? MemberOf(QelVeruBodyGetContent(body), QelVeruBodyContentGetCommand) : nullptr;
      if (text != nullptr && !QelVector_QelStringPushBack(&description->infos, text)) return false;
    }
  }
  description->hasInfos = true;
  return true;
}

}  // namespace

QelSessionDescription* QelSessionDescriptionConstructFromVeru(QelSessionDescription* description,
                                                              const QelVeruCapabilities* capabilities,
                                                              QelTransportManager* transports,
                                                              QelAllocator* allocator) {
  QelSessionDescriptionConstruct(description, allocator);
  const QelVeruCapabilitiesContent* content = QelVeruCapabilitiesGetContent(capabilities);
  const bool read =
      ReadMedia(description, MemberOf(content, QelVeruCapabilitiesContentGetConnections), transports, allocator) &&
      ReadSources(description, MemberOf(content, QelVeruCapabilitiesContentGetSources), allocator) &&
      ReadInfos(description, MemberOf(content, QelVeruCapabilitiesContentGetExtensions));
  if (!read) {
    QelSessionDescriptionDestruct(description);
    return nullptr;
  }
  const QelUint* bandwidth = MemberOf(content, QelVeruCapabilitiesContentGetBandwidth);
  const QelBool* iceRestart = MemberOf(content, QelVeruCapabilitiesContentGetIceRestartSupported);
  description->bandwidth = bandwidth != nullptr ? static_cast<QelInt>(*bandwidth) : 0;
  description->index = -1;
  description->complete = true;
  description->iceRestartSupported = iceRestart != nullptr && *iceRestart;
  return description;
}

namespace {

bool WriteMedia(QelVeruCapabilities* capabilities, const QelSessionDescription* description, QelAllocator* allocator) {
  if (!description->hasMedia) return true;
  QelVector_QelVeruConnection connections;
  QelVector_QelVeruConnectionConstructDefault(&connections, allocator);
  const bool stored = TranslateList(
                          &connections, description->media.begin, description->media.end,
                          [&](QelVeruConnection* veru, const QelMediaDescription* media) {
                            return QelVeruConnectionConstructFromGeneric(veru, media, allocator);
                          },
                          QelVector_QelVeruConnectionPushBack, QelVeruConnectionDestruct) &&
                      QelVeruCapabilitiesSetConnections(capabilities, &connections) != nullptr;
  QelVector_QelVeruConnectionDestruct(&connections);
  return stored;
}

bool WriteSources(QelVeruCapabilities* capabilities, const QelSessionDescription* description,
                  QelAllocator* allocator) {
  if (!description->hasSources) return true;
  QelVector_QelProtocolSource sources;
  QelVector_QelProtocolSourceConstructDefault(&sources, allocator);
  const bool stored = TranslateList(
                          &sources, description->sources.begin, description->sources.end,
                          [&](QelProtocolSource* source, const QelSourceDescription* entry) {
                            return QelProtocolSourceConstructFromGeneric(source, entry, allocator);
                          },
                          QelVector_QelProtocolSourcePushBack, QelProtocolSourceDestruct) &&
                      QelVeruCapabilitiesSetSources(capabilities, &sources) != nullptr;
  QelVector_QelProtocolSourceDestruct(&sources);
  return stored;
}

QelVeruExtensionContent* ConstructInfoItem(QelVeruExtensionContent* item, const QelString* text,
                                           QelAllocator* allocator) {
  QelVeruBody body;
  if (QelVeruBodyConstructCStr(&body, QelStringCStr(text), kInfoBodyId, allocator) == nullptr) return nullptr;
  QelVeruExtensionContent* built = QelVeruExtensionContentConstructWithBody(item, &body, allocator);
  QelVeruBodyDestruct(&body);
  return built;
}

bool WriteInfos(QelVeruCapabilities* capabilities, const QelSessionDescription* description, QelAllocator* allocator) {
  if (!description->hasInfos) return true;
  QelVector_QelVeruExtensionContent items;
  QelVector_QelVeruExtensionContentConstructDefault(&items, allocator);
  QelVeruExtension extension;
  bool stored = TranslateList(
      &items, description->infos.begin, description->infos.end,
      [&](QelVeruExtensionContent* item, const QelString* text) { return ConstructInfoItem(item, text, allocator); },
      QelVector_QelVeruExtensionContentPushBack, QelVeruExtensionContentDestruct);
  if (stored && QelVeruExtensionConstruct(&extension, allocator) != nullptr) {
    stored = QelVeruExtensionSetContent(&extension, &items) != nullptr &&
             QelVeruCapabilitiesSetExtensions(capabilities, &extension) != nullptr;
    QelVeruExtensionDestruct(&extension);
  } else {
    stored = false;
  }
  QelVector_QelVeruExtensionContentDestruct(&items);
  return stored;
}

}  // namespace

QelVeruCapabilities* QelVeruCapabilitiesConstructFromGeneric(QelVeruCapabilities* capabilities,
                                                             const QelSessionDescription* description,
                                                             QelAllocator* allocator) {
  if (QelVeruCapabilitiesConstruct(capabilities, allocator) == nullptr) return nullptr;
  const bool written =
      WriteMedia(capabilities, description, allocator) && WriteSources(capabilities, description, allocator) &&
      WriteInfos(capabilities, description, allocator) &&
      QelVeruCapabilitiesSetBandwidth(capabilities, static_cast<QelUint>(description->bandwidth)) != nullptr &&
      (!description->iceRestartSupported || QelVeruCapabilitiesSetIceRestartSupported(capabilities, true) != nullptr);
  if (written) return capabilities;
  QelVeruCapabilitiesDestruct(capabilities);
  return nullptr;
}
