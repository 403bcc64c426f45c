// Builds the source and media lists the session-record tests compare.
#pragma once

#include "Session/QelSessionDescription.h"

#include <string>
#include <vector>

namespace qel::test {

inline void AppendSource(QelVector_QelSourceDescription* list, const char* id, const char* name = "") {
  QelString text;
  QelStringConstructCStr(&text, id, list->allocator);
  QelSourceDescription source;
  QelSourceDescriptionConstruct(&source, QEL_SOURCETYPE_InteractiveVideo, &text, list->allocator);
  QelStringAssignCStr(&source.name, name);
  QelVector_QelSourceDescriptionPushBack(list, &source);
  QelSourceDescriptionDestruct(&source);
  QelStringDestruct(&text);
}

inline void AppendMedia(QelVector_QelMediaDescription* list, QelInt id, QelMediaType type = QEL_MEDIATYPE_Audio) {
  QelMediaDescription media;
  QelMediaDescriptionConstruct(&media, id, type, QEL_MEDIAPROFILE_Avp, list->allocator);
  QelVector_QelMediaDescriptionPushBack(list, &media);
  QelMediaDescriptionDestruct(&media);
}

inline std::vector<std::string> Ids(const QelVector_QelSourceDescription* list) {
  std::vector<std::string> ids;
  for (const QelSourceDescription* s = list->begin; s != list->end; ++s) ids.emplace_back(QelStringCStr(&s->id));
  return ids;
}

inline std::vector<QelInt> Ids(const QelVector_QelMediaDescription* list) {
  std::vector<QelInt> ids;
  for (const QelMediaDescription* m = list->begin; m != list->end; ++m) ids.push_back(m->id);
  return ids;
}

}  // namespace qel::test
