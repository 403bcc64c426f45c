# The names of the discovery, data-form, user-search and result-set bindings:
# every type is constructed from its required members (Construct) or with
# none (ConstructDefault), deep copies are Clone, records are made by
# RecordNew/RecordNewDefault/RecordAllocate, copied by RecordConstructCopy
# and released by RecordDestruct; elements are written with the child
# writers' arguments (Serialize), under one namespace (SerializeNamed), as
# documents (SerializeRoot) and as children (SerializeChild), and read by
# ParseString/ParseBuffer from GetRootParticle. Every other entry is the
# standard profile's.
#
# <operation> <name template> [<alias template>...]   or   <operation> -
# {T} handle or enumeration type, {B} binding, {M} member, {V} constructor values;
# {O} and {E} as told at content.WriteMember.

# What an enumeration holds before a value is read or set: `unset` (a value
# outside the table, whose name reads "ERROR!") or `first` (the first name).
option enum-default first
# The reader's callbacks are named after their holder type with the endings
# XsdCreate_, XsdDestroy_ and XsdSet_.
option reader-set-type Set

# Handles of every record.
handle.ConstructWithDeleter      QelSharedPtr_{T}ConstructWithDeleter
handle.ConstructFromRecord       QelSharedPtr_{T}Construct
handle.DefaultDeleter            {T}DefaultDeleter
handle.Construct                 -
handle.ConstructDefault          {T}ConstructDefault
handle.ConstructWithValues       -
handle.ConstructWithValuesCStr   -
# The constructor from the required values, which is the default one for a
# record without any.
handle.ConstructRequired         {T}Construct
handle.ConstructRequiredCStr     {T}ConstructCStr
handle.Destruct                  {T}Destruct
handle.ConstructCopy             {T}ConstructCopy
handle.Assign                    {T}Assign
handle.Equal                     {T}Equal
handle.MakeUnique                {T}MakeUnique
handle.Clone                     {T}Clone
handle.GetAllocator              {T}GetAllocator
handle.Serialize                 {T}Serialize
handle.SerializeWithNamespace    {T}SerializeNamed

# Records without their handles: the record's own type name (besides
# QelXsdRecord_{T}), then its operations.
record.Type                      -
record.Allocate                  {T}RecordAllocate
record.Init                      {T}RecordConstruct
record.ConstructRecord           {T}RecordNewDefault
record.CopyRecord                {T}RecordConstructCopy
record.DestructRecord            {T}RecordDestruct
# A record from its required values as texts (only the allocator where it
# has none).
record.ConstructRecordWithValues {T}RecordNew

# Members, and on a type the members of its parts again.
member.Get                       {T}Get{M}
# A member's address once the record is its own (copy on write), for
# callers that change it in place; on a type, once the content is too.
member.GetWritable               -
member.Set                       {T}Set{M}
member.SetCStr                   {T}Set{M}CStr
part.Set                         {T}Set{M}
part.SetCStr                     {T}Set{M}CStr
# The members of a type's sequence, all or attribute parts read through the
# type (null while the part or the member is absent).
part.Get                         {T}Get{M}
part.GetWritable                 -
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
type.attributes.Get              {T}Get{M}  {T}Get{M}Const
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
choice.ConstructWith             {T}ConstructWith{M}
choice.ConstructWithCStr         {T}ConstructWith{M}CStr
choice.GetChoice                 {T}GetChoice
choice.GetChoiceName             {T}GetChoiceName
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
type.SerializeText               {T}SerializeContent
attributes.SerializeAttributes   {T}SerializeAttributes
# The attributes with the child writers' arguments (namespaces and flags unused).
attributes.Write                 -
# The base part of a derived type: its children, without a tag.
type.WriteBase                   -
content.SerializeMembers         {T}SerializeMembers
# The members of a sequence or all record as a particle of its type, with the
# child writers' arguments (a list of choices is written by choice.ListWrite).
content.WriteParticle            {T}SerializeChild
# One child of a type's content as its element ({O} the type holding the
# content, {E} the element's name with a capital, "Unparsed" for kept markup;
# {T} the content record and {M} the member).
content.WriteMember              -

# Global elements (named after their type) and the binding.
element.SerializeElement         -
element.EncodeRoot               {T}SerializeRoot
element.ConstructFromXml         {T}CreateFromXml
element.ConstructFromXmlString   {T}CreateFromXmlCStr
element.ConstructFromXmlBuffer   {T}CreateFromXmlBuffer
element.CreateFromXml            {T}ParseBuffer
element.CreateFromXmlString      {T}ParseString
element.Delete                   {T}Delete
# The element as a child, with the member writers' arguments ({E} its name
# with a capital).
element.Write                    {T}SerializeChild
# A global element of an enumeration or string type ({E} its name with a capital): as
# the document, as a child (declaring its namespace unless it is in force;
# with the child writers' arguments, and with the namespace in force alone),
# and its particle.
element.simple.SerializeElement  {B}{E}SerializeRoot
element.simple.SerializeChildElement {B}{E}SerializeChild
element.simple.SerializeInNamespace  -
element.simple.GetParticle       {B}{E}GetRootParticle
# The element's particle, the root of documents read against it ({T} its type).
element.GetParticle              {T}GetRootParticle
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
reader.Type                      {T}Xsd{C}_
reader.Group                     {T}Xsd{C}_
reader.GroupParticle             -
reader.AttributeSet              {O}AttributesXsd{C}_
reader.AttributeSetParticle      -
reader.AttributeUse              -
reader.ElementParticle           -
reader.GlobalElement             -
reader.VectorHolder              QelVector_{T}Xsd{C}_

# Shared pointers.
sharedptr.Assign                 QelSharedPtr_{T}Assign
sharedptr.ConstructCopy          QelSharedPtr_{T}ConstructCopy
sharedptr.Destruct               QelSharedPtr_{T}Destruct
sharedptr.Release                QelSharedPtr_{T}Release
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
vector.IteratorGet               -
vector.IteratorEqual             -
vector.IteratorIncrement         -
vector.Size                      QelVector_{T}Size
vector.GetAllocator              QelVector_{T}GetAllocator
vector.Serialize                 QelVector_{T}Serialize

# Enumerations.
enum.Create                      {T}Create  {T}XsdCreate_
enum.Destroy                     {T}Destroy  {T}XsdDestroy_
enum.FromString                  {T}FromString  {T}Convert_
# The value of a text, answering the value, or null for a text of no value.
enum.ConstructFromString         -
enum.Validate                    {T}Check  {T}Validate_
# The reader's store of a value of the enumeration into its holder.
enum.HolderSet                   {T}XsdSet_
# The reader's callbacks of any particle holding a record: an empty handle
# and the store into it.
reader.HolderCreateEmpty         {T}XsdCreateEmpty_
reader.HolderAssign              {T}XsdAssign_
enum.ToCStr                      {T}ToCStr
# The name of a value given by value, and whether a value is one of the
# names (every value of a fixed enumeration is).
enum.GetName                     -
enum.IsValid                     -
enum.AppendToString              {T}SerializeContent
enum.Serialize                   {T}Serialize
enum.Construct                   {T}Construct
enum.Destruct                    {T}Destruct
enum.ConstructCopy               {T}ConstructCopy
enum.Assign                      {T}Assign  {T}Copy
enum.CopyValue                   {T}CopyValue
