#include "Session/QelSessionDescription.h"

#include "Session/Private/QelIdLists.h"

#include <utility>

using qel::session::FindSameId;
using qel::session::MediaList;
using qel::session::ScopedList;
using qel::session::SourceList;

namespace {

void CopyScalars(QelSessionDescription* description, const QelSessionDescription* other) {
  description->hasSources = other->hasSources;
  description->hasMedia = other->hasMedia;
  description->hasInfos = other->hasInfos;
  description->bandwidth = other->bandwidth;
  description->index = other->index;
  description->focus = other->focus;
  description->complete = other->complete;
  description->iceRestartSupported = other->iceRestartSupported;
}

// The update's elements in its order, then the old ones it did not name (one
// old element leaves per update element of its id). The list is left as it
// was when memory runs out.
template <class L>
bool MergeUpdate(typename L::Vector* list, const typename L::Vector* update) {
  ScopedList<L> merged(list->allocator);
  ScopedList<L> rest(list->allocator);
  if (!L::Append(&merged.list, update->begin, update->end) || !L::Append(&rest.list, list->begin, list->end))
    return false;
  for (const typename L::Element* element = update->begin; element != update->end; ++element) {
    if (typename L::Element* old = FindSameId<L>(&rest.list, element)) L::Erase(&rest.list, old);
  }
  if (!L::Append(&merged.list, rest.list.begin, rest.list.end)) return false;
  return L::Swap(list, &merged.list);
}

template <class L>
bool UpdateList(typename L::Vector* list, QelBool* has, const typename L::Vector* update) {
  if (*has) return MergeUpdate<L>(list, update);
  if (L::Assign(list, update) == nullptr) return false;
  *has = true;
  return true;
}

// Appends the elements whose ids the list lacks; true when one was appended.
template <class L>
bool AppendMissing(typename L::Vector* list, const typename L::Vector* other) {
  bool changed = false;
  for (const typename L::Element* element = other->begin; element != other->end; ++element) {
    if (FindSameId<L>(list, element) == nullptr && L::PushBack(list, element)) changed = true;
  }
  return changed;
}

template <class L>
bool RemoveNamed(typename L::Vector* list, const typename L::Vector* other) {
  bool changed = false;
  for (const typename L::Element* element = other->begin; element != other->end; ++element) {
    if (typename L::Element* found = FindSameId<L>(list, element)) {
      L::Erase(list, found);
      changed = true;
    }
  }
  return changed;
}

template <class L>
struct ReplaceOutputs {
  typename L::Vector* added;
  typename L::Vector* removed;
  typename L::Vector* updated;
};

template <class L>
bool ReplaceList(typename L::Vector* list, QelBool* has, const typename L::Vector* replacement, QelBool replacementHas,
                 const ReplaceOutputs<L>& out) {
  if (*has && !replacementHas) {
    L::Append(out.removed, list->begin, list->end);
    L::Clear(list);
    *has = false;
    return true;
  }
  if (!*has && replacementHas) {
    L::Append(out.added, replacement->begin, replacement->end);
    L::Assign(list, replacement);
    *has = true;
    return true;
  }
  L::Append(out.removed, list->begin, list->end);
  L::Clear(list);
  for (const typename L::Element* element = replacement->begin; element != replacement->end; ++element) {
    L::PushBack(list, element);
    if (typename L::Element* old = FindSameId<L>(out.removed, element)) {
      L::Erase(out.removed, old);
      L::PushBack(out.updated, element);
    } else {
      L::PushBack(out.added, element);
    }
  }
  return replacement->begin != replacement->end;
}

}  // namespace

QelSessionDescription* QelSessionDescriptionConstruct(QelSessionDescription* description, QelAllocator* allocator) {
  SourceList::ConstructDefault(&description->sources, allocator);
  MediaList::ConstructDefault(&description->media, allocator);
  QelVector_QelStringConstructDefault(&description->infos, allocator);
  description->hasSources = false;
  description->hasMedia = false;
  description->hasInfos = false;
  description->bandwidth = 0;
  description->index = 0;
  description->focus = false;
  description->complete = false;
  description->iceRestartSupported = true;
  return description;
}

QelSessionDescription* QelSessionDescriptionConstructFromParts(QelSessionDescription* description,
                                                               const QelVector_QelSourceDescription* sources,
                                                               const QelVector_QelMediaDescription* media,
                                                               QelInt bandwidth, QelBool focus,
                                                               QelAllocator* allocator) {
  QelSessionDescriptionConstruct(description, allocator);
  description->bandwidth = bandwidth;
  description->focus = focus;
  if (sources != nullptr && !QelVector_QelSourceDescriptionIsEmpty(sources)) {
    if (SourceList::Assign(&description->sources, sources) == nullptr) {
      QelSessionDescriptionDestruct(description);
      return nullptr;
    }
    description->hasSources = true;
  }
  if (media != nullptr && !QelVector_QelMediaDescriptionIsEmpty(media)) {
    if (MediaList::Assign(&description->media, media) == nullptr) {
      QelSessionDescriptionDestruct(description);
      return nullptr;
    }
    description->hasMedia = true;
  }
  return description;
}

