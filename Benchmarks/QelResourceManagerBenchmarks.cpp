// The resource manager's own work, with no outside peer to compare: the
// expansion of a camera's capability list into operating points, a rebuild
// of a constraint set (its three ladders) and a copy of a populated set (what
// every solve starts from), a full solve for 1 to 8 cameras against 1 to 25
// sinks, and one tick of the manager's thread, which must stay a lock, a
// sample and two walks of the rings: at most 0.1% of the 250 ms period, 250 us.
#include <benchmark/benchmark.h>

#include "Client/ResourceManager/QelClientResourceManager.h"
#include "QelBenchmarkHeap.h"

#include <cstdio>

namespace {

// A webcam's modes: seven sizes, each from 5 to 30 frames per second.
QelVector_QelVideoCapability ResourceBenchmarkCapabilities() {
  static const QelUint sizes[][2] = {{160, 120}, {320, 240},  {640, 360},  {640, 480},
                                     {960, 540}, {1280, 720}, {1920, 1080}};
  QelVector_QelVideoCapability list;
  QelVector_QelVideoCapabilityConstructDefault(&list, QelBenchmarkHeap());
  for (const auto& size : sizes) {
    QelVector_QelTimeRange ranges;
    QelVector_QelTimeRangeConstructDefault(&ranges, QelBenchmarkHeap());
    const QelTimeRange range = QelVideoCapabilityRangeMake(200000000, 33333333);
    QelVector_QelTimeRangePushBack(&ranges, &range);
    QelVideoCapability capability;
    QelVideoCapabilityConstruct(&capability, size[0], size[1], &ranges);
    QelVector_QelVideoCapabilityPushBack(&list, &capability);
    QelVideoCapabilityDestruct(&capability);
    QelVector_QelTimeRangeDestruct(&ranges);
  }
  return list;
}

// Cameras with the webcam's modes, of preferences 0, 1, 2, ...
void ResourceBenchmarkAddCameras(QelResourceManagerConstraints* set, QelUint count) {
  QelVector_QelVideoCapability capabilities = ResourceBenchmarkCapabilities();
  for (QelUint i = 0; i < count; ++i) {
    QelVideoSourceConstraints source;
    QelVideoSourceConstraintsConstruct(&source, QelBenchmarkHeap());
    QelStringAppendPrintf(&source.sourceId, "camera %u", i);
    QelVideoSourceConstraintsSetCapabilities(&source, &capabilities);
    QelVideoSourceConstraintsSetPreference(&source, i, true);
    QelResourceManagerConstraintsAddVideoSourceConstraints(set, &source);
    QelVideoSourceConstraintsDestruct(&source);
  }
  QelVector_QelVideoCapabilityDestruct(&capabilities);
}

void BM_CapabilityExpansion(benchmark::State& state) {
  QelVector_QelVideoCapability list = ResourceBenchmarkCapabilities();
  QelVector_QelOperatingPoint points;
  QelVector_QelOperatingPointConstructDefault(&points, QelBenchmarkHeap());
  for (auto _ : state) {
    QelVector_QelOperatingPointClear(&points);
    QelVideoCapabilityListGetOperatingPoints(&points, &list, 1, 1);
    benchmark::DoNotOptimize(points.begin);
  }
  state.counters["points"] = static_cast<double>(QelVector_QelOperatingPointSize(&points));
  QelVector_QelOperatingPointDestruct(&points);
  QelVector_QelVideoCapabilityDestruct(&list);
}
BENCHMARK(BM_CapabilityExpansion);

void BM_ConstraintSetRebuild(benchmark::State& state) {
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  for (auto _ : state) {
    QelResourceManagerConstraints set;
    QelResourceManagerConstraintsConstruct(&set, &config, QelBenchmarkHeap());
    benchmark::DoNotOptimize(set.ladder1x1.begin);
    QelResourceManagerConstraintsDestruct(&set);
  }
}
BENCHMARK(BM_ConstraintSetRebuild);

// Four sources with capabilities and nine slot sinks with six wishes each.
void BM_ConstraintSetCopy(benchmark::State& state) {
  QelResourceManagerInitialize();
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  QelResourceManagerConstraints set;
  QelResourceManagerConstraintsConstruct(&set, &config, QelBenchmarkHeap());
  ResourceBenchmarkAddCameras(&set, 4);
  static const char* const kinds[] = {QEL_MAX_WIDTH_CONSTRAINT,          QEL_MIN_WIDTH_CONSTRAINT,
                                      QEL_MAX_HEIGHT_CONSTRAINT,         QEL_MIN_HEIGHT_CONSTRAINT,
                                      QEL_MAX_FRAME_INTERVAL_CONSTRAINT, QEL_MIN_FRAME_INTERVAL_CONSTRAINT};
  for (QelUint slot = 0; slot < 9; ++slot) {
    QelVector_QelSharedPtr_QelConstraint wishes;
    QelVector_QelSharedPtr_QelConstraintConstructDefault(&wishes, QelBenchmarkHeap());
    for (const char* kind : kinds) {
      QelSharedPtr_QelConstraint* holder =
          QelConstraintClassRegistryCreateConstraint(QelConstraintClassRegistryGet(), kind, nullptr);
      QelVector_QelSharedPtr_QelConstraintPushBack(&wishes, holder);
      QelConstraintClassRegistryDestroyConstraint(QelConstraintClassRegistryGet(), holder);
    }
    char name[16];
    std::snprintf(name, sizeof name, "SLOT:%u", slot);
    QelSharedPtr_QelVideoSinkHandle handle;
    QelVideoSinkCreate(&handle, QEL_VIDEOSINKKIND_Slot, name, slot, nullptr, QelBenchmarkHeap());
    QelVideoSinkConstraints sink;
    QelVideoSinkConstraintsConstruct(&sink, &wishes, &handle, &handle.object->key, nullptr, QelBenchmarkHeap());
    QelResourceManagerConstraintsUpdateVideoSinkConstraints(&set, &sink, nullptr);
    QelVideoSinkConstraintsDestruct(&sink);
    QelSharedPtr_QelVideoSinkHandleDestruct(&handle);
    QelVector_QelSharedPtr_QelConstraintDestruct(&wishes);
  }
  for (auto _ : state) {
    QelResourceManagerConstraints copy;
    QelResourceManagerConstraintsConstructCopy(&copy, &set);
    benchmark::DoNotOptimize(copy.videoSinks.begin);
    QelResourceManagerConstraintsDestruct(&copy);
  }
  QelResourceManagerConstraintsDestruct(&set);
  QelResourceManagerUninitialize();
}
BENCHMARK(BM_ConstraintSetCopy);

// Sinks of a remote source each: at most 1280x720 at 30 frames a second.
void ResourceBenchmarkAddSinks(QelResourceManagerConstraints* set, QelUint count) {
  static int owners[32];
  for (QelUint i = 0; i < count; ++i) {
    QelVector_QelSharedPtr_QelConstraint wishes;
    QelVector_QelSharedPtr_QelConstraintConstructDefault(&wishes, QelBenchmarkHeap());
    const struct {
      const char* kind;
      QelUint64 value;
    } values[] = {{QEL_MAX_WIDTH_CONSTRAINT, 1280},
                  {QEL_MAX_HEIGHT_CONSTRAINT, 720},
                  {QEL_MIN_FRAME_INTERVAL_CONSTRAINT, 33333333}};
    for (const auto& v : values) {
      QelSharedPtr_QelConstraint* holder =
          QelConstraintClassRegistryCreateConstraint(QelConstraintClassRegistryGet(), v.kind, &owners[i]);
      holder->object->value.uint64 = v.value;
      QelVector_QelSharedPtr_QelConstraintPushBack(&wishes, holder);
      QelConstraintClassRegistryDestroyConstraint(QelConstraintClassRegistryGet(), holder);
    }
    char name[24];
    std::snprintf(name, sizeof name, "remote %u", i);
    QelSharedPtr_QelVideoSinkHandle handle;
    QelVideoSinkCreate(&handle, QEL_VIDEOSINKKIND_Source, name, 0xFFFFFFFFu, nullptr, QelBenchmarkHeap());
    QelVideoSinkConstraints sink;
    QelVideoSinkConstraintsConstruct(&sink, &wishes, &handle, &handle.object->key, &owners[i], QelBenchmarkHeap());
    QelResourceManagerConstraintsUpdateVideoSinkConstraints(set, &sink, nullptr);
    QelVideoSinkConstraintsDestruct(&sink);
    QelSharedPtr_QelVideoSinkHandleDestruct(&handle);
    QelVector_QelSharedPtr_QelConstraintDestruct(&wishes);
  }
}

// One full solve (the copy it starts from, every source's candidates scored,
// the decode budget shared among the sinks): arg 0 local cameras, arg 1
// sinks. Must stay under 2 ms, under 1% of the 250 ms tick.
void BM_Solve(benchmark::State& state) {
  QelResourceManagerInitialize();
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  QelResourceManagerConstraints set;
  QelResourceManagerConstraintsConstruct(&set, &config, QelBenchmarkHeap());
  ResourceBenchmarkAddCameras(&set, static_cast<QelUint>(state.range(0)));
  ResourceBenchmarkAddSinks(&set, static_cast<QelUint>(state.range(1)));
  QelResourceUpdate update;
  QelResourceUpdateConstruct(&update, QelBenchmarkHeap());
  bool solved = true;
  for (auto _ : state) {
    QelResourceManagerConstraints copy;
    QelResourceManagerConstraintsConstructCopy(&copy, &set);
    solved = QelResourceManagerProcessConstraints(nullptr, &copy, QEL_SOLVEKIND_Encode | QEL_SOLVEKIND_Decode, &update);
    QelResourceManagerConstraintsDestruct(&copy);
  }
  if (!solved) state.SkipWithError("the solve failed");
  state.counters["configurations"] =
      static_cast<double>(QelVector_QelVideoSourceConfigurationSize(&update.videoSources) +
                          QelVector_QelVideoSinkConfigurationSize(&update.videoSinks));
  QelResourceUpdateDestruct(&update);
  QelResourceManagerConstraintsDestruct(&set);
  QelResourceManagerUninitialize();
}
BENCHMARK(BM_Solve)->ArgsProduct({{1, 4, 8}, {1, 9, 25}})->Unit(benchmark::kMicrosecond);

// Arg 1: every tick is a CPU tick (a processor-times sample); arg 0: none is;
// arg 2: no CPU sample, both bandwidth monitors evaluating full rings.
void BM_ManagerTick(benchmark::State& state) {
  QelResourceManagerInitialize();
  QelResourceManager manager;
  QelResourceManagerConstruct(&manager, true, nullptr, nullptr, QelBenchmarkHeap());
  manager.tickCounters[QEL_RESOURCEMANAGERTICK_CpuTicks] = state.range(0) == 1 ? 1 : 0;
  if (state.range(0) == 2) {
    QelUint* counters = manager.tickCounters;
    counters[QEL_RESOURCEMANAGERTICK_SendSteadyTicks] = 1;
    counters[QEL_RESOURCEMANAGERTICK_ReceiveSteadyTicks] = 1;
    manager.sendMonitorState = 2;
    manager.recvMonitorState = 2;
    // A sample every 5 ms: the 5 s windows hold the whole ring, at NORMAL.
    for (QelUint i = 0; i < QEL_RESOURCE_MANAGER_BANDWIDTH_SAMPLES; ++i) {
      QelResourceManagerAddSendSample(&manager, 1000000, 950000);
      QelResourceManagerAddRecvSample(&manager, 1000000, 950000);
    }
  }
  const bool monitors = state.range(0) == 2;
  for (auto _ : state) {
    if (monitors) manager.sendMonitorState = manager.recvMonitorState = 2;  // out of the hold a report starts
    QelResourceManagerComputeUtilization(&manager);
  }
  QelResourceManagerDestruct(&manager);
  QelResourceManagerUninitialize();
}
BENCHMARK(BM_ManagerTick)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
