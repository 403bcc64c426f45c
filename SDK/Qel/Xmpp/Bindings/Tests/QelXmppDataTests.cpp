// What the data-form binding does beyond the conformance test: the forms of
// XEP-0004 read and written back, a room configuration form as prosody 0.12
// writes it (validation children, options before values, the required
// marker last), runs of one kind of child that come back after others, and
// the defined values of form and field types that are absent or unknown.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

std::string DataText(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "(none)";
}

// Each field as var:type=values, in document order.
std::vector<std::string> DataFields(const QelVector_QelXmppDataField* fields) {
  std::vector<std::string> out;
  if (fields == nullptr) return out;
  for (const QelXmppDataField* field = fields->begin; field != fields->end; ++field) {
    const QelXmppDataFieldAttrsType* type = QelXmppDataFieldGetType(field);
    std::string line = DataText(QelXmppDataFieldGetVar(field)) + ":" +
                       (type != nullptr ? QelXmppDataFieldAttrsTypeToCStr(type) : "(none)") + "=";
    if (const QelVector_QelString* values = QelXmppDataFieldGetValue(field)) {
      for (const QelString* value = values->begin; value != values->end; ++value) line += "[" + DataText(value) + "]";
    }
    out.push_back(line);
  }
  return out;
}

std::string DataWritten(const QelXmppDataElement* form, CountingAllocator& allocator) {
  return Written([&](QelString* o) { return QelXmppDataElementSerializeRoot(form, 0, o); }, allocator);
}

// Reads the form, checks its fields, writes it back and reads that again.
void DataExpectRoundTrip(const char* xml, const char* type, const std::vector<std::string>& fields,
                         const std::string& writtenPiece) {
  CountingAllocator allocator;
  QelXmppDataElement* form = QelXmppDataElementParseString(xml, allocator);
  ASSERT_NE(form, nullptr);
  EXPECT_STREQ(QelXmppDataElementAttrsTypeToCStr(QelXmppDataElementGetType(form)), type);
  EXPECT_EQ(DataFields(QelXmppDataElementGetField(form)), fields);
  const std::string written = DataWritten(form, allocator);
  EXPECT_NE(written.find(writtenPiece), std::string::npos) << written;
  QelXmppDataElementDelete(form);
  QelXmppDataElement* again = QelXmppDataElementParseString(written.c_str(), allocator);
  ASSERT_NE(again, nullptr) << written;
  EXPECT_EQ(DataWritten(again, allocator), written);
  QelXmppDataElementDelete(again);
}

