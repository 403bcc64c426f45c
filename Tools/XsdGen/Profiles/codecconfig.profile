# The codec configuration schemas' spelling of the object model: a record
# from every member is Construct, the bodies behind the handles are
# {T}Impl with their Impl* operations, the count block's operations are the
# shared pointer's, the one-namespace writer is SerializeInNamespace, members
# are read by address through both handles, and an enumeration converts by
# value (ToCStr) and from text answering the value or null (FromString).

# Enumerations start at their first value.
option enum-default first
# A level code without a name is kept and written as an empty element.
option enum-outside empty

# Handles of every record.
handle.ConstructWithDeleter      QelSharedPtr_{T}Construct
handle.ConstructFromRecord       QelSharedPtr_{T}ConstructFromImpl
handle.DefaultDeleter            {T}ImplDeleter
handle.Construct                 -
handle.ConstructDefault          {T}ConstructDefault
handle.ConstructWithValues       {T}Construct
handle.ConstructWithValuesCStr   -
# The constructor from the required values, which is the default one for a
# record without any.
handle.ConstructRequired         -
handle.ConstructRequiredCStr     -
handle.Destruct                  {T}Destruct
handle.ConstructCopy             {T}ConstructCopy
handle.Assign                    {T}Assign
handle.Equal                     {T}Equal
handle.MakeUnique                {T}MakeUnique
handle.Clone                     {T}Clone
handle.GetAllocator              {T}GetAllocator
handle.Serialize                 {T}Serialize
handle.SerializeWithNamespace    {T}SerializeInNamespace

# Records without their handles: the record's own type name (besides
# QelXsdRecord_{T}), then its operations.
record.Type                      {T}Impl
record.Allocate                  {T}ImplAllocate
record.Init                      -
record.ConstructRecord           {T}ImplConstructDefault
record.CopyRecord                {T}ImplConstructCopy
record.DestructRecord            {T}ImplDestruct
# A record from its required values as texts (only the allocator where it
# has none).
record.ConstructRecordWithValues {T}ImplConstruct

# Members, and on a type the members of its parts again.
member.Get                       {T}Get{M}
# A member's address once the record is its own (copy on write), for
# callers that change it in place; on a type, once the content is too.
member.GetWritable               {T}GetWritable{M}
member.Set                       {T}Set{M}
member.SetCStr                   -
part.Set                         {T}Set{M}
part.SetCStr                     -
# The members of a type's sequence, all or attribute parts read through the
# type (null while the part or the member is absent).
part.Get                         {T}Get{M}
part.GetWritable                 {T}GetWritable{M}
# A type's raw attribute text repeated on the type, and the setters that
# replace a type's whole content or attributes part.
part.unparsed.Set                {T}Set{M}
part.unparsed.SetCStr            {T}Set{M}CStr
type.content.Set                 {T}Set{M}
type.attributes.Set              {T}Set{M}
# The getters of a type's content (a record, or a list of choices) and
# attributes parts, and the setter of its content's kept children repeated
# on the type.
type.content.Get                 {T}Get{M}
type.attributes.Get              {T}Get{M}
part.wildcard.Set                {T}Set{M}
# The members of a type's optional choice content, set through the type
# (null while the type holds no content).
part.choice.Set                  -
part.choice.SetCStr              -
type.choice.ConstructWith        -
type.choice.ConstructWithCStr    -
# The members of a single choice a content record holds, set through that
# record and through the type whose content it is (null while the choice is
# absent).
member.choice.Set                -
member.choice.SetCStr            -
part.member.choice.Set           -
part.member.choice.SetCStr       -

# Choices.
choice.ConstructWith             -
choice.ConstructWithCStr         -
choice.GetChoice                 -
choice.GetChoiceName             -
# The element name of a member index; choice records without handles:
# empty, or holding one member; a list of choices written item by item with
# the child writers' arguments.
choice.IndexName                 -
# The member's name in the description of a member index ("Unknown enum"
# for none).
choice.IndexMemberName           -
choice.ConstructEmptyRecord      -
choice.ConstructRecordWith       -
# The same for a text member, where a family spells its text form apart
# (otherwise ConstructRecordWith takes the text).
choice.ConstructRecordWithCStr   -
choice.ListWrite                 -

# Writers of particular records.
type.SerializeText               -
attributes.SerializeAttributes   -
# The attributes with the child writers' arguments (namespaces and flags unused).
attributes.Write                 -
# The base part of a derived type: its children, without a tag.
type.WriteBase                   -
content.SerializeMembers         {T}SerializeMembers
# The members of a sequence or all record as a particle of its type, with the
# child writers' arguments (a list of choices is written by choice.ListWrite).
content.WriteParticle            -
# One child of a type's content as its element ({O} the type holding the
# content, {E} the element's name with a capital, "Unparsed" for kept markup;
# {T} the content record and {M} the member).
content.WriteMember              -

