#include "Video/QelVideoFrameProperties.h"

#include <initializer_list>

namespace {

// Spatial layers of a scalable stream: a dependency id has 3 bits. A larger
// index would only make the layer vector grow without bound.
constexpr QelSizeT kMaxSpatialLayers = 8;

constexpr const char* kPixelWidth = "pixelWidth";
constexpr const char* kPixelHeight = "pixelHeight";
constexpr const char* kRotation = "rotation";
constexpr const char* kRotationRelativeToApp = "rotationRelativeToApp";
constexpr const char* kMirrored = "mirrored";
constexpr const char* kQuality = "quality";
constexpr const char* kInterpolated = "interpolated";
constexpr const char* kConcealed = "concealed";
constexpr const char* kGenerationRound = "generationRound";
constexpr const char* kGenerationRank = "generationRank";
constexpr const char* kGenerationSize = "generationSize";
constexpr const char* kActiveSpatialLayers = "activeSpatialLayers";
constexpr const char* kMaxSpatialLayersName = "maxSpatialLayers";
constexpr const char* kTemporalLayer = "temporalLayer";
constexpr const char* kLayers = "layers";
constexpr const char* kWidth = "width";
constexpr const char* kHeight = "height";
constexpr const char* kPrecice = "precice";
constexpr const char* kFps = "fps";
constexpr const char* kQp = "qp";

QelProperties* Bag(const QelVideoFrame* frame) { return &frame->object->properties; }

// One name of a group with its value, built before any is set.
struct Entry {
  const char* name;
  QelPropertyValue value;
};

template <class T, QelPropertyValue* (*Construct)(QelPropertyValue*, T, QelBool)>
Entry Make(const char* name, T payload) {
  Entry entry{name, {}};
  Construct(&entry.value, payload, true);
  return entry;
}

Entry Size(const char* name, QelSizeT v) { return Make<QelSizeT, QelPropertyValueConstructSizeT>(name, v); }
Entry Uint(const char* name, QelUint v) { return Make<QelUint, QelPropertyValueConstructUint>(name, v); }
Entry Int(const char* name, QelInt v) { return Make<QelInt, QelPropertyValueConstructInt>(name, v); }
Entry Bool(const char* name, QelBool v) { return Make<QelBool, QelPropertyValueConstructBool>(name, v); }
Entry Float64(const char* name, QelFloat64 v) { return Make<QelFloat64, QelPropertyValueConstructFloat64>(name, v); }

// The values of one group. Its kinds are scalars, whose values hold nothing
// of their own, so they may be copied in.
class Group {
 public:
  Group(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) entries_[count_++] = entry;
  }
  ~Group() {
    for (QelSizeT i = 0; i < count_; ++i) QelPropertyValueDestruct(&entries_[i].value);
  }
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  // Sets the entries in order; when one fails, takes back those set before
  // it, in reverse, so that no part of the group stays.
  bool SetInto(QelProperties* bag) const {
    QelSizeT set = 0;
    while (set < count_ && QelPropertiesSetValue(bag, entries_[set].name, &entries_[set].value)) ++set;
    if (set == count_) return true;
    while (set > 0) QelPropertiesRemoveValue(bag, entries_[--set].name);
    return false;
  }

 private:
  Entry entries_[6];
  QelSizeT count_ = 0;
};

template <class T>
T ValueOr(const T* stored, T fallback) {
  return stored == nullptr ? fallback : *stored;
}

// The bag of element `layer` of a layer vector, when it holds one.
QelProperties* LayerBag(const QelVector_QelPropertyValue* layers, QelSizeT layer) {
  if (layers == nullptr || QelVector_QelPropertyValueSize(layers) <= layer) return nullptr;
  auto* element = const_cast<QelPropertyValue*>(QelVector_QelPropertyValueAtConst(layers, layer));
  return QelPropertyValueGetType(element) == QEL_PROPERTYVALUETYPE_Properties ? QelPropertyValueGetProperties(element)
                                                                              : nullptr;
}

