// The STUN codec's two per-message paths beside libnice's STUN codec, in the
// same process, on the message ICE sends most: a connectivity check with
// USERNAME, PRIORITY, ICE-CONTROLLING, USE-CANDIDATE and MESSAGE-INTEGRITY
// under a short-term password (no FINGERPRINT on either side).
// - Encode: a new transaction ID, the attributes, MESSAGE-INTEGRITY, the bytes.
// - Parse: the bytes into a message, MESSAGE-INTEGRITY checked, the values read.
#include <benchmark/benchmark.h>

#include "Ice/QelIce.h"
#include "QelBenchmarkHeap.h"

extern "C" {
#include <stun/stunagent.h>
#include <stun/stunmessage.h>
}

#include <cstring>
#include <string>

namespace {

const std::string kUsername = "Kr7m:Qp2x";
const std::string kPassword = "VOkJxbRl1RmTxUk/WvJxBt";
constexpr QelUint kPriority = 0x6e0001ff;
constexpr QelUint64 kTieBreaker = 0x932ff9b151263b36;

QelAllocator* Heap() {
  static const bool started = QelBenchmarkHeap() != nullptr && QelStunInitialize();
  return started ? QelBenchmarkHeap() : nullptr;
}

bool Push(QelStunMessage* message, QelStunAttribute* attribute) {
  if (attribute == nullptr) return false;
  const bool pushed = QelVector_QelStunAttributePushBack(&message->attributes, attribute);
  QelStunAttributeDestruct(attribute);
  return pushed;
}

// Builds and signs one check into `out`.
bool EncodeOurs(QelAllocator* heap, QelDataBuffer* out) {
  QelStunMessage message;
  if (QelStunMessageConstruct(&message, QEL_STUN_METHOD_BINDING, QEL_STUN_CLASS_REQUEST, heap) == nullptr) return false;
  QelStunAttribute attribute;
  bool ok = QelVector_QelStunAttributeReserve(&message.attributes, 5) &&
            Push(&message, QelStunAttributeConstruct(&attribute, QEL_STUN_ATTRIBUTE_USERNAME, kUsername.data(),
                                                     kUsername.size(), heap)) &&
            Push(&message, QelStunAttributeConstructPriority(&attribute, kPriority, heap)) &&
            Push(&message, QelStunAttributeConstructIceControlling(&attribute, kTieBreaker, heap)) &&
            Push(&message, QelStunAttributeConstruct(&attribute, QEL_STUN_ATTRIBUTE_USE_CANDIDATE, nullptr, 0, heap)) &&
            QelStunMessageAddMessageIntegrity(&message, reinterpret_cast<const QelUint8*>(kPassword.data()),
                                              kPassword.size(), heap) &&
            QelStunMessageSerialize(&message, out, heap);
  QelStunMessageDestruct(&message);
  return ok;
}

const uint16_t kNiceKnownAttributes[] = {STUN_ATTRIBUTE_USERNAME,        STUN_ATTRIBUTE_MESSAGE_INTEGRITY,
                                         STUN_ATTRIBUTE_PRIORITY,        STUN_ATTRIBUTE_USE_CANDIDATE,
                                         STUN_ATTRIBUTE_ICE_CONTROLLING, 0};

void InitNiceAgent(StunAgent* agent) {
  stun_agent_init(agent, kNiceKnownAttributes, STUN_COMPATIBILITY_RFC5389, STUN_AGENT_USAGE_SHORT_TERM_CREDENTIALS);
}

size_t EncodeNice(StunAgent* agent, uint8_t* buffer, size_t size) {
  StunMessage message;
  if (!stun_agent_init_request(agent, &message, buffer, size, STUN_BINDING)) return 0;
  if (stun_message_append_string(&message, STUN_ATTRIBUTE_USERNAME, kUsername.c_str()) != STUN_MESSAGE_RETURN_SUCCESS ||
      stun_message_append32(&message, STUN_ATTRIBUTE_PRIORITY, kPriority) != STUN_MESSAGE_RETURN_SUCCESS ||
      stun_message_append64(&message, STUN_ATTRIBUTE_ICE_CONTROLLING, kTieBreaker) != STUN_MESSAGE_RETURN_SUCCESS ||
      stun_message_append_flag(&message, STUN_ATTRIBUTE_USE_CANDIDATE) != STUN_MESSAGE_RETURN_SUCCESS)
    return 0;
  const size_t length =
      stun_agent_finish_message(agent, &message, reinterpret_cast<const uint8_t*>(kPassword.data()), kPassword.size());
  // The agent remembers requests to match their responses; forget it, as an
  // answered or timed-out check would.
  StunTransactionId id;
  stun_message_id(&message, id);
  stun_agent_forget_transaction(agent, id);
  return length;
}

bool NiceValidater(StunAgent*, StunMessage*, uint8_t* username, uint16_t usernameLength, uint8_t** password,
                   size_t* passwordLength, void*) {
  if (usernameLength != kUsername.size() || std::memcmp(username, kUsername.data(), usernameLength) != 0) return false;
  *password = reinterpret_cast<uint8_t*>(const_cast<char*>(kPassword.data()));
  *passwordLength = kPassword.size();
  return true;
}

void BM_StunEncode_Ours(benchmark::State& state) {
  QelAllocator* heap = Heap();
  QelDataBuffer out;
  QelDataBufferConstruct(&out, 0, heap);
  for (auto _ : state) {
    if (!EncodeOurs(heap, &out)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data);
  }
  QelDataBufferDestruct(&out);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StunEncode_Ours);

void BM_StunEncode_Libnice(benchmark::State& state) {
  StunAgent agent;
  InitNiceAgent(&agent);
  uint8_t buffer[STUN_MAX_MESSAGE_SIZE];
  for (auto _ : state) {
    if (EncodeNice(&agent, buffer, sizeof buffer) == 0) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(buffer);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StunEncode_Libnice);

void BM_StunParseVerify_Ours(benchmark::State& state) {
  QelAllocator* heap = Heap();
  QelDataBuffer packet;
  QelDataBufferConstruct(&packet, 0, heap);
  EncodeOurs(heap, &packet);
  for (auto _ : state) {
    QelStunMessage record;
    QelBool answer;
    QelStunMessage* message = QelStunMessageConstructFromBuffer(&record, &packet, true, &answer, heap);
    bool ok = message != nullptr && !answer &&
              QelStunMessageCheckMessageIntegrity(message, &packet, reinterpret_cast<const QelUint8*>(kPassword.data()),
                                                  kPassword.size(), false);
    QelUint priority = 0;
    QelUint64 tieBreaker = 0;
    if (ok) {
      for (const QelStunAttribute* a = message->attributes.begin; a != message->attributes.end; ++a) {
        if (a->type == QEL_STUN_ATTRIBUTE_PRIORITY) priority = *QelStunAttributeGetUint32(a);
        if (a->type == QEL_STUN_ATTRIBUTE_ICE_CONTROLLING) tieBreaker = *QelStunAttributeGetUint64(a);
      }
    }
    if (message != nullptr) QelStunMessageDestruct(message);
    if (!ok || priority != kPriority || tieBreaker != kTieBreaker) state.SkipWithError("verify failed");
  }
  QelDataBufferDestruct(&packet);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StunParseVerify_Ours);

void BM_StunParseVerify_Libnice(benchmark::State& state) {
  StunAgent agent;
  InitNiceAgent(&agent);
  uint8_t buffer[STUN_MAX_MESSAGE_SIZE];
  const size_t length = EncodeNice(&agent, buffer, sizeof buffer);
  for (auto _ : state) {
    StunMessage message;
    const bool ok =
        stun_agent_validate(&agent, &message, buffer, length, NiceValidater, nullptr) == STUN_VALIDATION_SUCCESS;
    uint32_t priority = 0;
    uint64_t tieBreaker = 0;
    stun_message_find32(&message, STUN_ATTRIBUTE_PRIORITY, &priority);
    stun_message_find64(&message, STUN_ATTRIBUTE_ICE_CONTROLLING, &tieBreaker);
    if (!ok || priority != kPriority || tieBreaker != kTieBreaker) state.SkipWithError("verify failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StunParseVerify_Libnice);

}  // namespace