# Global elements (named after their type) and the binding.
element.SerializeElement         {T}SerializeElement
element.EncodeRoot               {T}EncodeRoot
element.ConstructFromXml         {T}ConstructFromXml
element.ConstructFromXmlString   {T}ConstructFromXmlString
element.ConstructFromXmlBuffer   {T}ConstructFromXmlBuffer
element.CreateFromXml            {T}CreateFromXml
element.CreateFromXmlString      {T}CreateFromXmlString
element.Delete                   {T}Delete
# The element as a child, with the member writers' arguments ({E} its name
# with a capital).
element.Write                    -
# A global element of an enumeration or string type ({E} its name with a capital): as
# the document, as a child (declaring its namespace unless it is in force;
# with the child writers' arguments, and with the namespace in force alone),
# and its particle.
element.simple.SerializeElement      -
element.simple.SerializeChildElement -
element.simple.SerializeInNamespace  -
element.simple.GetParticle           -
# The element's particle, the root of documents read against it ({T} its type).
element.GetParticle              -
binding.GetRootElements          {B}GetRootElements

# The reader's callbacks under names of their own, emitted only where a family
# names them; {C} is Create, Destroy and Set (SetMember for a type). Each
# behaves as the table entry's callback, except that a create of a record
# value makes a default record where the table's makes an empty handle.
# A type descriptor ({T} the type), a sequence, all or choice record's group
# and the particle that delivers that record ({T} the group record), a type's
# attribute set and its particle ({O} the type), one attribute use ({A} the
# attribute's name with a capital), one element or wildcard particle of a
# content ({E} the element's name with a capital, "Any" for kept children),
# and a global element's particle ({E} its name with a capital).
reader.Type                      -
reader.Group                     -
reader.GroupParticle             -
reader.AttributeSet              -
reader.AttributeSetParticle      -
reader.AttributeUse              -
reader.ElementParticle           -
reader.GlobalElement             -

# Shared pointers.
sharedptr.Assign                 QelSharedPtr_{T}Assign
sharedptr.ConstructCopy          QelSharedPtr_{T}ConstructCopy
sharedptr.Destruct               QelSharedPtr_{T}Destruct QelSharedPtr_{T}Reset
sharedptr.Release                -
sharedptr.Equal                  QelSharedPtr_{T}Equal
sharedptr.Get                    QelSharedPtr_{T}Get
sharedptr.GetAllocator           QelSharedPtr_{T}GetAllocator
sharedptr.GetDeleter             QelSharedPtr_{T}GetDeleter
sharedptr.IncrementUseCount      QelSharedPtr_{T}AddReference
sharedptr.Swap                   QelSharedPtr_{T}Swap
sharedptr.IsUnique               QelSharedPtr_{T}IsUnique

# Vectors of handles.
vector.ConstructDefault          QelVector_{T}ConstructDefault
vector.ConstructN                QelVector_{T}ConstructN
vector.ConstructRange            QelVector_{T}ConstructRange
vector.ConstructCopy             QelVector_{T}ConstructCopy
vector.ConstructClone            QelVector_{T}ConstructClone
vector.Destruct                  QelVector_{T}Destruct
vector.Assign                    QelVector_{T}Assign
vector.Swap                      QelVector_{T}Swap
vector.Reserve                   QelVector_{T}Reserve
vector.Insert                    QelVector_{T}Insert
vector.InsertN                   QelVector_{T}InsertN
vector.InsertRange               QelVector_{T}InsertRange
vector.Erase                     QelVector_{T}Erase
vector.EraseRange                QelVector_{T}EraseRange
vector.Clear                     QelVector_{T}Clear
vector.Resize                    QelVector_{T}Resize
vector.PushBack                  QelVector_{T}PushBack
vector.At                        QelVector_{T}At
vector.Begin                     QelVector_{T}Begin
vector.End                       QelVector_{T}End
# Iterators (the address of an element, passed by address): the element,
# whether two are at the same element, and the next element.
vector.IteratorGet               QelVector_{T}IteratorGet
vector.IteratorEqual             QelVector_{T}IteratorEqual
vector.IteratorIncrement         QelVector_{T}IteratorNext
vector.Size                      QelVector_{T}Size
vector.GetAllocator              QelVector_{T}GetAllocator
vector.Serialize                 QelVector_{T}Serialize

# Enumerations.
enum.Create                      -
enum.Destroy                     -
enum.FromString                  -
# The value of a text, answering the value, or null for a text of no value.
enum.ConstructFromString         {T}FromString
enum.Validate                    {T}ValidateText
enum.ToCStr                      -
# The name of a value given by value, and whether a value is one of the
# names (every value of a fixed enumeration is).
enum.GetName                     {T}ToCStr
enum.IsValid                     {T}IsValid
enum.AppendToString              {T}AppendToString
enum.Serialize                   {T}Serialize
enum.Construct                   {T}ConstructDefault
enum.Destruct                    {T}Destruct
enum.ConstructCopy               {T}ConstructCopy
enum.Assign                      {T}Assign
enum.CopyValue                   {T}Clone {T}ConstructClone
