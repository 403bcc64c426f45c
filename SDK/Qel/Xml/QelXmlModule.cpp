#include "Xml/QelXmlModule.h"

#include "Os/QelLog.h"

namespace {

// Start-up and shut-down run on one thread, before and after every other use.
QelInt useCount = 0;
QelInt tokenizerCategory = -1;
QelInt readerCategory = -1;

}  // namespace

QelBool QelXmlInitialize(void) {
  if (useCount > 0) {
    ++useCount;
    return true;
  }
  const QelInt tokenizer = QelLogRegisterCategory("QelXmlParser", "XML Parser");
  const QelInt reader = QelLogRegisterCategory("QelXsdParser", "XSD Parser");
  if (tokenizer < 0 || reader < 0) return false;
  tokenizerCategory = tokenizer;
  readerCategory = reader;
  useCount = 1;
  return true;
}

void QelXmlUninitialize(void) {
  if (useCount == 0 || --useCount > 0) return;
  tokenizerCategory = -1;
  readerCategory = -1;
}

QelInt QelXmlParserGetLogCategory_(void) { return tokenizerCategory; }
QelInt QelXsdParserGetLogCategory_(void) { return readerCategory; }
