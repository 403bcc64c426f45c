#include "Client/Conference/Private/QelCallInternal.h"

#include <vector>

namespace {

const QelMediaDescription* CallLinesFind(const QelVector_QelMediaDescription* local, QelInt id) {
  for (const QelMediaDescription* l = local->begin; l != local->end; ++l) {
    if (l->id == id) return l;
  }
  return nullptr;
}

}  // namespace

void QelCallImplMatchRemoteLines(const QelVector_QelMediaDescription* local, QelVector_QelMediaDescription* remote) {
  const std::size_t localCount = static_cast<std::size_t>(local->end - local->begin);
  const std::size_t remoteCount = static_cast<std::size_t>(remote->end - remote->begin);
  std::vector<bool> taken(localCount, false);
  std::vector<bool> matched(remoteCount, false);
  // Lines whose ids already agree keep them.
  for (std::size_t r = 0; r < remoteCount; ++r) {
    const QelMediaDescription* same = CallLinesFind(local, remote->begin[r].id);
    if (same == nullptr || same->mediaType != remote->begin[r].mediaType) continue;
    const std::size_t l = static_cast<std::size_t>(same - local->begin);
    if (taken[l]) continue;
    taken[l] = true;
    matched[r] = true;
  }
  for (std::size_t r = 0; r < remoteCount; ++r) {
    if (matched[r]) continue;
    QelMediaDescription* line = &remote->begin[r];
    for (std::size_t l = 0; l < localCount && !matched[r]; ++l) {
      if (taken[l] || local->begin[l].mediaType != line->mediaType) continue;
      taken[l] = true;
      matched[r] = true;
      line->id = local->begin[l].id;
    }
    if (!matched[r] && CallLinesFind(local, line->id) != nullptr) line->id = -1;
  }
}
