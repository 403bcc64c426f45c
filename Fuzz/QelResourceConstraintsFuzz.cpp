// Show parameters and sink wishes that arrive over signalling become
// constraints, sink records, capabilities and ladder words of a resource
// manager's constraint set. Over any sequence of creations (by any class name,
// with any value), sink updates and removals, source additions with any
// capabilities and their expansion into operating points, ladder settings
// and CPU scores, nothing wraps: every operating point has a positive
// interval, expansions stay within their bound, ladders hold exactly their
// heights times their rates, scores and pixel-rate products saturate. Every
// block goes back to the allocator it came from, with its size.
#include "Client/ResourceManager/QelClientResourceManager.h"
#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"
#include "QelResourceFuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using qel::fuzz::Check;
using qel::fuzz::ResourceFuzzHeap;
using qel::fuzz::ResourceFuzzHeapGet;
using qel::fuzz::ResourceFuzzInput;

const char* const kResourceFuzzClasses[] = {
    QEL_MIN_WIDTH_CONSTRAINT,         QEL_MAX_WIDTH_CONSTRAINT,          QEL_MIN_HEIGHT_CONSTRAINT,
    QEL_MAX_HEIGHT_CONSTRAINT,        QEL_MIN_FRAME_INTERVAL_CONSTRAINT, QEL_MAX_FRAME_INTERVAL_CONSTRAINT,
    QEL_DECODE_PIXEL_RATE_CONSTRAINT, QEL_PREFERENCE_CONSTRAINT,         QEL_BITRATE_CONSTRAINT,
};

void ResourceFuzzExpand(ResourceFuzzInput& in, QelAllocator* heap, QelVideoSourceConstraints* source) {
  const unsigned capabilities = in.byte() % 4;
  QelVector_QelVideoCapability list;
  QelVector_QelVideoCapabilityConstructDefault(&list, heap);
  std::size_t ranges = 0;
  for (unsigned c = 0; c < capabilities; ++c) {
    QelVector_QelTimeRange intervals;
    QelVector_QelTimeRangeConstructDefault(&intervals, heap);
    const unsigned count = in.byte() % 4;
    for (unsigned r = 0; r < count; ++r) {
      const QelTimeRange range =
          QelVideoCapabilityRangeMake(static_cast<QelInt64>(in.bytes(8)), static_cast<QelInt64>(in.bytes(8)));
      Check(QelVector_QelTimeRangePushBack(&intervals, &range));
    }
    ranges += count;
    QelVideoCapability capability;
    Check(QelVideoCapabilityConstruct(&capability, static_cast<QelUint>(in.bytes(2)), static_cast<QelUint>(in.bytes(2)),
                                      &intervals) != nullptr);
    Check(QelVector_QelVideoCapabilityPushBack(&list, &capability));
    QelVideoCapabilityDestruct(&capability);
    QelVector_QelTimeRangeDestruct(&intervals);
  }
  Check(QelVideoSourceConstraintsSetCapabilities(source, &list));
  QelVector_QelVideoCapabilityDestruct(&list);
  QelVector_QelOperatingPoint points;
  QelVector_QelOperatingPointConstructDefault(&points, heap);
  const QelUint numerator = static_cast<QelUint>(in.bytes(in.byte() % 5));
  const QelUint denominator = static_cast<QelUint>(in.bytes(in.byte() % 5));
  QelVideoSourceConstraintsGetOperatingPoints(source, numerator, denominator, &points);
  Check(QelVector_QelOperatingPointSize(&points) <= ranges * (QEL_OPERATING_POINT_MAX_STEPS_PER_RANGE + 2));
  for (const QelOperatingPoint* point = points.begin; point != points.end; ++point) Check(point->frameInterval > 0);
  QelVector_QelOperatingPointDestruct(&points);
}