QelSessionDescription* QelSessionDescriptionConstructCopy(QelSessionDescription* description,
                                                          const QelSessionDescription* other) {
  if (SourceList::ConstructCopy(&description->sources, &other->sources) == nullptr) return nullptr;
  if (MediaList::ConstructCopy(&description->media, &other->media) == nullptr) {
    SourceList::Destruct(&description->sources);
    return nullptr;
  }
  if (QelVector_QelStringConstructCopy(&description->infos, &other->infos) == nullptr) {
    MediaList::Destruct(&description->media);
    SourceList::Destruct(&description->sources);
    return nullptr;
  }
  CopyScalars(description, other);
  return description;
}

QelSessionDescription* QelSessionDescriptionAssign(QelSessionDescription* description,
                                                   const QelSessionDescription* other) {
  if (description == other) return description;
  if (SourceList::Assign(&description->sources, &other->sources) == nullptr ||
      MediaList::Assign(&description->media, &other->media) == nullptr ||
      QelVector_QelStringAssign(&description->infos, &other->infos) == nullptr)
    return nullptr;
  CopyScalars(description, other);
  return description;
}

void QelSessionDescriptionSwap(QelSessionDescription* description, QelSessionDescription* other) {
  SourceList::Swap(&description->sources, &other->sources);
  MediaList::Swap(&description->media, &other->media);
  QelVector_QelStringSwap(&description->infos, &other->infos);
  std::swap(description->hasSources, other->hasSources);
  std::swap(description->hasMedia, other->hasMedia);
  std::swap(description->hasInfos, other->hasInfos);
  std::swap(description->bandwidth, other->bandwidth);
  std::swap(description->index, other->index);
  std::swap(description->focus, other->focus);
  std::swap(description->complete, other->complete);
  std::swap(description->iceRestartSupported, other->iceRestartSupported);
}

void QelSessionDescriptionDestruct(QelSessionDescription* description) {
  QelVector_QelStringDestruct(&description->infos);
  MediaList::Destruct(&description->media);
  SourceList::Destruct(&description->sources);
}

QelBool QelSessionDescriptionUpdate(QelSessionDescription* description, const QelSessionDescription* update,
                                    QelAllocator*) {
  if (update->hasSources && !UpdateList<SourceList>(&description->sources, &description->hasSources, &update->sources))
    return false;
  if (update->hasMedia && !UpdateList<MediaList>(&description->media, &description->hasMedia, &update->media))
    return false;
  return true;
}

QelBool QelSessionDescriptionAddNew(QelSessionDescription* description, const QelSessionDescription* other) {
  bool changed = false;
  if (other->hasSources) {
    if (description->hasSources) {
      changed = AppendMissing<SourceList>(&description->sources, &other->sources);
    } else if (SourceList::Assign(&description->sources, &other->sources) != nullptr) {
      description->hasSources = true;
    }
  }
  if (other->hasMedia && AppendMissing<MediaList>(&description->media, &other->media)) changed = true;
  return changed;
}

QelBool QelSessionDescriptionRemove(QelSessionDescription* description, const QelSessionDescription* other) {
  bool changed = false;
  if (other->hasSources) changed = RemoveNamed<SourceList>(&description->sources, &other->sources);
  if (other->hasMedia && RemoveNamed<MediaList>(&description->media, &other->media)) changed = true;
  return changed;
}

QelBool QelSessionDescriptionReplace(QelSessionDescription* description, const QelSessionDescription* replacement,
                                     QelVector_QelSourceDescription* addedSources,
                                     QelVector_QelSourceDescription* removedSources,
                                     QelVector_QelSourceDescription* updatedSources,
                                     QelVector_QelMediaDescription* addedMedia,
                                     QelVector_QelMediaDescription* removedMedia,
                                     QelVector_QelMediaDescription* updatedMedia) {
  const bool sourcesChanged =
      ReplaceList<SourceList>(&description->sources, &description->hasSources, &replacement->sources,
                              replacement->hasSources, {addedSources, removedSources, updatedSources});
  const bool mediaChanged = ReplaceList<MediaList>(&description->media, &description->hasMedia, &replacement->media,
                                                   replacement->hasMedia, {addedMedia, removedMedia, updatedMedia});
  return sourcesChanged || mediaChanged;
}
