"""An XML Schema (XSD 1.0) of a binding, for checking what the generated
writers produce with a validator that is not ours (xmllint --schema).

It states what the writers write: every element qualified in its
namespace, members in record order with their occurrences, enumerations as
their names, integer bounds (`range=`) as facets and kept children as a
lax wildcard of other namespaces. Imported bindings are imported by their
schema files beside this one.
"""

from xml.sax.saxutils import quoteattr

from .description import UNBOUNDED

BUILTIN_XSD = {
    "QelXsdTypeRef_QelString": "xs:string", "QelXsdTypeRef_AnyType": "xs:anyType",
    "QelXsdTypeRef_QelBool": "xs:boolean", "QelXsdTypeRef_QelInt8": "xs:byte",
    "QelXsdTypeRef_QelUint8": "xs:unsignedByte", "QelXsdTypeRef_QelInt16": "xs:short",
    "QelXsdTypeRef_QelUint16": "xs:unsignedShort", "QelXsdTypeRef_QelInt": "xs:int",
    "QelXsdTypeRef_QelUint": "xs:unsignedInt", "QelXsdTypeRef_QelInt64": "xs:long",
    "QelXsdTypeRef_QelUint64": "xs:unsignedLong", "QelXsdTypeRef_PositiveInteger": "xs:positiveInteger",
    "QelXsdTypeRef_QelFloat32": "xs:float", "QelXsdTypeRef_QelFloat64": "xs:double",
}
COMPOSITORS = {"sequence": "xs:sequence", "all": "xs:all", "choice": "xs:choice"}


def occurs(member):
    low = ' minOccurs="%d"' % member.min if member.min != 1 else ""
    high = "" if member.max == 1 else ' maxOccurs="unbounded"' if member.max is UNBOUNDED else \
        ' maxOccurs="%d"' % member.max
    return low + high


class Schema:
    def __init__(self, binding):
        self.binding = binding
        self.prefixes = {binding.namespace: "tns"}
        for index, other in enumerate(binding.all_imports()):
            self.prefixes.setdefault(other.namespace, "ns%d" % index)
        self.lines = []

    def qualified(self, item):
        namespace = item.binding.namespace
        if namespace not in self.prefixes:
            self.prefixes[namespace] = "ns%d" % len(self.prefixes)
        return "%s:%s" % (self.prefixes[namespace], item.name)

    def value_type(self, member):
        """The type attribute, or an anonymous restriction for bounded numbers."""
        target = member.target
        if target is not None and hasattr(target, "literals"):
            return ' type="%s"' % self.qualified(target), None
        if target is not None:
            return ' type="%s"' % self.qualified(target), None
        base = BUILTIN_XSD.get(member.typeref, "xs:string")
        if getattr(member, "range", None) is None:
            return ' type="%s"' % base, None
        low, high = member.range
        return "", ('<xs:simpleType><xs:restriction base="%s"><xs:minInclusive value="%d"/>'
                    '<xs:maxInclusive value="%d"/></xs:restriction></xs:simpleType>' % (base, low, high))

    def particle(self, member, indent):
        pad = " " * indent
        if member.role == "Wildcard":
            self.lines.append('%s<xs:any namespace="##other" processContents="lax"%s/>' % (pad, occurs(member)))
        elif member.role == "Group":
            self.group(member.target, indent, occurs(member))
        elif member.role == "Element":
            kind, inline = self.value_type(member)
            if member.particle and member.particle[0] == "ref":
                self.lines.append('%s<xs:element ref="%s"%s/>' % (pad, self.qualified(member.particle[2]), occurs(member)))
            elif inline is None:
                self.lines.append('%s<xs:element name=%s%s%s/>' % (pad, quoteattr(member.xml_name), kind, occurs(member)))
            else:
                self.lines.append('%s<xs:element name=%s%s>%s</xs:element>' % (
                    pad, quoteattr(member.xml_name), occurs(member), inline))

    def group(self, record, indent, extra=""):
        pad = " " * indent
        self.lines.append("%s<%s%s>" % (pad, COMPOSITORS[record.shape], extra))
        for member in record.members:
            self.particle(member, indent + 2)
        self.lines.append("%s</%s>" % (pad, COMPOSITORS[record.shape]))

    def attributes(self, record, indent):
        pad = " " * indent
        for member in record.members:
            if member.role != "Attribute" or not member.xml_name or member.xml_name == "unparsed":
                continue
            kind, _ = self.value_type(member)
            use = "optional" if member.optional else "required"
            self.lines.append('%s<xs:attribute name=%s%s use="%s"/>' % (pad, quoteattr(member.xml_name), kind, use))
        if getattr(record.source, "any_attribute", False):
            self.lines.append('%s<xs:anyAttribute processContents="skip"/>' % pad)

    def complex_type(self, record):
        parts = [m for m in record.members if m.role == "Part"]
        text = [m for m in record.members if m.role == "Text"]
        mixed = ' mixed="true"' if record.mixed else ""
        self.lines.append('  <xs:complexType name=%s%s>' % (quoteattr(record.name), mixed))
        if text and not record.mixed:
            kind, _ = self.value_type(text[0])
            self.lines.append('    <xs:simpleContent><xs:extension base="%s">' % kind.split('"')[1])
            for part in parts:
                if part.target.shape == "attributes":
                    self.attributes(part.target, 6)
            self.lines.append("    </xs:extension></xs:simpleContent>")
        else:
            for part in parts:
                if part.target.shape in COMPOSITORS:
                    self.group(part.target, 4)
            for part in parts:
                if part.target.shape == "attributes":
                    self.attributes(part.target, 4)
        self.lines.append("  </xs:complexType>")

    def text(self):
        binding = self.binding
        self.lines = []
        for other in binding.imports:
            self.lines.append('  <xs:import namespace="%s" schemaLocation="%s.xsd"/>' % (other.namespace, other.name))
        for enum in binding.enums:
            self.lines.append('  <xs:simpleType name=%s><xs:restriction base="xs:string">%s</xs:restriction>'
                              '</xs:simpleType>' % (quoteattr(enum.name), "".join(
                                  '<xs:enumeration value=%s/>' % quoteattr(literal) for literal in enum.literals)))
        for record in binding.records:
            if record.shape == "type":
                self.complex_type(record)
        for element in binding.elements:
            kind = self.qualified(element.target) if element.target is not None else \
                BUILTIN_XSD.get(element.typeref, "xs:string")
            self.lines.append('  <xs:element name=%s type="%s"/>' % (quoteattr(element.name), kind))
        # The prefixes are known once every type has been named.
        declarations = " ".join('xmlns:%s="%s"' % (prefix, uri) for uri, prefix in self.prefixes.items())
        head = ['<?xml version="1.0" encoding="UTF-8"?>',
                "<!-- Generated by Tools/XsdGen from %s.xsdgen; do not edit. -->" % binding.name,
                '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="%s" %s '
                'elementFormDefault="qualified">' % (binding.namespace, declarations)]
        return "\n".join(head + self.lines + ["</xs:schema>"]) + "\n"
