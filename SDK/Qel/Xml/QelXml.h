// The XML module: a bounded push tokenizer for XML from peers, the
// descriptor records through which generated bindings describe their
// schemas, the schema-driven reader that builds binding values from XML, the
// built-in simple types, the writer primitives of generated serializers, and
// the preparation of XMPP address parts, and the runtime that every generated
// binding's names call (QelXsdGen.h).
#pragma once

#include "QelXmlModule.h"
#include "QelXmlParser.h"
#include "QelXsdDescriptors.h"
#include "QelXsdGen.h"
#include "QelXsdParser.h"
#include "QelXsdParserFlags.h"
#include "QelXsdSimpleTypes.h"
#include "QelXsdStackFrame.h"
#include "QelXsdWriter.h"
#include "QelStringPrep.h"
