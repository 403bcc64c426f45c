#include "Support/QelFakeResourceSession.h"

#include "Client/ResourceManager/QelPace.h"
#include "Client/ResourceManager/QelResourceManagerEncoderPacing.h"
#include "Client/ResourceManager/QelResourceManagerMonitor.h"
#include "Client/ResourceManager/QelResourceManagerRequests.h"

#include <cstddef>

namespace qel::test {

namespace {

void FakePacingEncoderSlot(QelCodecPlugInInstance* instance, const void* settings,
                           QelEncoderPlugInResourceManagerCallback callback, void* manager, QelUint kind, QelUint) {
  QelFakePacerOf(instance)->Take(settings, callback, manager, kind);
}

const QelEncoderPlugInFunctions* FakePacingEncoderFunctions() {
  static const QelEncoderPlugInFunctions functions = [] {
    QelEncoderPlugInFunctions table{};
    table.setResourceManagerSettings = FakePacingEncoderSlot;
    return table;
  }();
  return &functions;
}

QelUint FakeSessionSourceType(void* session, const QelString* id) {
  const auto& types = static_cast<QelFakeResourceSession*>(session)->sourceTypes;
  const auto found = types.find(QelStringCStr(id));
  return found != types.end() ? found->second : QEL_RESOURCE_MANAGER_UNKNOWN_SOURCE_TYPE;
}

QelUint FakeSessionEncodeFactor(void* session) { return static_cast<QelFakeResourceSession*>(session)->encodeFactor; }
QelUint FakeSessionDecodeFactor(void* session) { return static_cast<QelFakeResourceSession*>(session)->decodeFactor; }

void FakeSessionSetPaceInput(void* session, const QelString* id, const QelPaceInput* input,
                             QelEncoderPlugInResourceManagerCallback callback, void* manager) {
  const auto& encoders = static_cast<QelFakeResourceSession*>(session)->encoders;
  const auto found = encoders.find(QelStringCStr(id));
  if (found == encoders.end()) return;
  QelPaceInputDeliver(found->second, callback != nullptr ? QEL_PACEINPUT_Setup : QEL_PACEINPUT_OperatingPoint, input,
                      callback, manager);
}

void FakeSessionApplyShow(void* session, const QelString* id, const QelLocalSourceShowParameters* show) {
  static_cast<QelFakeResourceSession*>(session)->shows.emplace_back(QelStringCStr(id), *show);
}

void FakeSessionSums(void* session, QelUint* minimum, QelUint* maximum) {
  *minimum = static_cast<QelFakeResourceSession*>(session)->minBitrateSum;
  *maximum = static_cast<QelFakeResourceSession*>(session)->maxBitrateSum;
}

QelUint FakeSessionLookup(const std::map<std::string, QelUint>& table, const QelString* id) {
  const auto found = table.find(QelStringCStr(id));
  return found != table.end() ? found->second : 0;
}

QelUint FakeSessionTarget(void* session, const QelString* id) {
  return FakeSessionLookup(static_cast<QelFakeResourceSession*>(session)->targetBitrates, id);
}

QelUint FakeSessionMinimum(void* session, const QelString* id) {
  return FakeSessionLookup(static_cast<QelFakeResourceSession*>(session)->minBitrates, id);
}

void RecorderEncoderConfig(QelResourceManager*, void* context, QelUint tag, const QelResourceManagerEncoderSettings* s,
                           void* encoder) {
  auto* recorder = static_cast<QelResourceManagerCallbackRecorder*>(context);
  auto* instance = static_cast<QelCodecPlugInInstance*>(encoder);
  QelInt references = 0;
  if (instance != nullptr) {
    QelMutexLock(&instance->lock);
    references = instance->referenceCount;
    QelMutexUnlock(&instance->lock);
  }
  recorder->encoderConfigs.push_back({tag, QelFakePacerBits(&s->setMask), s->operatingPoint, s->encoderThreads,
                                      s->bitrate, s->value, instance, references});
  if (recorder->deliver && encoder != nullptr) {
    QelResourceManagerDeliverEncoderSettings(static_cast<QelCodecPlugInInstance*>(encoder), s);
  }
}

void RecorderUpdate(QelResourceManager*, void* context) {
  ++static_cast<QelResourceManagerCallbackRecorder*>(context)->updates;
}

void RecorderSinkConfig(QelResourceManager*, void* context, const QelVideoSinkConfiguration* c) {
  static_cast<QelResourceManagerCallbackRecorder*>(context)->sinkConfigs.push_back(
      {QelStringCStr(&c->key.name), c->width, c->height, c->frameInterval, c->pixelRate, c->bitrate});
}

void RecorderSinkCount(QelResourceManager*, void* context, QelUint count) {
  static_cast<QelResourceManagerCallbackRecorder*>(context)->sinkCounts.push_back(count);
}

QelInt64 FakeClockNow(void* context) { return static_cast<QelFakeManagerClock*>(context)->now; }

}  // namespace

QelFakePacingEncoder::QelFakePacingEncoder(const char* sourceId, QelAllocator* allocator) {
  QelMediaCodecCreate(&codec_, QEL_MEDIATYPE_Video, "FAKE", allocator);
  QelEncoderPlugInConstructInstance(&state_.head, FakePacingEncoderFunctions(), &codec_, nullptr);
  state_.pacer.sourceId = sourceId;
  state_.pacer.allocator = allocator;
}

QelFakePacingEncoder::~QelFakePacingEncoder() {
  QelEncoderPlugInDestructInstance(&state_.head);
  QelMediaCodecDestruct(&codec_);
}

QelFakePacer* QelFakePacerOf(QelCodecPlugInInstance* instance) {
  if (instance->functions.encoder != FakePacingEncoderFunctions()) return nullptr;
  auto* state = reinterpret_cast<QelFakePacingEncoder::State*>(reinterpret_cast<char*>(instance) -
                                                               offsetof(QelFakePacingEncoder::State, head));
  return &state->pacer;
}

const QelResourceManagerSessionFunctions* QelFakeResourceSession::Functions() {
  static const QelResourceManagerSessionFunctions functions{
      FakeSessionSourceType, FakeSessionEncodeFactor, FakeSessionDecodeFactor, FakeSessionSetPaceInput,
      FakeSessionApplyShow,  FakeSessionSums,         FakeSessionTarget,       FakeSessionMinimum};
  return &functions;
}

void QelFakeResourceSession::Attach(QelResourceManager* manager) {
  QelResourceManagerSetSession(manager, this);
  QelResourceManagerSetSessionFunctions(manager, Functions());
}

void QelResourceManagerCallbackRecorder::Attach(QelResourceManager* manager) {
  const QelResourceManagerCallbacks callbacks{RecorderEncoderConfig, this, RecorderUpdate,    this,
                                              RecorderSinkConfig,    this, RecorderSinkCount, this};
  QelResourceManagerSetCallbacks(manager, &callbacks);
}

void QelDriveSendSamples(QelResourceManager* manager, QelFakeManagerClock* clock, QelInt64 ms, QelUint used,
                         QelUint available) {
  QelUint* counters = manager->tickCounters;
  counters[QEL_RESOURCEMANAGERTICK_SendStartupTicks] = 1;
  counters[QEL_RESOURCEMANAGERTICK_SendSteadyTicks] = 1;
  counters[QEL_RESOURCEMANAGERTICK_TicksPerSecond] = 4;
  for (QelInt64 t = 0; t < ms; t += 250) {
    for (int i = 0; i < 2; ++i) {
      QelResourceManagerAddSendSample(manager, static_cast<QelInt>(available), used);
      clock->AdvanceMs(125);
    }
    QelResourceManagerComputeUtilization(manager);
  }
}

void QelFakeManagerClock::Attach(QelResourceManager* manager) {
  QelResourceManagerSetClock(manager, FakeClockNow, this);
}

}  // namespace qel::test