// Writes the group into the bag of element `layer` of a copy of "layers"
// (grown with empty bags as needed), then stores the copy: the frame sees all
// of the group or nothing.
bool SetInLayer(const QelVideoFrame* frame, QelSizeT layer, const Group& group) {
  QelProperties* bag = Bag(frame);
  QelAllocator* allocator = QelPropertiesGetAllocator(bag);
  const QelPropertyValueType* kind = QelPropertiesGetType(bag, kLayers);
  if (layer >= kMaxSpatialLayers || (kind != nullptr && *kind != QEL_PROPERTYVALUETYPE_Vector)) return false;
  const QelVector_QelPropertyValue* stored = kind == nullptr ? nullptr : QelPropertiesGetVector(bag, kLayers);
  QelVector_QelPropertyValue layers;
  if ((stored == nullptr ? QelVector_QelPropertyValueConstructDefault(&layers, allocator)
                         : QelVector_QelPropertyValueConstructCopy(&layers, stored)) == nullptr)
    return false;
  bool ok = true;
  while (ok && QelVector_QelPropertyValueSize(&layers) <= layer) {
    QelProperties empty;
    QelPropertyValue value;
    ok = QelPropertiesConstruct(&empty, allocator) != nullptr;
    if (!ok) break;
    ok = QelPropertyValueConstructProperties(&value, &empty, true) != nullptr;
    if (ok) {
      ok = QelVector_QelPropertyValuePushBack(&layers, &value);
      QelPropertyValueDestruct(&value);
    }
    QelPropertiesDestruct(&empty);
  }
  QelProperties* target = ok ? LayerBag(&layers, layer) : nullptr;
  ok = target != nullptr && group.SetInto(target) && QelPropertiesSetVector(bag, kLayers, &layers, true);
  QelVector_QelPropertyValueDestruct(&layers);
  return ok;
}

QelProperties* GetLayer(const QelVideoFrame* frame, QelSizeT layer) {
  return LayerBag(QelPropertiesGetVector(Bag(frame), kLayers), layer);
}

}  // namespace

QelBool QelVideoFrameSetBasicProperties(const QelVideoFrame* frame, QelSizeT pixelWidth, QelSizeT pixelHeight,
                                        QelUint rotation, QelBool mirrored, QelInt quality, QelBool interpolated) {
  return Group{Size(kPixelWidth, pixelWidth), Size(kPixelHeight, pixelHeight), Uint(kRotation, rotation),
               Bool(kMirrored, mirrored),     Int(kQuality, quality),          Bool(kInterpolated, interpolated)}
      .SetInto(Bag(frame));
}

QelBool QelVideoFrameSetRotation(const QelVideoFrame* frame, QelUint degrees) {
  return QelPropertiesSetUint(Bag(frame), kRotation, degrees, true);
}

QelBool QelVideoFrameSetRotationRelativeToApp(const QelVideoFrame* frame, QelUint degrees) {
  return QelPropertiesSetUint(Bag(frame), kRotationRelativeToApp, degrees, true);
}

QelBool QelVideoFrameSetConcealed(const QelVideoFrame* frame, QelBool concealed) {
  return QelPropertiesSetBool(Bag(frame), kConcealed, concealed, true);
}

QelBool QelVideoFrameSetGeneration(const QelVideoFrame* frame, QelUint round, QelUint rank, QelUint size) {
  return Group{Uint(kGenerationRound, round), Uint(kGenerationRank, rank), Uint(kGenerationSize, size)}.SetInto(
      Bag(frame));
}

QelBool QelVideoFrameSetLayers(const QelVideoFrame* frame, QelSizeT activeSpatialLayers, QelSizeT maxSpatialLayers,
                               QelSizeT temporalLayer) {
  return Group{Size(kActiveSpatialLayers, activeSpatialLayers), Size(kMaxSpatialLayersName, maxSpatialLayers),
               Size(kTemporalLayer, temporalLayer)}
      .SetInto(Bag(frame));
}

QelBool QelVideoFrameSetLayerInfo(const QelVideoFrame* frame, QelSizeT layer, QelSizeT width, QelSizeT height,
                                  QelBool precice, QelFloat64 fps, QelUint qp) {
  return SetInLayer(
      frame, layer,
      Group{Size(kWidth, width), Size(kHeight, height), Bool(kPrecice, precice), Float64(kFps, fps), Uint(kQp, qp)});
}

QelBool QelVideoFrameSetLayerConcealed(const QelVideoFrame* frame, QelSizeT layer, QelBool concealed) {
  return SetInLayer(frame, layer, Group{Bool(kConcealed, concealed)});
}

QelUint QelVideoFrameGetRotation(const QelVideoFrame* frame) {
  return ValueOr<QelUint>(QelPropertiesGetUint(Bag(frame), kRotation), 0);
}

