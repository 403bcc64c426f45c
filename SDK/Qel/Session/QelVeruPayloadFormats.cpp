// The payload-format list of a media line. Codecs are made first; then the
// formats that "red" and "rtx" entries carry are looked up among them by
// payload type.
//
// The carried formats are shared codec bodies, so a document could tie them
// into loops ("red" carrying itself, two entries carrying each other) or
// nest them without end, and every later comparison of such codecs would
// recurse without bound. Entries are therefore given their carried formats
// in order of nesting depth, at most kMaxNesting deep: plain entries first
// (which only report an associated format that is missing), then those that
// carry only plain formats, then those that carry such entries. An entry nested
// deeper or caught in a loop carries nothing.
#include "Os/QelBasicVectors.h"
#include "Session/Private/QelVeruLog.h"
#include "Session/Private/QelVeruParts.h"
#include "Session/QelVeruTranslation.h"
#include "Veru/QelVeru.h"

#include <limits>

using qel::session::MemberOf;

namespace {

// "rtx" of "red" of a codec: the deepest nesting real offers use.
constexpr QelUint kMaxNesting = 2;
constexpr QelUint kTooDeep = std::numeric_limits<QelUint>::max();
constexpr QelSizeT kInitialBuckets = 16;

// The position of the first entry bound to the payload type, or the count.
QelSizeT EntryOf(const QelVector_QelPayloadFormat* formats, QelUint payloadType) {
  for (const QelPayloadFormat* format = formats->begin; format != formats->end; ++format) {
    if (static_cast<QelUint>(format->payloadType) == payloadType) return static_cast<QelSizeT>(format - formats->begin);
  }
  return QelVector_QelPayloadFormatSize(formats);
}

// Calls `visit` with the entry position of every carried format the list holds.
template <class Visit>
void ForEachCarried(const QelVeruMedia* media, const QelVector_QelPayloadFormat* formats, Visit visit) {
  const QelVeruMediaContent* content = QelVeruMediaGetContent(media);
  const QelSizeT count = QelVector_QelPayloadFormatSize(formats);
  if (const QelVector_QelUint* bindings = MemberOf(content, QelVeruMediaContentGetBindings)) {
    for (const QelUint* bound = bindings->begin; bound != bindings->end; ++bound) {
      const QelSizeT entry = EntryOf(formats, *bound);
      if (entry != count) visit(entry);
    }
  }
  if (const QelUint* apt = MemberOf(content, QelVeruMediaContentGetApt)) {
    const QelSizeT entry = EntryOf(formats, *apt);
    if (entry != count) visit(entry);
  }
}

// The nesting depth of every entry (0: carries nothing the list holds), or
// kTooDeep. Depth d is settled in round d, once all carried entries are
// settled below it.
bool NestingDepths(const QelVector_QelPayloadFormat* formats, const QelVeruMedia* const* sources,
                   QelVector_QelUint* depths) {
  const QelSizeT count = QelVector_QelPayloadFormatSize(formats);
  if (!QelVector_QelUintResize(depths, count, &kTooDeep)) return false;
  for (QelUint round = 0; round <= kMaxNesting; ++round) {
    for (QelSizeT i = 0; i < count; ++i) {
      if (depths->begin[i] != kTooDeep) continue;
      bool settled = true;
      ForEachCarried(sources[i], formats, [&](QelSizeT entry) {
        if (entry == i || depths->begin[entry] >= round) settled = false;
      });
      if (settled) depths->begin[i] = round;
    }
  }
  return true;
}

}  // namespace

QelVector_QelPayloadFormat* QelPayloadFormatsConstructFromVeru(QelVector_QelPayloadFormat* formats,
                                                               QelMediaType payloadMediaType,
                                                               const QelVector_QelVeruMedia* media,
                                                               QelAllocator* allocator) {
  QelVector_QelPayloadFormatConstructDefault(formats, allocator);
  if (media == nullptr) return formats;
  QelUnordered_QelInt__QelMediaCodec table;
  if (QelUnordered_QelInt__QelMediaCodecConstruct(&table, QelPayloadTypeHash, kInitialBuckets, allocator, allocator) ==
      nullptr)
    return nullptr;
  // The source of each entry, for the second pass.
  QelVector_QelVoidPtr sources;
  QelVector_QelVoidPtrConstructDefault(&sources, allocator);
  QelVector_QelUint depths;
  QelVector_QelUintConstructDefault(&depths, allocator);
  bool built = true;
  for (QelVeruMedia* entry = media->begin; built && entry != media->end; ++entry) {
    QelPayloadFormat format;
    if (QelMediaCodecConstructFromVeru(&format.codec, payloadMediaType, entry, &format.payloadType, allocator) ==
        nullptr)
      continue;
    const QelPair_QelInt__QelMediaCodec binding{format.payloadType, format.codec};
    void* source = entry;
    built = QelUnordered_QelInt__QelMediaCodecInsert(&table, &binding).first != nullptr &&
            QelVector_QelPayloadFormatPushBack(formats, &format) && QelVector_QelVoidPtrPushBack(&sources, &source);
    QelMediaCodecDestruct(&format.codec);
  }
  const auto* const* entries = reinterpret_cast<const QelVeruMedia* const*>(sources.begin);
  built = built && NestingDepths(formats, entries, &depths);
  for (QelUint depth = 0; built && depth <= kMaxNesting; ++depth) {
    for (QelSizeT i = 0; i < QelVector_QelPayloadFormatSize(formats); ++i) {
      if (depths.begin[i] == depth) ExtractMediaProperties(&formats->begin[i].codec, &table, entries[i], allocator);
    }
  }
  for (QelSizeT i = 0; built && i < QelVector_QelUintSize(&depths); ++i) {
    if (depths.begin[i] == kTooDeep) {
      const QelMediaCodecImpl* body = formats->begin[i].codec.object;
      QEL_VERU_LOG(QEL_LOGLEVEL_Error, "Media %s/%d carries formats nested too deeply or in a loop",
                   QelStringCStr(&body->encodingName), static_cast<int>(body->clockRate));
    }
  }
  QelVector_QelUintDestruct(&depths);
  QelVector_QelVoidPtrDestruct(&sources);
  QelUnordered_QelInt__QelMediaCodecDestruct(&table);
  if (built) return formats;
  QelVector_QelPayloadFormatDestruct(formats);
  return nullptr;
}
