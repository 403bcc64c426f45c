"""Tests of the generator itself: what a description may not say, names from
profiles, the name hash, and output that is deterministic and rewritten only
when it changes. What the generated code does is tested in C++."""

import os
import tempfile
import textwrap
import unittest

import generate as main
from xsdgen.description import DescriptionError
from xsdgen.resolve import capitalized, name_hash

HEAD = "binding QelT\nprofile standard\nnamespace urn:t\n"


class Generator(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def describe(self, body, name="QelT"):
        path = os.path.join(self.folder.name, name + ".xsdgen")
        with open(path, "w", encoding="utf-8") as output:
            output.write(textwrap.dedent(body))
        return path

    def generate(self, body):
        return main.generate(self.describe(HEAD + textwrap.dedent(body)), [])[1]

    def refused(self, body, message):
        with self.assertRaises(DescriptionError) as caught:
            self.generate(body)
        self.assertIn(message, str(caught.exception))
        return str(caught.exception)

    def test_errors_name_the_line_and_what_is_wrong(self):
        cases = [
            ("sequence QelTS\n  a element a string 0..1 bit=2\n", "presence bit 1, not 2"),
            ("sequence QelTS\n  a element a QelNothing\n", "unknown type QelNothing"),
            ("sequence QelTS\n  a element a string 3..1\n", "ends below its start"),
            ("choice QelTC\n  a element a string index=1\n  b element b string index=1\n", "used twice"),
            ("attributes QelTA\n  u unparsed\n", "needs anyAttribute"),
            ("sequence QelTS\n  a element a int 0..*\n", "not supported"),
            ("type QelTX content=QelTS\nsequence QelTS\n  x element x QelTX\n", "without end"),
            ("sequence QelTS\n  a element a string\n  a element b string\n", "named twice"),
            ("enum QelTE constants=QEL_T_ : a-b a.b\n", "give one constant"),
            ("enum QelTE constants=1x : a\n", "no identifier"),
            ("enum QelTE shared : a\n", "enum rows read"),
            ("spelling QelTS\n", "spelling rows read"),
            ("spelling QelTNone QelTOther\nsequence QelTS\n  a element a string\n", "no record of the binding"),
            ("alias QelTSGetB QelTSGetBee\nsequence QelTS\n  a element a string\n", "does not generate"),
            ("alias QelTSGetA\n", "alias rows read"),
            ("sequence QelTS\n  a element a int range=5..1\n", "low at most high"),
            ("sequence QelTS\n  a element a string range=0..1\n", "integer elements only"),
        ]
        for body, message in cases:
            with self.subTest(message=message):
                self.assertRegex(self.refused(body, message), r"QelT\.xsdgen:\d+: ")

    def test_profile_names_aliases_and_omissions(self):
        files = self.generate("""\
            name handle.Clone {T}Clone {T}DeepCopy
            omit QelTItemInit
            type QelTItem text=string
            """)
        header = files["QelT.h"]
        self.assertIn("inline QelTItem* QelTItemClone(", header)
        self.assertIn("inline QelTItem* QelTItemDeepCopy(", header)
        self.assertNotIn("QelTItemInit(", header)
        self.assertIn("inline QelTItem* QelTItemConstructWithTextCStr(QelTItem* x, const char* text,", header)

    def test_aliases_repeat_one_generated_name(self):
        header = self.generate("alias QelTSSetACStr QelTSSetAyCStr QelTSSetAyeCStr\n"
                               "sequence QelTS\n  a element a string\n")["QelT.h"]
        plain = header.split("inline QelString* QelTSSetACStr(QelTS* x, const char* value) ")[1].split("\n")[0]
        for alias in ("QelTSSetAyCStr", "QelTSSetAyeCStr"):
            self.assertIn("inline QelString* %s(QelTS* x, const char* value) %s" % (alias, plain), header)
        self.assertNotIn("QelTSSetAy(", header)

    def test_other_spellings_repeat_every_name_of_their_record(self):
        files = self.generate("""\
            name handle.Clone {T}Clone {T}DeepCopy
            spelling QelTItemAttrs QelTItemAttributes
            type QelTItem attributes=QelTItemAttrs
            attributes QelTItemAttrs
              color  attribute color  string  optional
            """)
        header, records = files["QelT.h"], files["QelTRecords.h"]
        self.assertIn("typedef QelTItemAttrs QelTItemAttributes;", records)
        self.assertNotIn("Impl", records)
        records = self.generate("name record.Type {T}Impl\n" + textwrap.dedent("""\
            spelling QelTItemAttrs QelTItemAttributes
            type QelTItem attributes=QelTItemAttrs
            attributes QelTItemAttrs
              color  attribute color  string  optional
            """))["QelTRecords.h"]
        self.assertIn("typedef QelXsdRecord_QelTItemAttrs QelTItemAttrsImpl;", records)
        self.assertIn("typedef QelXsdRecord_QelTItemAttrs QelTItemAttributesImpl;", records)
        self.assertIn("typedef QelXsdRecord_QelTItem QelTItemImpl;", records)
        self.assertIn("typedef QelSharedPtr_QelTItemAttrs QelSharedPtr_QelTItemAttributes;", records)
        self.assertIn("typedef QelVector_QelTItemAttrs QelVector_QelTItemAttributes;", records)
        for name in ("QelTItemAttributesDeepCopy", "QelTItemAttributesSetColorCStr",
                     "QelSharedPtr_QelTItemAttributesIsUnique", "QelVector_QelTItemAttributesPushBack"):
            self.assertIn(" %s(" % name, header)
        self.assertIn("inline QelTItemAttrs* QelTItemAttributesDeepCopy(QelTItemAttrs* x", header)
        self.assertNotIn("QelTItemAttributes", self.generate("""\
            type QelTItem attributes=QelTItemAttrs
            attributes QelTItemAttrs
              color  attribute color  string  optional
            """)["QelT.h"])

    def test_unqualified_global_elements_are_matched_by_local_name_and_written_in_the_namespace_in_force(self):
        source = self.generate("""\
            element note  string  local
            element title string
            sequence QelTS
              note   ref note
              title  ref title
              inner  element inner string local
              outer  element outer string
            """)["QelT.cpp"]
        # The declarations: qualified flag 0 for the unqualified ones.
        self.assertIn('{"note", %du, "urn:t", 0,' % name_hash("note"), source)
        self.assertIn('{"title", %du, "urn:t", 1,' % name_hash("title"), source)
        self.assertIn('{"inner", %du, "urn:t", 0,' % name_hash("inner"), source)
        # The references: no namespace of their own to write, but the one in
        # force; a local element of a type is written in its namespace.
        self.assertIn('{"note", "", "", ', source)
        self.assertIn('{"inner", "", "urn:t", ', source)
        self.assertIn('{"title", "", "urn:t", ', source)
        self.assertIn('{"outer", "", "urn:t", ', source)
        self.refused("element note string local other=1\n", "element rows read")

    def test_streamed_members_and_groups_set_the_reader_flags(self):
        source = self.generate("""\
            element note string
            choice QelTC streamed
              note  ref note
            sequence QelTS
              notes  group QelTC  0..*  streamed
              plain  element plain string  0..1
              kept   ref note  0..1  streamed
            """)["QelT.cpp"]
        self.assertIn("QelXsdGenSetMemberFor<&QelXsdModel_QelTC>, 1, kQelTC_Members, 1, 0};", source)
        self.assertIn("QelXsdGenSetMemberFor<&QelXsdModel_QelTS>, 3, kQelTS_Members, 0, 0};", source)
        self.assertIn('kQelTS_P0 = {QEL_XSDPARTICLE_Group, "urn:t", 0, QEL_XSD_UNBOUNDED, 1,', source)
        self.assertIn('kQelTS_P1 = {QEL_XSDPARTICLE_Element, "urn:t", 0, 1, 0,', source)
        self.assertIn('kQelTS_P2 = {QEL_XSDPARTICLE_Reference, "urn:t", 0, 1, 1,', source)
        self.refused("attributes QelTA\n  a attribute a string optional streamed\n",
                     "only element, ref and group members are streamed")
        self.refused("attributes QelTA streamed\n", "unknown flag")

    def test_a_constructed_optional_member_is_a_value_of_the_constructors_yet_read_absent(self):
        header = self.generate("""\
            type QelTBox sequence=QelTBoxContent
            type QelTItem content=QelTS
            sequence QelTBoxContent
              size  element size  string  0..1
            sequence QelTS
              box   element box   QelTBox  0..1  constructed
              name  element name  string
            """)["QelT.h"]
        self.assertIn(" QelTItemConstructWithBoxNameCStr(QelTItem* x, const QelTBox* box, const char* name, ", header)
        self.assertIn(" QelTSConstructWithBoxNameCStr(QelTS* x, const QelTBox* box, const char* name, ", header)
        for body in ("sequence QelTS\n  a element a string constructed\n",
                     "sequence QelTS\n  a element a string 0..* constructed\n",
                     "choice QelTC\n  a element a string constructed\n"):
            with self.subTest(body=body):
                self.refused(body, "only a 0..1 element or ref member of a sequence or all group is constructed")

    def test_families_may_name_the_choice_content_root_entry_and_holder_operations(self):
        body = textwrap.dedent("""\
            element doc QelTDoc root
            type QelTDoc choice=QelTC
            enum QelTE : a b
            choice QelTC
              word    element word  string
              number  element number  int
              kept    any  1
            """)
        header = self.generate(body)["QelT.h"]
        self.assertNotIn("QelTDocGetWord", header)
        self.assertNotIn("QelTDocConstructWithChoice", header)
        named = self.generate(textwrap.dedent("""\
            name handle.Type                      QelSharedPtr_{T}Content
            name part.choice.Get                  {T}Get{M}
            name type.choice.ConstructWithContent {T}ConstructWith{M}
            name element.RootEntry                {T}RootParticle
            name reader.HolderCreateEmpty         {T}XsdCreateEmpty_
            name reader.HolderAssign              {T}XsdAssign_
            name enum.HolderSet                   {T}XsdSet_
            """) + body)
        header, records, source = named["QelT.h"], named["QelTRecords.h"], named["QelT.cpp"]
        self.assertIn("typedef QelSharedPtr_QelTDoc QelSharedPtr_QelTDocContent;", records)
        self.assertIn("inline const QelString* QelTDocGetWord(const QelTDoc* x)", header)
        self.assertIn("inline const QelInt* QelTDocGetNumber(const QelTDoc* x)", header)
        self.assertNotIn("QelTDocGetKept", header)  # kept markup is read through the choice
        self.assertIn("inline QelTDoc* QelTDocConstructWithChoice(QelTDoc* x, const QelTC* value, "
                      "QelAllocator* allocator)", header)
        self.assertIn("inline void* QelTCXsdCreateEmpty_(QelAllocator* allocator) "
                      "{ return QelXsdGenHandleCreate(allocator); }", header)
        self.assertIn("inline QelBool QelTDocXsdAssign_(void* holder, void* value) "
                      "{ return QelXsdGenHandleSet(holder, value); }", header)
        self.assertIn("inline QelBool QelTEXsdSet_(void* holder, void* value) "
                      "{ return QelXsdGenCellSet4(holder, value); }", header)
        self.assertIn("extern const QelXsdParticle* const QelTDocRootParticle[2];", records)
        self.assertIn("const QelXsdParticle* const QelTDocRootParticle[2] = {&QelXsdParticle_QelT_doc, nullptr};",
                      source)

    def test_a_reference_with_a_namespace_picks_the_element_of_that_namespace(self):
        self.describe("binding QelA\nprofile standard\nnamespace urn:a\nelement item string\n", "QelA")
        self.describe("binding QelB\nprofile standard\nnamespace urn:b\nelement item string\n", "QelB")
        path = self.describe(HEAD + "import QelA\nimport QelB\nsequence QelTS\n"
                             "  first   ref item\n  second  ref item  ns=urn:b\n")
        source = main.generate(path, [self.folder.name])[1]["QelT.cpp"]
        self.assertIn("&QelXsdRoot_QelA_item", source)
        self.assertIn("&QelXsdRoot_QelB_item", source)
        with self.assertRaises(DescriptionError) as caught:
            main.generate(self.describe(HEAD + "import QelA\nsequence QelTS\n  x  ref item  ns=urn:c\n"),
                          [self.folder.name])
        self.assertIn("no global element item", str(caught.exception))

    def test_part_setters_and_iterators_are_named_apart(self):
        body = """\
            type QelTItem content=QelTItemContent attributes=QelTItemAttrs
            sequence QelTItemContent
              name  element name  string
            attributes QelTItemAttrs anyAttribute
              unparsed  unparsed  bit=1
            """
        body = textwrap.dedent(body)
        plain = self.generate(body)["QelT.h"]
        self.assertNotIn("Iterator", plain)
        self.assertIn(" QelTItemSetContent(", plain)
        named = self.generate(textwrap.dedent("""\
            name type.content.Set       {T}Set{M}  {T}SetContentRecord
            name type.attributes.Set    {T}Set{M}  {T}SetAttrsRecord
            name part.unparsed.SetCStr  {T}Set{M}CStr  {T}SetUnparsedAttributesCStr
            name vector.IteratorIncrement  QelVector_{T}IteratorIncrement
            """) + body)["QelT.h"]
        for name in ("QelTItemSetContentRecord", "QelTItemSetAttrsRecord", "QelTItemSetUnparsedCStr",
                     "QelTItemSetUnparsedAttributesCStr", "QelTItemSetContent", "QelTItemSetAttributes"):
            self.assertIn(" %s(" % name, named)
        self.assertNotIn("QelTItemAttrsSetUnparsedAttributesCStr(", named)
        self.assertIn("inline QelTItem** QelVector_QelTItemIteratorIncrement(QelTItem** iterator)", named)
        self.assertNotIn("Particle", plain)
        particles = self.generate("name content.WriteParticle {T}SerializeParticle\n" + body)["QelT.h"]
        self.assertIn(" QelTItemContentSerializeParticle(", particles)

    def test_an_optional_choice_content_is_set_through_its_type_where_a_family_names_it(self):
        body = textwrap.dedent("""\
            element item QelTItem root
            type QelTItem content=QelTItemContent:0..1
            choice QelTItemContent
              word    element word    string
              amount  element amount  int
            """)
        plain = self.generate(body)["QelT.h"]
        self.assertNotIn("QelTItemSetWord", plain)
        self.assertNotIn("GetRootParticle", plain)
        # Without a text form of its own, the one name takes the text.
        self.assertIn(" QelTItemContentBodyWord(const char* value, QelAllocator* allocator)",
                      self.generate("name choice.ConstructRecordWith {T}Body{M}\n" + body)["QelT.h"])
        named = self.generate(textwrap.dedent("""\
            name part.choice.Set                  {T}Set{M}
            name part.choice.SetCStr              {T}Set{M}CStr
            name choice.ConstructRecordWith       {T}Body{M}
            name choice.ConstructRecordWithCStr   {T}Body{M}CStr
            name element.GetParticle              {T}GetRootParticle
            """) + body)["QelT.h"]
        self.assertIn("inline QelString* QelTItemSetWordCStr(QelTItem* x, const char* value) { return "
                      "static_cast<QelString*>(QelXsdGenSetInPart(QEL_XSDGEN_H(x), &QelXsdModel_QelTItem, 0, 0, value, "
                      "QEL_XSDGEN_CStr)); }", named)
        self.assertIn(" QelTItemSetAmount(QelTItem* x, QelInt value)", named)
        # The text member is made from its text under the text form's name only.
        self.assertIn(" QelTItemContentBodyWordCStr(const char* value, QelAllocator* allocator)", named)
        self.assertNotIn(" QelTItemContentBodyWord(", named)
        self.assertIn(" QelTItemContentBodyAmount(QelInt value, QelAllocator* allocator)", named)
        self.assertIn("inline const QelXsdParticle* QelTItemGetRootParticle() { return QelXsdRoot_QelT_item; }", named)

    def test_a_type_is_made_holding_one_member_of_its_choice_where_a_family_names_it(self):
        body = textwrap.dedent("""\
            element item QelTItem root
            type QelTItem content=QelTItemContent
            choice QelTItemContent
              word    element word    string
              amount  element amount  int
            element maybe QelTMaybe
            type QelTMaybe content=QelTItemContent:0..1
            """)
        self.assertNotIn("QelTItemConstructWithWord", self.generate(body)["QelT.h"])
        named = self.generate(textwrap.dedent("""\
            name type.choice.ConstructWith      {T}ConstructWith{M}
            name type.choice.ConstructWithCStr  {T}ConstructWith{M}CStr
            """) + body)["QelT.h"]
        self.assertIn("inline QelTItem* QelTItemConstructWithWordCStr(QelTItem* x, const char* value, "
                      "QelAllocator* allocator) { if (QelXsdGenConstruct(QEL_XSDGEN_H(x), &QelXsdModel_QelTItem, "
                      "allocator) == nullptr) return nullptr; if (QelXsdGenSetInPart(QEL_XSDGEN_H(x), "
                      "&QelXsdModel_QelTItem, 0, 0, value, QEL_XSDGEN_CStr) != nullptr) return x; "
                      "QelXsdHandleRelease(QEL_XSDGEN_H(x)); QelXsdHandleClear(QEL_XSDGEN_H(x)); return nullptr; }",
                      named)
        self.assertIn(" QelTItemConstructWithAmount(QelTItem* x, QelInt value, QelAllocator* allocator)", named)
        # An optional content is absent from a new type.
        self.assertNotIn("QelTMaybeConstructWithWord", named)

    def test_part_getters_and_kept_children_on_the_type_are_named_apart(self):
        body = textwrap.dedent("""\
            type QelTItem content=QelTItemContent attributes=QelTItemAttrs
            sequence QelTItemContent
              unparsed  any  0..*  bit=1
            attributes QelTItemAttrs anyAttribute
              unparsed  unparsed  bit=1
            """)
        with self.assertRaises(ValueError) as caught:
            self.generate(body)
        self.assertIn("QelTItemSetUnparsed is generated twice", str(caught.exception))
        header = self.generate(textwrap.dedent("""\
            name type.content.Get     {T}Get{M}  {T}Get{M}Const
            name part.wildcard.Set    {T}SetKept
            """) + body)["QelT.h"]
        self.assertIn("inline const QelTItemContent* QelTItemGetContentConst(const QelTItem* x)", header)
        self.assertIn("inline const QelTItemContent* QelTItemGetContent(const QelTItem* x)", header)
        self.assertNotIn("QelTItemGetAttributesConst(", header)
        self.assertIn("inline QelVector_QelString* QelTItemSetKept(QelTItem* x, const QelVector_QelString* value)",
                      header)
        self.assertIn("inline QelString* QelTItemSetUnparsed(QelTItem* x, const QelString* value)", header)
        self.assertIn(" QelTItemContentSetUnparsed(QelTItemContent* x, const QelVector_QelString* value)", header)

    def test_reader_callbacks_are_named_where_a_family_names_them(self):
        body = textwrap.dedent("""\
            enum QelTMode : on off
            type QelTItem content=QelTItemContent attributes=QelTItemAttrs
            attributes QelTItemAttrs anyAttribute
              mode      attribute mode  QelTMode  optional  default=off
              unparsed  unparsed
            sequence QelTItemContent
              child-item  element child  QelTItem     0..1
              pair        group QelTPair               0..1
              kept        any                          0..*
            sequence QelTPair
              first  element first  string
            element item QelTItem root
            """)
        self.assertNotRegex(self.generate(body)["QelT.h"], r"\wXsd(Create|Destroy|Set)")
        named = textwrap.dedent("""\
            name reader.Type                  {T}Xsd{C}
            name reader.Group                 {T}Xsd{C}
            name reader.GroupParticle         {T}ParticleXsd{C}
            name reader.AttributeSet          {O}AttributeSetXsd{C}
            name reader.AttributeSetParticle  {O}AttributeSetParticleXsd{C}
            name reader.AttributeUse          {O}Attribute{A}Xsd{C}
            name reader.ElementParticle       {O}Element{E}Xsd{C}
            name reader.GlobalElement         {B}{E}ElementXsd{C}
            """)
        header = self.generate(named + body)["QelT.h"]
        expected = [
            "inline void* QelTItemXsdCreate(QelAllocator* allocator) { return QelXsdGenCreateRecordHandle("
            "&QelXsdModel_QelTItem, allocator); }",
            "inline void QelTItemXsdDestroy(void* value, QelAllocator* allocator) { QelXsdGenHandleDestroy(value, "
            "allocator); }",
            "inline QelBool QelTItemXsdSetMember(void* handle, void* value, const QelXsdParticle* particle) { return "
            "QelXsdGenStoreFrom(handle, &QelXsdModel_QelTItem, particle, value); }",
            # A record value is created holding a default record, as a type's create does.
            "inline void* QelTItemContentParticleXsdCreate(QelAllocator* allocator) { return "
            "QelXsdGenCreateRecordHandle(&QelXsdModel_QelTItemContent, allocator); }",
            "inline QelBool QelTItemContentXsdSet(void* handle, void* value, const QelXsdParticle* particle) { return "
            "QelXsdGenStoreFrom(handle, &QelXsdModel_QelTItemContent, particle, value); }",
            "inline void* QelTItemAttributeSetXsdCreate(QelAllocator* allocator) { return "
            "QelXsdGenCreateAttributeHandle(&QelXsdModel_QelTItemAttrs, allocator); }",
            "inline QelBool QelTItemAttributeSetXsdSet(void* handle, void* value, const QelXsdAttributeUse* use) { "
            "return QelXsdGenStoreFrom(handle, &QelXsdModel_QelTItemAttrs, use, value); }",
            "inline void* QelTItemAttributeSetParticleXsdCreate(QelAllocator* allocator) { return "
            "QelXsdGenCreateRecordHandle(&QelXsdModel_QelTItemAttrs, allocator); }",
            "inline void* QelTItemAttributeModeXsdCreate(QelAllocator* allocator) { return "
            "QelXsdGenEnumCreate(&QelXsdEnum_QelTMode, allocator); }",
            "inline QelBool QelTItemAttributeUnparsedXsdSet(void* holder, void* value) { return "
            "QelXsdGenStringSet(holder, value); }",
            "inline void* QelTItemElementChildXsdCreate(QelAllocator* allocator) { return "
            "QelXsdGenCreateRecordHandle(&QelXsdModel_QelTItem, allocator); }",
            "inline void* QelTItemElementAnyXsdCreate(QelAllocator* allocator) { return "
            "QelXsdGenStringsCreate(allocator); }",
            "inline void* QelTPairParticleXsdCreate(QelAllocator* allocator) { return "
            "QelXsdGenCreateRecordHandle(&QelXsdModel_QelTPair, allocator); }",
            # A nested group's elements are named after the type holding the content.
            "inline void* QelTItemElementFirstXsdCreate(QelAllocator* allocator) { return "
            "QelXsdGenStringCreate(allocator); }",
            "inline QelBool QelTItemElementXsdSet(void* holder, void* value) { return QelXsdGenHandleSet(holder, "
            "value); }",  # the global element "item"
        ]
        for line in expected:
            with self.subTest(line=line[:60]):
                self.assertIn(line, header)

    def test_a_family_may_set_types_by_set_too(self):
        header = self.generate(textwrap.dedent("""\
            option reader-set-type Set
            name reader.Type  {T}Xsd{C}_
            type QelTItem content=QelTItemContent
            sequence QelTItemContent
              first  element first  string
            """))["QelT.h"]
        self.assertIn(" QelTItemXsdSet_(void* handle, void* value, const QelXsdParticle* particle)", header)
        self.assertNotIn("QelTItemXsdSetMember_", header)

    def test_the_lists_of_repeated_elements_have_their_callbacks_once_per_type(self):
        header = self.generate(textwrap.dedent("""\
            name reader.VectorHolder  QelVector_{T}Xsd{C}_
            type QelTItem content=QelTItemContent
            sequence QelTItemContent
              first  element first  string
            type QelTBag content=QelTBagContent
            sequence QelTBagContent
              items   element item   QelTItem  0..*
              others  element other  QelTItem  0..*
            """))["QelT.h"]
        for verb in ("Create", "Destroy", "Set"):
            with self.subTest(verb=verb):
                self.assertEqual(header.count(" QelVector_QelTItemXsd%s_(" % verb), 1)

    def test_reader_callback_verbs_are_spelled_by_the_family(self):
        body = textwrap.dedent("""\
            option reader-destroy Free
            option reader-set-member SetMember
            name reader.Type             {T}{C}
            name reader.Group            {T}Xsd{C}
            name reader.AttributeSet     {O}AttrsXsd{C}
            name reader.ElementParticle  {T}Xsd{E}{C}
            type QelTItem content=QelTItemContent attributes=QelTItemAttrs
            attributes QelTItemAttrs
              mode   attribute mode  string  optional
            sequence QelTItemContent
              first  element first  string
            element item QelTItem root
            """)
        header = self.generate(body)["QelT.h"]
        for name in ("QelTItemCreate(", "QelTItemFree(", "QelTItemSetMember(", "QelTItemContentXsdFree(",
                     "QelTItemContentXsdSetMember(", "QelTItemAttrsXsdSetMember(", "QelTItemAttrsXsdFree(",
                     "QelTItemContentXsdFirstCreate(", "QelTItemContentXsdFirstFree(", "QelTItemContentXsdFirstSet("):
            with self.subTest(name=name):
                self.assertIn(" " + name, header)
        self.assertNotRegex(header, r"inline [\w*]+ \w+(Destroy|XsdSet)\(")

    def test_group_alternatives_of_a_choice_are_set_through_the_choice_and_its_type(self):
        body = textwrap.dedent("""\
            type QelTImage content=QelTImageContent
            choice QelTImageContent
              inline  group QelTImageData
              link    element link  string
            sequence QelTImageData
              kind    element kind  string
              data    element data  string  0..1  bit=1
            """)
        self.assertNotIn("QelTImageSetKind", self.generate(body)["QelT.h"])
        named = textwrap.dedent("""\
            name part.choice.group.Set      {T}Set{M}
            name part.choice.group.SetCStr  {T}Set{M}CStr
            name choice.group.Set           {T}Set{M}
            """)
        header = self.generate(named + body)["QelT.h"]
        expected = [
            "inline QelString* QelTImageSetKindCStr(QelTImage* x, const char* value) { static constexpr QelUint16 "
            "kPath[] = {0, 0}; return static_cast<QelString*>(QelXsdGenSetAt(QEL_XSDGEN_H(x), &QelXsdModel_QelTImage, "
            "kPath, 2, 0, value, QEL_XSDGEN_CStr)); }",
            "inline QelString* QelTImageContentSetData(QelTImageContent* x, const QelString* value) { static "
            "constexpr QelUint16 kPath[] = {0}; return static_cast<QelString*>(QelXsdGenSetAt(QEL_XSDGEN_H(x), "
            "&QelXsdModel_QelTImageContent, kPath, 1, 1, value, QEL_XSDGEN_QelString)); }",
        ]
        for line in expected:
            with self.subTest(line=line[:50]):
                self.assertIn(line, header)
        self.assertNotIn("QelTImageContentSetDataCStr", header)

    def test_raw_attribute_text_has_a_use_that_no_set_lists(self):
        source = self.generate(textwrap.dedent("""\
            type QelTItem attributes=QelTItemAttrs
            attributes QelTItemAttrs anyAttribute
              color     attribute color  string  optional
              unparsed  unparsed
            """))["QelT.cpp"]
        self.assertIn('kQelTItemAttrs_A1 = {"unparsed", 435810018u, &QelXsdTypeRef_AnyType};', source)
        self.assertIn("kQelTItemAttrs_Uses[] = {&kQelTItemAttrs_U0};", source)
        self.assertIn('{"unparsed", "", "", &kQelTItemAttrs_U1,', source)

    def test_child_writers_are_named_after_the_type_holding_the_child(self):
        body = textwrap.dedent("""\
            type QelTItem content=QelTItemContent
            sequence QelTItemContent
              first-name  element first-name  string
              choice      group QelTItemChoice
              kept        any  0..*  bit=1
            choice QelTItemChoice
              extra  element extra  uint
            element item QelTItem root
            """)
        self.assertNotIn("WriteUnparsed(", self.generate(body)["QelT.h"])
        named = "name content.WriteMember {O}Write{E}\nname element.Write {B}Write{E}\n"
        header = self.generate(named + body)["QelT.h"]
        self.assertIn("inline QelBool QelTItemWriteFirstName(const QelString* value,", header)
        self.assertIn("inline QelBool QelTItemWriteExtra(const QelUint* value,", header)
        self.assertIn("inline QelBool QelTItemWriteUnparsed(const QelVector_QelString* value,", header)
        self.assertIn("inline QelBool QelTWriteItem(const QelTItem* value,", header)

    def test_enumeration_constants_name_each_value(self):
        records = self.generate("enum QelTMode constants=QEL_TMODE_ : AlwaysOn always-off Default\n"
                                "enum QelTPlain : a b\n")["QelTRecords.h"]
        self.assertIn("constexpr QelTMode QEL_TMODE_AlwaysOn = 0u;", records)
        self.assertIn("constexpr QelTMode QEL_TMODE_always_off = 1u;", records)
        self.assertIn("constexpr QelTMode QEL_TMODE_Default = 2u;", records)
        self.assertNotIn("QelTPlain = ", records)

    def test_values_outside_an_enumeration_fail_its_writer_unless_written_empty(self):
        body = "enum QelTPlain : a b\n"
        model = 'const QelXsdGenEnum QelXsdEnum_QelTPlain = {"QelTPlain", kQelTPlain_Names, 2, QEL_XSDGEN_ENUM_UNSET, 0, %d};'
        self.assertIn(model % 0, self.generate(body)["QelT.cpp"])
        self.assertIn(model % 1, self.generate("option enum-outside empty\n" + body)["QelT.cpp"])
        with self.assertRaises(DescriptionError):
            self.generate("option enum-outside blank\n" + body)

    def test_an_empty_marker_holds_its_one_value_and_its_elements_are_written_by_name(self):
        body = textwrap.dedent("""\
            enum QelTEmpty empty
            element done QelTEmpty
            """)
        generated = self.generate(body)
        self.assertIn("const QelXsdGenEnum QelXsdEnum_QelTEmpty = {\"QelTEmpty\", kQelTEmpty_Names, 1, QEL_XSD_EMPTY, 1, 0};",
                      generated["QelT.cpp"])
        self.assertIn('const char* const kQelTEmpty_Names[] = {""};', generated["QelT.cpp"])
        self.assertNotIn("QelTDone", generated["QelT.h"])
        named = self.generate(textwrap.dedent("""\
            name element.simple.SerializeElement      {B}{E}SerializeElement
            name element.simple.SerializeChildElement {B}{E}SerializeChildElement
            name element.simple.GetParticle           {B}{E}GetRootParticle
            """) + body)["QelT.h"]
        self.assertIn("inline QelBool QelTDoneSerializeElement(const QelTEmpty* value, QelUint, QelString* output) { "
                      "return QelXsdGenEnumSerialize(&QelXsdEnum_QelTEmpty, *value, \"done\", \"\", \"urn:t\", output); }",
                      named)
        self.assertIn('__builtin_strcmp(namespaceInForce, "urn:t") == 0 ? "" : "urn:t"', named)
        self.assertIn(" QelTDoneGetRootParticle() { return QelXsdRoot_QelT_done; }", named)
        self.refused("enum QelTEmpty empty extra\n", "enum rows read")

    def test_a_hash_inside_a_word_is_no_comment(self):
        generated = self.generate("namespace other=urn:t#x  # the fragment stays\nelement name string ns=other\n")
        self.assertIn('"urn:t#x"', generated["QelT.cpp"])
        self.assertIn("kElements, 0, 1};", generated["QelT.cpp"])

    def test_part_members_are_read_through_the_type_and_constructors_named_after_attributes(self):
        body = textwrap.dedent("""\
            type QelTStamp value=string attrs=QelTStampAttrs
            attributes QelTStampAttrs
              when  attribute when  string  required
            """)
        self.assertNotIn("QelTStampGetWhen", self.generate(body)["QelT.h"])
        named = self.generate(textwrap.dedent("""\
            name part.Get                        {T}Get{M}
            name handle.ConstructWithValuesCStr  {T}ConstructWith{A}CStr
            """) + body)["QelT.h"]
        self.assertIn("inline const QelString* QelTStampGetWhen(const QelTStamp* x) { const QelXsdHandle* part = "
                      "static_cast<const QelXsdHandle*>(QelXsdGenGet(QEL_XSDGEN_CH(x), &QelXsdModel_QelTStamp, 1)); "
                      "return part == nullptr ? nullptr : static_cast<const QelString*>(QelXsdGenGet(part, "
                      "&QelXsdModel_QelTStampAttrs, 0)); }", named)
        # The text is the first value; the name spells the attribute alone.
        self.assertIn(" QelTStampConstructWithWhenCStr(QelTStamp* x, const char* value, const char* when, "
                      "QelAllocator* allocator)", named)
        self.assertIn(" QelTStampAttrsConstructWithWhenCStr(QelTStampAttrs* x, const char* when, QelAllocator* allocator)",
                      named)

    def test_enumeration_names_with_blanks_are_quoted(self):
        source = self.generate('enum QelTMode constants=QEL_TMODE_ : Active "Simultaneous Open" Last\n')["QelT.cpp"]
        self.assertIn('{"Active", "Simultaneous Open", "Last"}', source)
        self.refused('enum QelTMode : Active "Simultaneous Open\n', "enumeration names")

    def test_repeated_unsigned_numbers_are_a_vector(self):
        files = self.generate("type QelTMap content=QelTS\nsequence QelTS\n  ssrc element ssrc uint 0..*\n")
        self.assertIn("  QelVector_QelUint ssrc;", files["QelTRecords.h"])
        self.assertIn("inline QelVector_QelUint* QelTMapSetSsrc(QelTMap* x, const QelVector_QelUint* value)",
                      files["QelT.h"])
        self.assertIn("QelXsdGenUintsCreate, QelXsdGenUintsDestroy, QelXsdGenUintsSet", files["QelT.cpp"])
        self.assertIn("QEL_XSDGEN_UintVector", files["QelT.cpp"])

    def test_bounded_numbers_are_checked_when_read_and_stated_in_the_schema(self):
        path = self.describe(HEAD + textwrap.dedent("""\
            element doc QelTX root
            type QelTX content=QelTS
            sequence QelTS
              qp     element qp     uint  range=0..51
              table  element table  uint  1..4  range=0..100
              kept   any  0..*  bit=1
            """))
        files = main.generate(path, [], schema=True)[1]
        self.assertIn("QelXsdGenRangedSet<QelUint, 0LL, 51LL, QelXsdGenCellSet4>", files["QelT.cpp"])
        self.assertIn("QelXsdGenRangedSet<QelUint, 0LL, 100LL, QelXsdGenUintsSet>", files["QelT.cpp"])
        self.assertIn("const QelXsdGenRange kQelTS_R0 = {0LL, 51LL};", files["QelT.cpp"])
        schema = files["QelT.xsd"]
        self.assertIn('<xs:element name="table" maxOccurs="4"><xs:simpleType><xs:restriction base="xs:unsignedInt">'
                      '<xs:minInclusive value="0"/><xs:maxInclusive value="100"/>', schema)
        self.assertIn('<xs:any namespace="##other" processContents="lax" minOccurs="0" maxOccurs="unbounded"/>', schema)
        self.assertIn('<xs:element name="doc" type="tns:QelTX"/>', schema)
        self.assertNotIn("QelT.xsd", main.generate(path, [])[1])

    def test_output_is_deterministic(self):
        body = "element e QelTItem root\ntype QelTItem text=string attributes=QelTA\n" \
               "attributes QelTA\n  k attribute k string optional\n"
        self.assertEqual(self.generate(body), self.generate(body))

    def test_unchanged_output_is_not_rewritten(self):
        path = os.path.join(self.folder.name, "out.h")
        main.write_if_changed(path, "text")
        os.utime(path, (1, 1))
        main.write_if_changed(path, "text")
        self.assertEqual(os.stat(path).st_mtime, 1)
        main.write_if_changed(path, "other")
        self.assertNotEqual(os.stat(path).st_mtime, 1)

    def test_names_and_hashes(self):
        self.assertEqual(capitalized("local-part"), "LocalPart")
        self.assertEqual(capitalized("unparsed"), "Unparsed")
        self.assertEqual(name_hash("WebcastersAdded"), 0xDDD8ED65)
        self.assertEqual(name_hash("Root"), 0x002EDE04)
        self.assertEqual(name_hash("XRD"), 98606)
        self.assertEqual(name_hash("xml:lang"), 0x85AB3CED)


if __name__ == "__main__":
    unittest.main()
