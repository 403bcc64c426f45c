// HTTP head parsing beside http_parser (Debian libhttp-parser-dev) over the
// same texts: a response head as a static file server sends it, and a browser
// request head. Ours copies every header name and value into its records
// (allocating) and splits the request target into a URI; the peer only
// reports spans to callbacks, which copy nothing here. Both validate the
// start line; the peer validates header characters as well.
#include "Http/QelHttp.h"
#include "QelBenchmarkHeap.h"

#include <benchmark/benchmark.h>
#include <http_parser.h>

#include <string>

namespace {

const std::string kResponseHead =
    "HTTP/1.1 200 OK\r\nServer: static\r\nDate: Thu, 17 Dec 2026 05:00:00 GMT\r\n"
    "Content-Type: application/json\r\nContent-Length: 2048\r\nLast-Modified: Wed, 16 Dec 2026 10:00:00 GMT\r\n"
    "Connection: keep-alive\r\nETag: \"65f1a2b3-800\"\r\nAccept-Ranges: bytes\r\n\r\n";

const std::string kRequestHead =
    "GET /logs/today?level=2&category=all HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
    "Accept-Language: en-US,en;q=0.5\r\nAccept-Encoding: gzip, deflate\r\nConnection: keep-alive\r\n\r\n";

void ParseResponseHead_Qel(benchmark::State& state) {
  QelAllocator* allocator = QelBenchmarkHeap();
  for (auto _ : state) {
    QelHttpResponse response;
    QelHttpResponseConstruct(&response, allocator);
    benchmark::DoNotOptimize(QelHttpResponseParseHead(&response, kResponseHead.data(), kResponseHead.size()));
    QelHttpResponseDestruct(&response);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kResponseHead.size()));
}
BENCHMARK(ParseResponseHead_Qel);

int CountSpan(http_parser* parser, const char*, size_t) {
  ++*static_cast<int*>(parser->data);
  return 0;
}

void ParseHead_HttpParser(benchmark::State& state, http_parser_type type, const std::string& head) {
  http_parser_settings settings{};
  settings.on_url = CountSpan;
  settings.on_header_field = CountSpan;
  settings.on_header_value = CountSpan;
  for (auto _ : state) {
    http_parser parser;
    http_parser_init(&parser, type);
    int spans = 0;
    parser.data = &spans;
    benchmark::DoNotOptimize(http_parser_execute(&parser, &settings, head.data(), head.size()));
    benchmark::DoNotOptimize(spans);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * head.size()));
}

void ParseResponseHead_HttpParser(benchmark::State& state) {
  ParseHead_HttpParser(state, HTTP_RESPONSE, kResponseHead);
}
BENCHMARK(ParseResponseHead_HttpParser);

void ParseRequestHead_Qel(benchmark::State& state) {
  QelAllocator* allocator = QelBenchmarkHeap();
  for (auto _ : state) {
    QelHttpRequest request;
    if (QelHttpRequestConstructFromText(&request, kRequestHead.data(), kRequestHead.size(), allocator) != nullptr) {
      QelHttpRequestDestruct(&request);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRequestHead.size()));
}
BENCHMARK(ParseRequestHead_Qel);

void ParseRequestHead_HttpParser(benchmark::State& state) { ParseHead_HttpParser(state, HTTP_REQUEST, kRequestHead); }
BENCHMARK(ParseRequestHead_HttpParser);

}  // namespace