void ResourceFuzzLadder(ResourceFuzzInput& in, QelAllocator* heap) {
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  QelUint words[6];
  for (QelUint& word : words) word = static_cast<QelUint>(in.bytes(in.byte() % 5));
  const QelResourceManagerCodecParameters before = config.codec;
  const bool accepted =
      QelResourceManagerConfigSetLadder(&config, words[0], words[1], words[2], words[3], words[4], words[5]);
  if (!accepted) {
    Check(std::memcmp(&before, &config.codec, sizeof before) == 0);
    return;
  }
  QelResourceManagerConstraints set;
  Check(QelResourceManagerConstraintsConstruct(&set, &config, heap) != nullptr);
  const QelUint64 heights = (words[2] - words[0]) / words[1] + 1;
  const QelUint64 rates = words[5] / words[3];
  for (const QelVector_QelOperatingPoint* ladder : {&set.ladder16x9, &set.ladder4x3, &set.ladder1x1}) {
    Check(QelVector_QelOperatingPointSize(ladder) == heights * rates);
    for (const QelOperatingPoint* point = ladder->begin; point != ladder->end; ++point) {
      Check(point->frameInterval > 0 && point->frameInterval <= 1000000000);
      Check(point->width <= static_cast<QelUint64>(point->height) * 16 / 9 + 1);
    }
  }
  QelResourceManagerConstraintsDestruct(&set);
}

