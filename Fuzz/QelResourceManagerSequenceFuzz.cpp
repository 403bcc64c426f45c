// A resource manager driven through any sequence of its public operations:
// local video sources added, updated and removed (with any capabilities and
// limits), sinks with any wishes, sink counts, show parameters, send, receive
// and CPU samples with the thread's ticks on a clock of the input's making,
// encoders created and lost, and pacing reports of encoders choosing among
// the points the manager offered them. Throughout, every operating point
// handed to an encoder is one its source can deliver (or the invalid one), no
// budget or sink share wraps, and every block goes back to its allocator.
#include "Client/ResourceManager/QelClientResourceManager.h"
#include "QelResourceFuzzSupport.h"

#include <cstdint>
#include <vector>

namespace {

using qel::fuzz::Check;
using qel::fuzz::ResourceFuzzHeap;
using qel::fuzz::ResourceFuzzHeapGet;
using qel::fuzz::ResourceFuzzInput;

constexpr int kSequenceSources = 4;

struct SequenceCapability {
  QelUint width;
  QelUint height;
  QelInt64 longest;
  QelInt64 shortest;
};

// An encoder of one source: it keeps the callback and the points it was
// offered, and reports a choice among them when asked.
struct SequenceEncoder {
  QelCodecPlugInInstance head;
  int source;
  QelEncoderPlugInResourceManagerCallback callback;
  void* manager;
  std::vector<QelPaceOperatingPoint> offered;
};

struct SequenceWorld {
  QelAllocator* heap;
  QelInt64 now = 1000000000;
  std::vector<SequenceCapability> capabilities[kSequenceSources];
  bool camera[kSequenceSources];
  SequenceEncoder encoders[kSequenceSources];
  QelMediaCodec codec;
};

SequenceWorld* SequenceWorldOf(void* pointer) { return static_cast<SequenceWorld*>(pointer); }

int SequenceSourceOf(const QelString* id) {
  const char* text = QelStringCStr(id);
  return text[0] == 's' && text[1] >= '0' && text[1] < '0' + kSequenceSources && text[2] == 0 ? text[1] - '0' : -1;
}

// Whether a size and interval lie within one of the capabilities the source
// ever had (a camera keeps its point until its pacing controller moves it).
// Other sources run at any rate their share allows, but never faster than
// the capability.
bool SequenceDeliverable(const SequenceWorld* world, int source, QelUint width, QelUint height, QelInt64 interval) {
  if (width == 0 && height == 0 && interval == QEL_INVALID_FRAME_INTERVAL) return true;
  const bool camera = world->camera[source];
  for (const SequenceCapability& c : world->capabilities[source]) {
    if (c.width == width && c.height == height && interval >= c.shortest && (!camera || interval <= c.longest)) {
      return true;
    }
  }
  return false;
}

// A frame rate in whole frames per second that one of the capabilities reaches.
bool SequenceRateDeliverable(const SequenceWorld* world, int source, QelUint width, QelUint height, QelUint fps) {
  for (const SequenceCapability& c : world->capabilities[source]) {
    if (c.width != width || c.height != height) continue;
    const QelUint fastest = static_cast<QelUint>(100000000000 / c.shortest / 100);
    const QelUint slowest = static_cast<QelUint>(100000000000 / c.longest / 100);
    if (fps >= slowest && fps <= fastest) return true;
  }
  return false;
}

void SequenceSlot(QelCodecPlugInInstance* instance, const void* settings,
                  QelEncoderPlugInResourceManagerCallback callback, void* manager, QelUint kind, QelUint) {
  auto* encoder = reinterpret_cast<SequenceEncoder*>(instance);
  const auto* input = static_cast<const QelPaceInput*>(settings);
  if (kind == QEL_PACEINPUT_Setup) {
    encoder->offered.assign(input->admissible->begin, input->admissible->end);
    if (callback != nullptr) {
      encoder->callback = callback;
      encoder->manager = manager;
    }
  }
}

const QelEncoderPlugInFunctions* SequenceEncoderFunctions() {
  static const QelEncoderPlugInFunctions functions = [] {
    QelEncoderPlugInFunctions table{};
    table.setResourceManagerSettings = SequenceSlot;
    return table;
  }();
  return &functions;
}

QelUint SequenceSourceType(void* session, const QelString* id) {
  const int source = SequenceSourceOf(id);
  if (source < 0) return QEL_RESOURCE_MANAGER_UNKNOWN_SOURCE_TYPE;
  return SequenceWorldOf(session)->camera[source] ? QEL_SOURCETYPE_InteractiveVideo
                                                  : QEL_SOURCETYPE_NoninteractiveVideo;
}

void SequenceSums(void*, QelUint* minimum, QelUint* maximum) {
  *minimum = 1000000;
  *maximum = 3000000;
}

QelUint SequenceTarget(void*, const QelString* id) {
  return 300000u + 100000u * static_cast<QelUint>(SequenceSourceOf(id) + 1);
}
QelUint SequenceMinimum(void*, const QelString*) { return 400000; }

void SequenceEncoderConfig(QelResourceManager*, void* context, QelUint tag,
                           const QelResourceManagerEncoderSettings* settings, void*) {
  const SequenceWorld* world = SequenceWorldOf(context);
  Check(tag < kSequenceSources);
  if (QelBitSetIsSet(&settings->setMask, 0)) {
    const QelOperatingPoint* p = &settings->operatingPoint;
    Check(SequenceDeliverable(world, static_cast<int>(tag), p->width, p->height, p->frameInterval));
  }
  if (QelBitSetIsSet(&settings->setMask, 2)) Check(settings->encoderThreads >= 1 && settings->encoderThreads <= 8);
}

void SequenceSinkConfig(QelResourceManager* manager, void*, const QelVideoSinkConfiguration* c) {
  // A share never exceeds the whole decode budget by more than the rounding
  // of a frame rate to whole frames (at most twice).
  Check(c->pixelRate / 2 <= manager->currentUpdate.decodePixelRate || manager->currentUpdate.decodePixelRate == 0);
}

QelInt64 SequenceClock(void* context) { return SequenceWorldOf(context)->now; }

void SequenceAddSource(ResourceFuzzInput& in, QelResourceManager* manager, SequenceWorld* world, int source,
                       bool update) {
  QelAllocator* heap = world->heap;
  char id[3] = {'s', static_cast<char>('0' + source), 0};
  QelString name;
  QelStringConstructCStr(&name, id, heap);
  QelVideoSourceConstraints record;
  QelVideoSourceConstraintsConstruct(&record, heap);
  QelVideoSourceConstraintsSetSourceId(&record, &name);
  QelVideoSourceConstraintsSetSourceTag(&record, static_cast<QelUint>(source));
  std::vector<SequenceCapability>& caps = world->capabilities[source];
  QelVector_QelVideoCapability list;
  QelVector_QelVideoCapabilityConstructDefault(&list, heap);
  const unsigned count = 1 + in.byte() % 3;
  for (unsigned i = 0; i < count; ++i) {
    const QelUint width = 16 * (1 + in.byte() % 120);
    const QelUint height = 16 * (1 + in.byte() % 68);
    // 1 to 60 frames per second at either end.
    const QelInt64 longest = 1000000000 / (1 + in.byte() % 30);
    const QelInt64 shortest = 1000000000 / (1 + in.byte() % 60);
    caps.push_back({width, height, longest > shortest ? longest : shortest, longest > shortest ? shortest : longest});
    QelVector_QelTimeRange ranges;
    QelVector_QelTimeRangeConstructDefault(&ranges, heap);
    const QelTimeRange range = QelVideoCapabilityRangeMake(caps.back().longest, caps.back().shortest);
    Check(QelVector_QelTimeRangePushBack(&ranges, &range));
    QelVideoCapability capability;
    Check(QelVideoCapabilityConstruct(&capability, width, height, &ranges) != nullptr);
    Check(QelVector_QelVideoCapabilityPushBack(&list, &capability));
    QelVideoCapabilityDestruct(&capability);
    QelVector_QelTimeRangeDestruct(&ranges);
  }
  Check(QelVideoSourceConstraintsSetCapabilities(&record, &list));
  QelVector_QelVideoCapabilityDestruct(&list);
  const std::uint8_t limits = in.byte();
  if (limits & 1) QelVideoSourceConstraintsSetPreference(&record, in.byte() % 12, true);
  if (limits & 2) {
    QelVideoSourceConstraintsSetTemporalSpatialTradeoff(&record, in.byte() % 33, true);
    QelVideoSourceConstraintsSetTradeoffLevels(&record, in.byte() % 40, true);
  }
  if (limits & 4) {
    QelVideoSourceConstraintsSetAspectWidth(&record, in.byte() % 20, true);
    QelVideoSourceConstraintsSetAspectHeight(&record, in.byte() % 20, true);
  }
  if (limits & 8) QelVideoSourceConstraintsSetMaxWidth(&record, static_cast<QelUint>(in.bytes(2)), true);
  if (limits & 16) QelVideoSourceConstraintsSetMinFrameInterval(&record, static_cast<QelInt64>(in.bytes(4)), true);
  if (limits & 32) QelVideoSourceConstraintsSetMaxPixelRate(&record, static_cast<QelUint>(in.bytes(4)), true);
  if (update) {
    QelResourceManagerUpdateVideoSourceConstraints(manager, &record, &name);
  } else {
    QelResourceManagerLocalSource local;
    Check(QelResourceManagerLocalSourceConstruct(&local, &name, static_cast<QelUint>(source)) != nullptr);
    QelResourceManagerAddVideoSourceConstraints(manager, &record, &local);
    QelResourceManagerLocalSourceDestruct(&local);
  }
  QelVideoSourceConstraintsDestruct(&record);
  QelStringDestruct(&name);
}

void SequenceSink(ResourceFuzzInput& in, QelResourceManager* manager, QelAllocator* heap, bool remove) {
  char name[3] = {'k', static_cast<char>('0' + in.byte() % 4), 0};
  QelVideoSinkKey key;
  QelVideoSinkKeyConstruct(&key, QEL_VIDEOSINKKIND_Source, name, 0xFFFFFFFFu, heap);
  if (remove) {
    QelResourceManagerRemoveVideoSinkConstraints(manager, &key);
    QelVideoSinkKeyDestruct(&key);
    return;
  }
  QelConstraintClassRegistry* registry = QelConstraintClassRegistryGet();
  QelVector_QelSharedPtr_QelConstraint list;
  QelVector_QelSharedPtr_QelConstraintConstructDefault(&list, heap);
  static void* const owners[4] = {};
  void* owner = const_cast<void**>(&owners[name[1] - '0']);
  const std::uint8_t present = in.byte();
  const char* classes[] = {QEL_MAX_WIDTH_CONSTRAINT, QEL_MAX_HEIGHT_CONSTRAINT, QEL_MIN_FRAME_INTERVAL_CONSTRAINT,
                           QEL_MAX_FRAME_INTERVAL_CONSTRAINT, QEL_PREFERENCE_CONSTRAINT};
  for (int i = 0; i < 5; ++i) {
    if ((present & (1 << i)) == 0) continue;
    QelSharedPtr_QelConstraint* holder = QelConstraintClassRegistryCreateConstraint(registry, classes[i], owner);
    Check(holder != nullptr);
    holder->object->value.uint64 = in.bytes(i < 2 ? 2 : 4);
    if (i == 4) QelConstraintSetFloat32Value(holder->object, static_cast<float>(in.byte()) / 16);
    Check(QelVector_QelSharedPtr_QelConstraintPushBack(&list, holder));
    QelConstraintClassRegistryDestroyConstraint(registry, holder);
  }
  QelSharedPtr_QelVideoSinkHandle handle;
  Check(QelVideoSinkHandleCreate(&handle, &key, nullptr, heap) != nullptr);
  QelVideoSinkConstraints sink;
  Check(QelVideoSinkConstraintsConstruct(&sink, &list, &handle, &key, owner, heap) != nullptr);
  QelResourceManagerUpdateVideoSinkConstraints(manager, &sink);
  QelVideoSinkConstraintsDestruct(&sink);
  QelSharedPtr_QelVideoSinkHandleDestruct(&handle);
  QelVector_QelSharedPtr_QelConstraintDestruct(&list);
  QelVideoSinkKeyDestruct(&key);
}

// The encoder picks one of the offered points (or none) and reports it.
void SequencePace(ResourceFuzzInput& in, SequenceWorld* world, int source) {
  SequenceEncoder* encoder = &world->encoders[source];
  if (encoder->callback == nullptr || encoder->offered.empty()) return;
  const QelPaceOperatingPoint point = encoder->offered[in.byte() % encoder->offered.size()];
  Check(SequenceRateDeliverable(world, source, point.width, point.height, point.frameRate));
  const std::uint8_t flags = in.byte();
  QelPaceReport report{};
  // A controller moves to a whole point: size and rate together.
  report.resolutionChanged = (flags & 1) != 0 && point.frameRate != 0;
  report.frameRateChanged = report.resolutionChanged;
  report.bitrateRangeChanged = flags & 4;
  report.operatingModeChanged = flags & 8;
  report.width = point.width;
  report.height = point.height;
  report.frameRate = point.frameRate;
  report.complexity = in.byte() % 3;
  report.rate = in.byte() % 3;
  report.scalability = in.byte() % 3;
  report.lowerBitrate = static_cast<QelUint>(in.bytes(4));
  report.upperBitrate = static_cast<QelUint>(in.bytes(4));
  char id[3] = {'s', static_cast<char>('0' + source), 0};
  QelStringConstructCStr(&report.sourceId, id, world->heap);
  encoder->callback(encoder->manager, &report);
  QelStringDestruct(&report.sourceId);
}

void SequenceCheckBudgets(QelResourceManager* manager) {
  QelMutexLock(&manager->lock);
  QelResourceManagerBudgets budgets;
  QelResourceManagerComputeBudgets(manager, &manager->constraints, &manager->config, &budgets);
  const QelUint64 send = QelResourceManagerConstraintsHasMaxVideoSendBitrate(&manager->constraints)
                             ? QelResourceManagerConstraintsGetMaxVideoSendBitrate(&manager->constraints)
                             : 10000000;
  Check(budgets.capEncode == send * manager->config.codec.pixelsPerBit);
  Check(budgets.encodePixelRate <= budgets.capEncode && budgets.encodePixelRate <= budgets.cpuEncode);
  QelMutexUnlock(&manager->lock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelResourceManagerInitialize();
  Check(started);
  ResourceFuzzHeap* counter = ResourceFuzzHeapGet();
  QelAllocator* heap = &counter->record;
  const std::size_t live = counter->liveBlocks;
  {
    SequenceWorld world;
    world.heap = heap;
    Check(QelMediaCodecCreate(&world.codec, QEL_MEDIATYPE_Video, "SEQ", heap) != nullptr);
    for (int i = 0; i < kSequenceSources; ++i) {
      SequenceEncoder* encoder = &world.encoders[i];
      Check(QelEncoderPlugInConstructInstance(&encoder->head, SequenceEncoderFunctions(), &world.codec, nullptr) !=
            nullptr);
      encoder->source = i;
      encoder->callback = nullptr;
      encoder->manager = nullptr;
      world.camera[i] = i % 2 == 0;
    }
    static const QelResourceManagerSessionFunctions session{
        SequenceSourceType, nullptr, nullptr, nullptr, nullptr, SequenceSums, SequenceTarget, SequenceMinimum};
    QelResourceManager manager;
    Check(QelResourceManagerConstruct(&manager, true, nullptr, nullptr, heap) != nullptr);
    QelResourceManagerSetSession(&manager, &world);
    QelResourceManagerSetSessionFunctions(&manager, &session);
    QelResourceManagerSetClock(&manager, SequenceClock, &world);
    const QelResourceManagerCallbacks callbacks{SequenceEncoderConfig, &world, nullptr, nullptr,
                                                SequenceSinkConfig,    &world, nullptr, nullptr};
    QelResourceManagerSetCallbacks(&manager, &callbacks);
    QelUint* counters = manager.tickCounters;
    counters[QEL_RESOURCEMANAGERTICK_SendStartupTicks] = 1;
    counters[QEL_RESOURCEMANAGERTICK_SendSteadyTicks] = 1;
    counters[QEL_RESOURCEMANAGERTICK_ReceiveStartupTicks] = 1;
    counters[QEL_RESOURCEMANAGERTICK_ReceiveSteadyTicks] = 1;
    counters[QEL_RESOURCEMANAGERTICK_TicksPerSecond] = 4;
    ResourceFuzzInput in{data, size};
    while (in.more()) {
      const int source = in.byte() % kSequenceSources;
      char id[3] = {'s', static_cast<char>('0' + source), 0};
      QelString name;
      QelStringConstructCStr(&name, id, heap);
      switch (in.byte() % 15) {
        case 0: SequenceAddSource(in, &manager, &world, source, false); break;
        case 1: SequenceAddSource(in, &manager, &world, source, true); break;
        case 2: QelResourceManagerRemoveVideoSourceConstraints(&manager, &name); break;
        case 3: SequenceSink(in, &manager, heap, false); break;
        case 4: SequenceSink(in, &manager, heap, true); break;
        case 5: QelResourceManagerProcessVideoSinkConstraintsAfterRenderingUpdate(&manager); break;
        case 6: QelResourceManagerSetMaxSinkCount(&manager, in.byte() % 30); break;
        case 7: QelResourceManagerClearMaxSinkCount(&manager); break;
        case 8: {
          QelLocalSourceShowParameters show{};
          show.mask = static_cast<QelUint>(in.bytes(2));
          show.words[0] = in.byte() % 12;
          show.words[11] = in.byte() % 33;
          QelResourceManagerSetSourceShow(&manager, &name, &show);
          break;
        }
        case 9:
        case 10: {  // samples between two ticks
          const QelUint used = static_cast<QelUint>(in.bytes(3));
          const QelUint available = static_cast<QelUint>(in.bytes(3));
          const int ticks = 1 + in.byte() % 8;
          for (int t = 0; t < ticks; ++t) {
            for (int i = 0; i < 2; ++i) {
              QelResourceManagerAddSendSample(&manager, static_cast<QelInt>(available), used);
              QelResourceManagerAddRecvSample(&manager, static_cast<QelInt>(available), used);
              world.now += 125000000;
            }
            QelResourceManagerComputeUtilization(&manager);
          }
          break;
        }
        case 11: {
          QelBool changed = false;
          QelUint previous = 0;
          QelUint current = 0;
          const QelUint usage = in.byte() % 101;
          for (int i = in.byte() % 60; i >= 0; --i) {
            QelResourceManagerRecordCpuSample(&manager, usage, &changed, &previous, &current);
            world.now += 1000000000;
            if (changed) {
              QelResourceManagerUpdateRequest request;
              QelResourceManagerUpdateRequestConstruct(&request, heap);
              QelResourceManagerUpdateRequestSetCpuUsage(&request, previous, current);
              QelResourceManagerProcessUpdate(&manager, &request);
              QelResourceManagerUpdateRequestDestruct(&request);
            }
          }
          break;
        }
        case 12: SequencePace(in, &world, source); break;
        case 13:
          if (in.byte() & 1) {
            QelResourceManagerSetEncoderCreated(&manager, &name, &world.encoders[source].head);
          } else {
            QelResourceManagerSetEncoderDestroyed(&manager, &name);
          }
          break;
        default: QelResourceManagerProcessChangeBandwidth(&manager, in.byte() & 1, static_cast<QelUint>(in.bytes(3)));
      }
      QelStringDestruct(&name);
      SequenceCheckBudgets(&manager);
      for (const QelVideoSourceConfiguration* c = manager.currentUpdate.videoSources.begin;
           c != manager.currentUpdate.videoSources.end; ++c) {
        const int s = SequenceSourceOf(&c->sourceId);
        Check(s >= 0);
        const QelOperatingPoint* p = &c->operatingPoint;
        // A pacing request sets a rate in whole frames per second; the size stays a capability's.
        Check(SequenceDeliverable(&world, s, p->width, p->height, p->frameInterval) ||
              SequenceRateDeliverable(&world, s, p->width, p->height,
                                      static_cast<QelUint>(1000000000 / p->frameInterval)));
      }
    }
    QelResourceManagerDestruct(&manager);
    for (SequenceEncoder& encoder : world.encoders) QelEncoderPlugInDestructInstance(&encoder.head);
    QelMediaCodecDestruct(&world.codec);
  }
  Check(counter->liveBlocks == live);
  return 0;
}