TEST(QelXmppData, TheFormsOfTheProtocolAreReadAndWrittenBack) {
  const struct {
    const char* xml;
    const char* type;
    std::vector<std::string> fields;
    const char* writtenPiece;
  } cases[] = {
      // A configuration form with instructions, a list and a boolean.
      {"<x xmlns='jabber:x:data' type='form'><title>Bot Configuration</title>"
       "<instructions>Fill out this form to configure your new bot!</instructions>"
       "<field type='hidden' var='FORM_TYPE'><value>jabber:bot</value></field>"
       "<field type='list-single' label='Security Level' var='botsecurity'>"
       "<option label='Hard'><value>hard</value></option><option label='Low'><value>low</value></option>"
       "<value>low</value><required/></field>"
       "<field type='boolean' label='Public bot?' var='public'><required/></field></x>",
       "form",
       {"FORM_TYPE:hidden=[jabber:bot]", "botsecurity:list-single=[low]", "public:boolean="},
       "<field label=\"Security Level\" type=\"list-single\" "
       "var=\"botsecurity\"><required></required><value>low</value>"
       "<option label=\"Hard\"><value>hard</value></option>"},
      // The submission: fields without type read as text-single.
      {"<x xmlns='jabber:x:data' type='submit'><field var='botname'><value>The Jabber Google Bot</value></field>"
       "<field var='features'><value>news</value><value>search</value></field></x>",
       "submit",
       {"botname:text-single=[The Jabber Google Bot]", "features:text-single=[news][search]"},
       "<field type=\"text-single\" var=\"features\"><value>news</value><value>search</value></field>"},
      // A result table: the header, then the rows.
      {"<x xmlns='jabber:x:data' type='result'><title>Search</title>"
       "<reported><field var='name' label='Name'/><field var='url' label='URL'/></reported>"
       "<item><field var='name'><value>Comune di Verona</value></field><field var='url'><value>http://x</value></field>"
       "</item><item><field var='name'><value>Benvolio</value></field><field var='url'><value>http://y</value></field>"
       "</item></x>",
       "result",
       {},
       "</reported><item><field type=\"text-single\" var=\"name\"><value>Comune di Verona</value></field>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    DataExpectRoundTrip(c.xml, c.type, c.fields, c.writtenPiece);
  }
}

// prosody 0.12 writes the datatype of a field as a validate child of another
// namespace, options before values and the required marker last; such a
// form used to fail as a whole.
TEST(QelXmppData, ARoomConfigurationFormWithValidationIsReadAndKeepsIt) {
  const char* const form =
      "<x xmlns='jabber:x:data' type='form'><title>Configuration for room@conference.localhost</title>"
      "<instructions>Complete and submit this form to configure the room.</instructions>"
      "<field type='hidden' var='FORM_TYPE'><value>http://jabber.org/protocol/muc#roomconfig</value></field>"
      "<field type='text-single' label='Title' var='muc#roomconfig_roomname'><value/></field>"
      "<field type='text-single' label='Maximum number of history messages returned by room'"
      " var='muc#roomconfig_historylength'><desc>Specify the maximum number of previous messages</desc>"
      "<validate xmlns='http://jabber.org/protocol/xdata-validate' datatype='xs:integer'/><value>20</value></field>"
      "<field type='list-single' label='Language' var='muc#roomconfig_lang'>"
      "<validate xmlns='http://jabber.org/protocol/xdata-validate' datatype='xs:language'/>"
      "<option label='en'><value>en</value></option><value>en</value><required/></field></x>";
  DataExpectRoundTrip(
      form, "form",
      {"FORM_TYPE:hidden=[http://jabber.org/protocol/muc#roomconfig]", "muc#roomconfig_roomname:text-single=[]",
       "muc#roomconfig_historylength:text-single=[20]", "muc#roomconfig_lang:list-single=[en]"},
      "<value>20</value><validate datatype=\"xs:integer\" "
      "xmlns=\"http://jabber.org/protocol/xdata-validate\"></validate></field>");
}

// A kind of child that comes back after others keeps what was read before
// (fields around a title, reported between rows, instructions split).
TEST(QelXmppData, RunsOfOneChildAreAppended) {
  CountingAllocator allocator;
  QelXmppDataElement* form = QelXmppDataElementParseString(
      "<x xmlns='jabber:x:data' type='result'><instructions>a</instructions><field var='f1'/><title>t</title>"
      "<field var='f2'/><instructions>b</instructions><item><field var='r1'/></item>"
      "<reported><field var='h'/></reported><item><field var='r2'/></item><field var='f3'/></x>",
      allocator);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(DataFields(QelXmppDataElementGetField(form)),
            (std::vector<std::string>{"f1:text-single=", "f2:text-single=", "f3:text-single="}));
  const QelVector_QelString* instructions = QelXmppDataElementGetInstructions(form);
  ASSERT_NE(instructions, nullptr);
  EXPECT_EQ(QelVector_QelStringSize(instructions), 2u);
  EXPECT_EQ(QelVector_QelXmppDataItemSize(QelXmppDataElementGetItem(form)), 2u);
  QelXmppDataElementDelete(form);
}

// Type texts are compared exactly; an unknown type or a form without type
// reads as the first of its table (never an undefined value), and no type is
// written empty.
TEST(QelXmppData, AbsentOrUnknownTypesReadAsDefinedValues) {
  CountingAllocator allocator;
  const struct {
    const char* xml;
    const char* formType;
    std::vector<std::string> fields;
  } cases[] = {
      {"<x xmlns='jabber:x:data'><field var='a' type='Text-single'/></x>", "cancel", {"a:boolean="}},
      {"<x xmlns='jabber:x:data' type='Form'><field var='a' type='boolean'/></x>", "cancel", {"a:boolean="}},
      {"<x xmlns='jabber:x:data' type='result'><field var='a' type=''/></x>", "result", {"a:boolean="}},
      {"<x xmlns='jabber:x:data' type='result'><field var='a'/></x>", "result", {"a:text-single="}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    QelXmppDataElement* form = QelXmppDataElementParseString(c.xml, allocator);
    if (form == nullptr) {
      ADD_FAILURE() << "refused";
      continue;
    }
    EXPECT_STREQ(QelXmppDataElementAttrsTypeToCStr(QelXmppDataElementGetType(form)), c.formType);
    EXPECT_EQ(DataFields(QelXmppDataElementGetField(form)), c.fields);
    EXPECT_EQ(DataWritten(form, allocator).find("type=\"\""), std::string::npos);
    QelXmppDataElementDelete(form);
  }
  // Constructed without a type, a form still names one.
  QelXmppDataElement form;
  ASSERT_NE(QelXmppDataElementConstructDefault(&form, allocator), nullptr);
  EXPECT_EQ(DataWritten(&form, allocator), "<x xmlns=\"jabber:x:data\" type=\"cancel\"></x>");
  QelXmppDataElementDestruct(&form);
}

TEST(QelXmppData, AFieldDeclaresTheFormNamespaceOnlyOutsideAForm) {
  CountingAllocator allocator;
  QelXmppDataField field;
  ASSERT_NE(QelXmppDataFieldConstructDefault(&field, allocator), nullptr);
  ASSERT_NE(QelXmppDataFieldSetVarCStr(&field, "FORM_TYPE"), nullptr);
  ASSERT_NE(QelXmppDataFieldSetType(&field, QEL_XMPPDATAFIELDATTRSTYPE_Hidden), nullptr);
  const struct {
    const char* inForce;
    const char* text;
  } cases[] = {
      {"jabber:x:data", "<field type=\"hidden\" var=\"FORM_TYPE\"></field>"},
      {"jabber:iq:search", "<field xmlns=\"jabber:x:data\" type=\"hidden\" var=\"FORM_TYPE\"></field>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        Written([&](QelString* o) { return QelXmppDataFieldSerializeChild(&field, "", c.inForce, 0, o); }, allocator),
        c.text);
  }
  QelXmppDataFieldDestruct(&field);
}

}  // namespace