QelUint QelVideoFrameGetRotationRelativeToApp(const QelVideoFrame* frame) {
  return ValueOr<QelUint>(QelPropertiesGetUint(Bag(frame), kRotationRelativeToApp), 0);
}

QelInt QelVideoFrameGetQuality(const QelVideoFrame* frame) {
  return ValueOr<QelInt>(QelPropertiesGetInt(Bag(frame), kQuality), 0);
}

QelBool QelVideoFrameGetMirrored(const QelVideoFrame* frame) {
  return ValueOr<QelBool>(QelPropertiesGetBool(Bag(frame), kMirrored), false);
}

QelBool QelVideoFrameGetInterpolated(const QelVideoFrame* frame) {
  return ValueOr<QelBool>(QelPropertiesGetBool(Bag(frame), kInterpolated), false);
}

QelBool QelVideoFrameGetPixelAspect(const QelVideoFrame* frame, QelSizeT* pixelWidth, QelSizeT* pixelHeight) {
  const QelSizeT* w = QelPropertiesGetSizeT(Bag(frame), kPixelWidth);
  const QelSizeT* h = QelPropertiesGetSizeT(Bag(frame), kPixelHeight);
  if (w == nullptr || h == nullptr) return false;
  *pixelWidth = *w;
  *pixelHeight = *h;
  return true;
}

QelBool QelVideoFrameGetGeneration(const QelVideoFrame* frame, QelUint* round, QelUint* rank, QelUint* size) {
  const QelUint* a = QelPropertiesGetUint(Bag(frame), kGenerationRound);
  const QelUint* b = QelPropertiesGetUint(Bag(frame), kGenerationRank);
  const QelUint* c = QelPropertiesGetUint(Bag(frame), kGenerationSize);
  if (a == nullptr || b == nullptr || c == nullptr) return false;
  *round = *a;
  *rank = *b;
  *size = *c;
  return true;
}

QelBool QelVideoFrameGetLayers(const QelVideoFrame* frame, QelSizeT* activeSpatialLayers, QelSizeT* maxSpatialLayers,
                               QelSizeT* temporalLayer) {
  const QelSizeT* a = QelPropertiesGetSizeT(Bag(frame), kActiveSpatialLayers);
  const QelSizeT* m = QelPropertiesGetSizeT(Bag(frame), kMaxSpatialLayersName);
  const QelSizeT* t = QelPropertiesGetSizeT(Bag(frame), kTemporalLayer);
  if (a == nullptr || m == nullptr || t == nullptr) return false;
  *activeSpatialLayers = *a;
  *maxSpatialLayers = *m;
  *temporalLayer = *t;
  return true;
}

QelBool QelVideoFrameGetConcealed(const QelVideoFrame* frame, QelBool* concealed) {
  const QelBool* stored = QelPropertiesGetBool(Bag(frame), kConcealed);
  if (stored == nullptr) return false;
  *concealed = *stored;
  return true;
}

QelBool QelVideoFrameGetLayerInfo(const QelVideoFrame* frame, QelSizeT layer, QelSizeT* width, QelSizeT* height,
                                  QelBool* precice, QelFloat64* fps, QelUint* qp) {
  QelProperties* bag = GetLayer(frame, layer);
  if (bag == nullptr) return false;
  const QelSizeT* w = QelPropertiesGetSizeT(bag, kWidth);
  const QelSizeT* h = QelPropertiesGetSizeT(bag, kHeight);
  const QelBool* p = QelPropertiesGetBool(bag, kPrecice);
  const QelFloat64* f = QelPropertiesGetFloat64(bag, kFps);
  const QelUint* q = QelPropertiesGetUint(bag, kQp);
  if (w == nullptr || h == nullptr || p == nullptr || f == nullptr || q == nullptr) return false;
  *width = *w;
  *height = *h;
  *precice = *p;
  *fps = *f;
  *qp = *q;
  return true;
}

QelBool QelVideoFrameGetLayerConcealed(const QelVideoFrame* frame, QelSizeT layer, QelBool* concealed) {
  QelProperties* bag = GetLayer(frame, layer);
  const QelBool* stored = bag == nullptr ? nullptr : QelPropertiesGetBool(bag, kConcealed);
  if (stored == nullptr) return false;
  *concealed = *stored;
  return true;
}