void ResourceFuzzScore(ResourceFuzzInput& in, QelAllocator* heap) {
  QelProcessorInfo info;
  Check(QelProcessorInfoConstructDefault(&info, heap) != nullptr);
  QelProcessorInfoSetArchitecture(&info, static_cast<QelProcessorArchitecture>(in.byte() % 6));
  QelProcessorInfoSetVendor(&info, static_cast<QelProcessorVendor>(in.byte() % 6));
  QelProcessorInfoSetModel(&info, in.byte() % 64);
  QelProcessorInfoSetX86Feature(&info, QEL_PROCESSORX86FEATURE_Htt, in.byte() & 1);
  QelProcessorInfoSetLogicalCores(&info, static_cast<QelUint>(in.bytes(4)));
  QelProcessorInfoSetSpeed(&info, static_cast<QelUint>(in.bytes(4)));
  const QelUint score = QelResourceManagerGetCpuScoreForVersion(&info, in.byte() % 8, in.byte() % 2);
  Check(score != 0);
  // Not above the largest factor (45/20 for hyper-threaded core i, times 4
  // for the quadrupling models) unless saturated.
  const QelUint64 bound = 9ull * info.logicalCores * info.speed + QEL_CPU_SCORE_DEFAULT;
  Check(score == 0xFFFFFFFFu || score <= bound);
  const QelUint factor = static_cast<QelUint>(in.bytes(2));
  const QelUint scaled = QelResourceManagerScalePixelRate(score, factor);
  Check(scaled == 0xFFFFFFFFu || scaled == static_cast<QelUint64>(score) * factor);
  QelProcessorInfoDestruct(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelResourceManagerInitialize();
  Check(started);
  ResourceFuzzHeap* counter = ResourceFuzzHeapGet();
  QelAllocator* heap = &counter->record;
  const std::size_t live = counter->liveBlocks;
  {
    // The classes in the process-wide registry's order, on the counted heap.
    QelConstraintClassRegistry registry;
    Check(QelConstraintClassRegistryConstruct(&registry, heap) != nullptr);
    for (const char* name : kResourceFuzzClasses) {
      Check(QelConstraintClassRegistryRegister(&registry, name, QelConstraintCreate, QelConstraintDestroy) != 0);
    }
    QelResourceManagerConfig config;
    QelResourceManagerConfigConstructDefault(&config);
    QelResourceManagerConstraints set;
    Check(QelResourceManagerConstraintsConstruct(&set, &config, heap) != nullptr);
    QelVector_QelSharedPtr_QelConstraint wishes;
    QelVector_QelSharedPtr_QelConstraintConstructDefault(&wishes, heap);
    ResourceFuzzInput in{data, size};
    char name[32];
    while (in.more()) {
      switch (in.byte() % 7) {
        case 0: {  // a constraint by a known or a fuzzed class name
          const std::uint8_t pick = in.byte();
          if (pick < 200) {
            std::strcpy(name, kResourceFuzzClasses[pick % 9]);
          } else {
            in.text(name);
          }
          QelSharedPtr_QelConstraint* holder = QelConstraintClassRegistryCreateConstraint(&registry, name, &set);
          const std::uint64_t value = in.bytes(8);
          if (holder == nullptr) break;
          std::memcpy(&holder->object->value, &value, sizeof value);
          Check(QelVector_QelSharedPtr_QelConstraintPushBack(&wishes, holder));
          QelConstraintClassRegistryDestroyConstraint(&registry, holder);
          break;
        }
        case 1: {  // the wishes of one sink, added or replacing
          const QelUint kind = in.byte() % 4;
          in.text(name);
          const QelUint generation = static_cast<QelUint>(in.bytes(4));
          QelSharedPtr_QelVideoSinkHandle handle;
          Check(QelVideoSinkCreate(&handle, kind, name, generation, &set, heap) != nullptr);
          QelVideoSinkConstraints record;
          Check(QelVideoSinkConstraintsConstruct(&record, &wishes, &handle, &handle.object->key, &set, heap) !=
                nullptr);
          QelString text;
          QelStringConstructDefault(&text, heap);
          Check(QelConstraintListToString(&record, &text));
          QelStringDestruct(&text);
          QelBool added = false;
          Check(QelResourceManagerConstraintsUpdateVideoSinkConstraints(&set, &record, &added));
          QelVideoSinkConstraintsDestruct(&record);
          QelSharedPtr_QelVideoSinkHandleDestruct(&handle);
          QelVector_QelSharedPtr_QelConstraintClear(&wishes);
          // The sinks stay in preference order.
          for (const QelVideoSinkConstraints* s = set.videoSinks.begin; s + 1 < set.videoSinks.end; ++s) {
            const QelFloat32 first = QelConstraintListGetPreference(s);
            const QelFloat32 second = QelConstraintListGetPreference(s + 1);
            Check(!(first < second));
          }
          break;
        }
        case 2: {  // a sink removed
          QelVideoSinkKey key;
          const QelUint kind = in.byte() % 4;
          in.text(name);
          Check(QelVideoSinkKeyConstruct(&key, kind, name, static_cast<QelUint>(in.bytes(4)), heap) != nullptr);
          (void)QelResourceManagerConstraintsRemoveVideoSinkConstraints(&set, &key);
          Check(!QelVector_QelVideoSinkConstraintsIsEmpty(&set.videoSinks) ==
                QelBitSetIsSet(&set.setMask, QEL_CONSTRAINTS_VIDEO_SINKS_BIT));
          QelVideoSinkKeyDestruct(&key);
          break;
        }
        case 3: {  // a source with capabilities, expanded
          QelVideoSourceConstraints source;
          QelVideoSourceConstraintsConstruct(&source, heap);
          in.text(name);
          QelStringAssignCStr(&source.sourceId, name);
          QelVideoSourceConstraintsSetPreference(&source, in.byte(), in.byte() & 1);
          ResourceFuzzExpand(in, heap, &source);
          (void)QelResourceManagerConstraintsAddVideoSourceConstraints(&set, &source);
          QelVideoSourceConstraintsDestruct(&source);
          break;
        }
        case 4: {  // a source removed
          QelString id;
          in.text(name);
          QelStringConstructCStr(&id, name, heap);
          (void)QelResourceManagerConstraintsRemoveVideoSourceConstraints(&set, &id);
          QelStringDestruct(&id);
          break;
        }
        case 5: ResourceFuzzLadder(in, heap); break;
        default: ResourceFuzzScore(in, heap); break;
      }
    }
    // A copy of the whole set, released again.
    QelResourceManagerConstraints copy;
    Check(QelResourceManagerConstraintsConstructCopy(&copy, &set) != nullptr);
    QelResourceManagerConstraintsDestruct(&copy);
    QelVector_QelSharedPtr_QelConstraintDestruct(&wishes);
    QelResourceManagerConstraintsDestruct(&set);
    QelConstraintClassRegistryDestruct(&registry);
  }
  Check(counter->liveBlocks == live);
  return 0;
}
