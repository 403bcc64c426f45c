// RIFF files: the chunk tree read from any bytes stays within the file, every
// record is freed, and each chunk's data lies after its header.
#include "Media/QelRiffChunk.h"
#include "QelMediaFuzzSupport.h"

#include <cstdio>

namespace {

void CheckTree(const QelRiffChunk* chunk, std::size_t size) {
  QelMediaFuzzCheck(chunk->dataPosition >= 8 && chunk->dataPosition <= size);
  QelMediaFuzzCheck(chunk->id[4] == '\0' && chunk->listType[4] == '\0');
  for (const QelVoidPtr* child = chunk->children.begin; child != chunk->children.end; ++child) {
    const auto* sub = static_cast<const QelRiffChunk*>(*child);
    QelMediaFuzzCheck(sub->dataPosition >= chunk->dataPosition + 12);
    CheckTree(sub, size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  QelFile file{fmemopen(const_cast<std::uint8_t*>(data), size, "rb")};
  if (file.stream == nullptr) return 0;
  QelRiffChunk riff;
  if (QelRiffChunkConstructFromFile(&riff, &file, QelFuzzCheckedHeap()) != nullptr) {
    CheckTree(&riff, size);
    if (riff.children.begin != riff.children.end) {
      const auto* first = static_cast<const QelRiffChunk*>(*riff.children.begin);
      QelMediaFuzzCheck(QelRiffChunkFind(&riff, first->id) != nullptr || std::strlen(first->id) != 4);
    }
    QelRiffChunkDestruct(&riff);
  }
  QelFileDestruct(&file);
  return 0;
}
