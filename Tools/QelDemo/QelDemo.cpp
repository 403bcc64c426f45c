// Demonstrates the foundation runtime until the plug-in host exists: names
// the framework's version and the host system, then counts the words of a
// text (a file named on the command line, or a built-in sample) with the
// framework's strings, tokenizer, vectors and hash map, and prints the most
// frequent ones.
#include "QelOs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const char kSample[] =
    "A page creates a connector, logs a user in with a host name and a token, enters a room and enables media. "
    "The plug-in then captures the local camera and microphone, encodes and sends them, receives, decodes and "
    "renders the participants' video, mixes and plays the received audio, and reports every change back to the "
    "page as events that the page polls.";

bool ReadFile(const char* path, QelString* text) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char chunk[4096];
  bool ok = true;
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    ok = ok && QelStringAppendCStrLen(text, chunk, n) != nullptr;
  }
  std::fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (!QelOsInitialize()) {
    std::fprintf(stderr, "cannot start the operating-system layer\n");
    return 1;
  }
  QelAllocator* heap = QelAllocatorGetDefault();

  QelString host;
  QelStringConstructDefault(&host, heap);
  QelOsGetProductName(&host);
  std::printf("Foundation %s on %s, %u logical processors\n", QelVersionGetString(), QelStringCStr(&host),
              QelProcessorGetInfo()->logicalCores);
  QelStringDestruct(&host);

  QelString text;
  QelStringConstructDefault(&text, heap);
  if (argc > 1 ? !ReadFile(argv[1], &text) : QelStringAssignCStr(&text, kSample) == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", argc > 1 ? argv[1] : "the sample");
    return 1;
  }

  // Words map to their index in `words` and `counts`.
  QelUnordered_QelString__QelVoidPtr index;
  QelVector_QelString words;
  QelVector_QelUint counts;
  QelUnordered_QelString__QelVoidPtrConstruct(&index, &QelStringHash, 64, heap, heap);
  QelVector_QelStringConstructDefault(&words, heap);
  QelVector_QelUintConstructDefault(&counts, heap);

  QelCStrTokenizer tokenizer;
  QelCStrTokenizerConstruct(&tokenizer, text.buffer);
  for (char* token; (token = QelCStrTokenizerNext(&tokenizer, " \t\r\n.,;:!?\"()", true, false)) != nullptr;) {
    QelPair_QelString__QelVoidPtr entry;
    QelStringConstructCStr(&entry.first, QelCStrToLower(token), heap);
    entry.second = reinterpret_cast<QelVoidPtr>(static_cast<std::uintptr_t>(QelVector_QelUintSize(&counts)));
    const auto inserted = QelUnordered_QelString__QelVoidPtrInsert(&index, &entry);
    if (inserted.second) {
      const QelUint one = 1;
      QelVector_QelStringPushBack(&words, &entry.first);
      QelVector_QelUintPushBack(&counts, &one);
    } else if (inserted.first != nullptr) {
      ++*QelVector_QelUintAt(&counts, reinterpret_cast<std::uintptr_t>(inserted.first->element.second));
    }
    QelStringDestruct(&entry.first);
  }
  QelCStrTokenizerDestruct(&tokenizer);

  std::vector<QelSizeT> order(QelVector_QelUintSize(&counts));
  for (QelSizeT i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](QelSizeT a, QelSizeT b) { return counts.begin[a] > counts.begin[b]; });

  QelUint total = 0;
  for (QelSizeT i = 0; i < order.size(); ++i) total += counts.begin[i];
  QelString report;
  QelStringConstructFormat(&report, heap, "%u words, %zu distinct; most frequent:\n", total,
                           QelVector_QelStringSize(&words));
  for (QelSizeT i = 0; i < order.size() && i < 10; ++i) {
    QelStringAppendPrintf(&report, "  %-16s %u\n", QelStringCStr(&words.begin[order[i]]), counts.begin[order[i]]);
  }
  std::fputs(QelStringCStr(&report), stdout);

  QelStringDestruct(&report);
  QelVector_QelUintDestruct(&counts);
  QelVector_QelStringDestruct(&words);
  QelUnordered_QelString__QelVoidPtrDestruct(&index);
  QelStringDestruct(&text);
  QelOsUninitialize();
  return 0;
}
