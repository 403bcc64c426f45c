// JSON parsing and writing beside RapidJSON and nlohmann json, over the two
// texts the script bridge handles most: a "GetCallbacks" reply of 1,000
// event records, and a reply of about 5 MiB (records with chat texts and
// statistics). Ours parses with the heap allocator, and with an arena as
// RapidJSON's document does by default; RapidJSON parses into its default
// document. Compare times side by side (bytes per second are given too).
#include "Json/QelJson.h"
#include "QelBenchmarkHeap.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Record(int i, int textBytes) {
  std::string text;
  for (int j = 0; text.size() < static_cast<std::size_t>(textBytes); ++j) text += "word" + std::to_string(j) + " ";
  return R"({"callback":"ZoketRoomOnMessageReceived","ZoketRoom":{"objId":)" + std::to_string(1000 + i) +
         R"(,"objType":"ZoketRoom"},"ZoketParticipant":{"objId":)" + std::to_string(i) +
         R"(,"objType":"ZoketParticipant","name":"Participant )" + std::to_string(i) + R"(","userId":"user)" +
         std::to_string(i) + R"(@example.com","isLocal":false,"isHidden":false},"message":{"body":")" + text +
         R"(\nsent with \"quotes\"","messageId":)" + std::to_string(i * 7) +
         R"(,"timestamp":1700000000123,"type":"ZOKET_CHATMESSAGETYPE_Chat"},"stats":{"rtt":12.500000,)"
         R"("bandwidth":[1200000,800000,64000],"loss":0.001250}})";
}

// {"result":"ok","data":[records]} of `count` records or of about `bytes`.
std::string Reply(int count, std::size_t bytes, int textBytes) {
  std::string reply = R"({"result":"ok","data":[)";
  for (int i = 0; i < count || reply.size() < bytes; ++i) {
    if (i != 0) reply += ',';
    reply += Record(i, textBytes);
  }
  return reply + "]}";
}

const std::string& Batch() {
  static const std::string text = Reply(1000, 0, 16);
  return text;
}

const std::string& FiveMiB() {
  static const std::string text = Reply(0, 5u << 20, 400);
  return text;
}

const std::string& Text(int which) { return which == 0 ? Batch() : FiveMiB(); }

// An arena for one parse: blocks carved from 1 MiB chunks that the next
// parse reuses, as a pool allocator recycles its memory. Deallocation of
// single blocks does nothing.
class Arena {
 public:
  Arena() { QelAllocatorConstruct(&record_, Allocate, Deallocate, static_cast<QelSizeT>(-1), this); }
  ~Arena() {
    for (char* chunk : chunks_) std::free(chunk);
  }
  QelAllocator* get() { return &record_; }
  void Reset() {
    chunk_ = 0;
    used_ = 0;
  }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  static void* Allocate(QelAllocator* allocator, QelSizeT size) {
    auto* self = static_cast<Arena*>(allocator->context);
    size = (size + 15) & ~static_cast<QelSizeT>(15);
    if (size > kChunk) return nullptr;
    if (self->chunk_ == self->chunks_.size() || self->used_ + size > kChunk) {
      if (self->chunk_ != self->chunks_.size()) ++self->chunk_;
      if (self->chunk_ == self->chunks_.size()) self->chunks_.push_back(static_cast<char*>(std::malloc(kChunk)));
      self->used_ = 0;
    }
    void* block = self->chunks_[self->chunk_] + self->used_;
    self->used_ += size;
    return block;
  }
  static void Deallocate(QelAllocator*, void*, QelSizeT) {}

  QelAllocator record_;
  std::vector<char*> chunks_;
  std::size_t chunk_ = 0;
  std::size_t used_ = 0;
};

void Parse_Qel(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QelJson value;
    benchmark::DoNotOptimize(QelJsonConstruct(&value, text.c_str(), QelBenchmarkHeap()));
    QelJsonDestruct(&value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Parse_Qel)->Arg(0)->Arg(1);

void Parse_QelArena(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  Arena arena;
  for (auto _ : state) {
    QelJson value;
    benchmark::DoNotOptimize(QelJsonConstruct(&value, text.c_str(), arena.get()));
    arena.Reset();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Parse_QelArena)->Arg(0)->Arg(1);

void Parse_RapidJson(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    benchmark::DoNotOptimize(document.HasParseError());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Parse_RapidJson)->Arg(0)->Arg(1);

void Parse_Nlohmann(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Parse_Nlohmann)->Arg(0)->Arg(1);

// Writes `value` into one reused output text per iteration.
void TimeWriting(benchmark::State& state, const QelJson* value) {
  QelString output;
  QelStringConstructDefault(&output, QelBenchmarkHeap());
  for (auto _ : state) {
    QelStringClear(&output);
    benchmark::DoNotOptimize(QelJsonSerialize(value, &output));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.length));
  QelStringDestruct(&output);
}

// The bridge writes the records its event queue holds, and the queue holds
// copies made as the records arrive: the value written is a copy of the
// parsed text, laid out in the heap as such copies are.
void Write_Qel(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  QelJson parsed;
  QelJsonConstruct(&parsed, text.c_str(), QelBenchmarkHeap());
  QelJson value;
  QelJsonConstructCopy(&value, &parsed);
  QelJsonDestruct(&parsed);
  TimeWriting(state, &value);
  QelJsonDestruct(&value);
}
BENCHMARK(Write_Qel)->Arg(0)->Arg(1);

// The same writing straight from the parsed value, whose members lie where
// the parse left them.
void Write_QelParsed(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  QelJson value;
  QelJsonConstruct(&value, text.c_str(), QelBenchmarkHeap());
  TimeWriting(state, &value);
  QelJsonDestruct(&value);
}
BENCHMARK(Write_QelParsed)->Arg(0)->Arg(1);

void Write_RapidJson(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  rapidjson::StringBuffer output;
  for (auto _ : state) {
    output.Clear();
    rapidjson::Writer<rapidjson::StringBuffer> writer(output);
    benchmark::DoNotOptimize(document.Accept(writer));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.GetSize()));
}
BENCHMARK(Write_RapidJson)->Arg(0)->Arg(1);

void Write_Nlohmann(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  const nlohmann::json document = nlohmann::json::parse(text);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string output = document.dump();
    bytes = output.size();
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(Write_Nlohmann)->Arg(0)->Arg(1);

}  // namespace
