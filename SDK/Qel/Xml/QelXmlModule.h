// Start-up and shut-down of the XML module: registers the log categories of
// the tokenizer ("QelXmlParser") and of the schema-driven reader
// ("QelXsdParser"). Use-counted; start-up and shut-down run on one thread,
// after the log has started and before it stops.
#pragma once

#include "Types/QelTypes.h"

// False when the log refuses a category.
QelBool QelXmlInitialize(void);
void QelXmlUninitialize(void);

// The categories' numbers; -1 while the module is not started, which the log
// ignores.
QelInt QelXmlParserGetLogCategory_(void);
QelInt QelXsdParserGetLogCategory_(void);
