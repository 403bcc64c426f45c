#include "Scip/QelScipCommandNames.h"

#include "Scip/QelScipRecords.h"

namespace {

constexpr QelUint kCommandVersion = 1;

}  // namespace

QelUint QelScipGetVersion() { return kCommandVersion; }

// The choice's members carry their indexes; their names are the commands'
// long element names and "unparsed" for the kept markup.
const char* QelScipCommandContentChoiceToCStr(QelUint index) {
  const QelXsdGenRecord& choice = QelXsdModel_QelScipCommandContent;
  for (QelUint i = 0; i < choice.memberCount; ++i) {
    if (choice.members[i].choiceIndex == index) return choice.members[i].name;
  }
  return "Unknown enum";
}
