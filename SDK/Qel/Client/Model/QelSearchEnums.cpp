#include "Model/QelSearchEnums.h"

namespace {

constexpr const char* kOutOfRange = "ERROR!";
constexpr const char* kOperatorNames[] = {"E",  "SE", "SSE", "NE", "SNE", "SSNE", "LT",
                                          "GT", "LE", "GE",  "WM", "IN",  "NI"};
constexpr QelUint kOperatorCount = sizeof kOperatorNames / sizeof kOperatorNames[0];

}  // namespace

const char* QelSearchOperatorGetName(QelSearchOperator value) {
  const auto index = static_cast<QelUint>(value);
  return index < kOperatorCount ? kOperatorNames[index] : kOutOfRange;
}

QelString* QelSearchOperatorAppendToString(QelSearchOperator value, QelString* string) {
  const auto index = static_cast<QelUint>(value);
  if (index >= kOperatorCount) return nullptr;
  return QelStringAppendCStr(string, kOperatorNames[index]);
}

const char* QelSearchSortDirectionGetName(QelSearchSortDirection value) {
  if (value == QEL_SEARCHSORTDIRECTION_Ascending) return "ascending";
  if (value == QEL_SEARCHSORTDIRECTION_Descending) return "descending";
  return kOutOfRange;
}

const char* QelSearchFieldDescriptionTypeGetName(QelSearchFieldDescriptionType value) {
  if (value == QEL_SEARCHFIELDDESCRIPTIONTYPE_Simple) return "simple";
  if (value == QEL_SEARCHFIELDDESCRIPTIONTYPE_Records) return "records";
  return kOutOfRange;
}
