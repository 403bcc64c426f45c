#include "Scip/QelScipResultCodes.h"

#include <algorithm>
#include <iterator>

namespace {

struct ResultText {
  QelUint code;
  const char* text;
};

// In code order for the binary search. The two "Misc." texts differ in case
// as servers and logs have always had them.
constexpr ResultText kResultTexts[] = {
    {200, "OK"},
    {400, "Misc. Client Error"},
    {401, "Version not supported"},
    {402, "Protocol violation"},
    {403, "Permission denied"},
    {404, "Unknown dialog"},
    {405, "Dialog terminating"},
    {407, "Invalid state"},
    {408, "Interval too brief"},
    {420, "Capabilities not supported"},
    {421, "Update already in progress"},
    {470, "Unknown package"},
    {471, "Package syntax error"},
    {472, "Unknown resource"},
    {500, "Misc. server error"},
    {501, "Not implemented"},
    {502, "Shutting down"},
    {503, "Out of resources"},
    {504, "No cryptographic support"},
    {520, "Busy"},
    {521, "Glare"},
};

constexpr bool InCodeOrder() {
  for (QelSizeT i = 1; i < std::size(kResultTexts); ++i) {
    if (kResultTexts[i - 1].code >= kResultTexts[i].code) return false;
  }
  return true;
}
static_assert(InCodeOrder(), "result texts must stay sorted by code");

}  // namespace

const char* QelScipResultCodeGetText(QelUint code) {
  const ResultText* end = std::end(kResultTexts);
  const ResultText* found = std::lower_bound(
      std::begin(kResultTexts), end, code, [](const ResultText& entry, QelUint wanted) { return entry.code < wanted; });
  return found != end && found->code == code ? found->text : "Unknown error";
}
