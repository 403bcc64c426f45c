// A small hand-written binding for the reader's tests, fuzz targets and
// benchmarks. Its callbacks build plain values that render as compact text
// ("doc([id=7] title=Hello item(...))") and, while a trace is installed,
// record every create, set and destroy.
//
// Schemas (namespace "urn:test", unqualified unless stated):
//   doc     attributes id:string n:int flag:bool;
//           sequence(title:string, item:Item 0..*, note:string 0..1, any 0..*)
//   Item    attributes key (a reference use of a global "key" attribute);
//           keeps its text; choice(a:int, b:string) 0..1
//   pair    sequence(a:int, b:string)            seqopt  sequence(a:int 0..1, b:string)
//   multi   sequence(p:string 2..3, q:string 0..1)
//   all     all(a:int, b:string 0..1)            lenient lenient sequence(a:int, b:string)
//   kept    sequence(any 0..*)                   raw     AnyType
//   derived base Base(attributes base; sequence(x:string)) then sequence(y:string)
//   values  attributes i:int u8:uint8; sequence(i:int 0..1, u:uint 0..1, b:bool 0..1,
//           f:double 0..1, bin:base64Binary 0..1)
//   nested  sequence(nested 0..1) -- recursion through the element itself
//   stream (qualified, "urn:test:streams") attributes to, version;
//           a streamed choice 0..* of references, streamed, to the global
//           elements message and iq (qualified, "jabber:client"):
//   message attributes type, to, from, id; sequence(body:string 0..1)
//   iq      attributes type, id, to, from; sequence(query 0..1: sequence(any 0..*))
#pragma once

#include "Os/QelAllocator.h"
#include "Xml/QelXsdDescriptors.h"

#include <string>
#include <vector>

namespace qel::test {

extern const QelXsdParticle* const kTestDocRoot;
extern const QelXsdParticle* const kTestPairRoot;
extern const QelXsdParticle* const kTestSeqOptRoot;
extern const QelXsdParticle* const kTestMultiRoot;
extern const QelXsdParticle* const kTestAllRoot;
extern const QelXsdParticle* const kTestLenientRoot;
extern const QelXsdParticle* const kTestKeptRoot;
extern const QelXsdParticle* const kTestRawRoot;
extern const QelXsdParticle* const kTestDerivedRoot;
extern const QelXsdParticle* const kTestValuesRoot;
extern const QelXsdParticle* const kTestNestedRoot;
extern const QelXsdParticle* const kTestStreamRoot;

// Records "create L", "set L <- M" and "destroy L" lines into `trace` until
// called again with null. Labels: P:<element>, P:ref:<element>, P:group,
// P:attributes, P:base, P:any, T:<type>, G:<compositor>, AS, U:<attribute>.
void SetTestBindingTrace(std::vector<std::string>* trace);

// Makes every set callback into a value of that label (see above) refuse,
// until called again with null.
void SetTestBindingRefusal(const char* holderLabel);

// Off: set callbacks store nothing and values render as "" (benchmarks).
void SetTestBindingRendering(bool on);

// The rendering of a value the binding's callbacks made (a document's value
// as the reader returns it, or a value an element callback receives).
std::string RenderTestValue(const void* value);

}  // namespace qel::test
