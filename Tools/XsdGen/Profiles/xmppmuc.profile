# The names of the multi-user chat and room-extension bindings (the join
# element, admin and owner queries, direct invitations, message cursors,
# room media and history): records named {T}Content behind the handles
# (QelSharedPtr_{T}Content...), writers Serialize, SerializeNs,
# SerializeElement and SerializeElementInContext, the parts' writers
# SerializeContent, documents read by ParseBuffer/ParseCStr or
# CreateFromXml (buffer), CreateFromXmlCStr and CreateFromXmlString with the
# reader's flags, a choice naming its member by MemberToCStr, and the type
# descriptors' callbacks {T}XsdCreate, XsdDestroy and XsdSetMember.

# What an enumeration holds before a value is read or set: `unset` (a value
# outside the table, whose name reads "ERROR!") or `first` (the first name).
option enum-default first

# Handles of every record.
handle.ConstructWithDeleter      {T}ConstructWithDeleter  QelSharedPtr_{T}ContentConstructWithDeleter
handle.ConstructFromRecord       {T}ConstructFromRecord  QelSharedPtr_{T}ContentConstruct
handle.DefaultDeleter            {T}DefaultDeleter  QelSharedPtr_{T}ContentDefaultDeleter
# The handle's type once more as the shared pointer to the record.
handle.Type                      QelSharedPtr_{T}Content
handle.Construct                 {T}Construct
handle.ConstructDefault          {T}ConstructDefault
handle.ConstructWithValues       {T}ConstructWith{V}
handle.ConstructWithValuesCStr   {T}ConstructWith{V}CStr
# The constructor from the required values, which is the default one for a
# record without any.
handle.ConstructRequired         {T}ConstructWithRequired
handle.ConstructRequiredCStr     {T}ConstructWithRequiredCStr
handle.Destruct                  {T}Destruct
handle.ConstructCopy             {T}ConstructCopy
handle.Assign                    {T}Assign
handle.Equal                     {T}Equal
handle.MakeUnique                {T}MakeUnique  QelSharedPtr_{T}ContentMakeUnique
handle.Clone                     {T}Clone
handle.GetAllocator              {T}GetAllocator
handle.Serialize                 {T}Serialize
handle.SerializeWithNamespace    {T}SerializeNs

# Records without their handles: the record's own type name (besides
# QelXsdRecord_{T}), then its operations.
record.Type                      {T}Content
record.Allocate                  {T}ContentAllocate
record.Init                      {T}ContentInit
record.ConstructRecord           {T}ContentNew  {T}ContentCreate  {T}ContentConstruct
record.CopyRecord                {T}ContentConstructCopy
record.DestructRecord            {T}ContentDestruct
# A record from its required values as texts (only the allocator where it
# has none).
record.ConstructRecordWithValues {T}ContentCreateWith{V}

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
# The members of a type's choice content read through the type (null unless
# the choice holds the member), and the type made around a whole choice.
part.choice.Get                  {T}Get{M}
type.choice.ConstructWithContent {T}ConstructWith{M}
part.GetWritable                 -
# A type's raw attribute text repeated on the type, and the setters that
# replace a type's whole content or attributes part.
part.unparsed.Set                {T}Set{M}Attr
part.unparsed.SetCStr            {T}Set{M}AttrCStr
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
# A type made holding one member of its choice content (emitted only where
# a family names it).
type.choice.ConstructWith        -
type.choice.ConstructWithCStr    -
# The members of a single choice a content record holds, set through that
# record and through the type whose content it is (null while the choice is
# absent).
member.choice.Set                {T}Set{M}
member.choice.SetCStr            {T}Set{M}CStr
part.member.choice.Set           {T}Set{M}
part.member.choice.SetCStr       {T}Set{M}CStr

# Choices.
choice.ConstructWith             {T}ConstructWith{M}
choice.ConstructWithCStr         {T}ConstructWith{M}CStr
choice.GetChoice                 {T}GetMember  {T}GetChoice
choice.GetChoiceName             {T}GetChoiceName
# The element name of a member index; choice records without handles:
# empty, or holding one member; a list of choices written item by item with
# the child writers' arguments.
choice.IndexName                 -
# The member's name in the description of a member index ("Unknown enum"
# for none).
choice.IndexMemberName           {T}MemberToCStr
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
content.SerializeMembers         {T}SerializeContent
# The members of a sequence or all record as a particle of its type, with the
# child writers' arguments (a list of choices is written by choice.ListWrite).
content.WriteParticle            -
# One child of a type's content as its element ({O} the type holding the
# content, {E} the element's name with a capital, "Unparsed" for kept markup;
# {T} the content record and {M} the member).
content.WriteMember              {T}Serialize{M}

# Global elements (named after their type) and the binding.
element.SerializeElement         -
element.EncodeRoot               {T}SerializeElement
element.ConstructFromXml         {T}CreateFromXmlString
element.ConstructFromXmlString   {T}CreateFromXmlCStr
element.ConstructFromXmlBuffer   {T}CreateFromXml
element.CreateFromXml            {T}ParseBuffer
element.CreateFromXmlString      {T}ParseCStr
element.Delete                   {T}Delete
# The element as a child, with the member writers' arguments ({E} its name
# with a capital).
element.Write                    {T}SerializeElementInContext
# A global element of an enumeration or string type ({E} its name with a capital): as
# the document, as a child (declaring its namespace unless it is in force;
# with the child writers' arguments, and with the namespace in force alone),
# and its particle.
element.simple.SerializeElement  {B}{E}SerializeElement
element.simple.SerializeChildElement -
element.simple.SerializeInNamespace {B}{E}SerializeElementInContext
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
reader.Type                      {T}Xsd{C}
reader.Group                     -
reader.GroupParticle             -
reader.AttributeSet              -
reader.AttributeSetParticle      -
reader.AttributeUse              -
reader.ElementParticle           -
reader.GlobalElement             -

# Shared pointers.
sharedptr.Assign                 QelSharedPtr_{T}ContentAssign
sharedptr.ConstructCopy          QelSharedPtr_{T}ContentConstructCopy
sharedptr.Destruct               QelSharedPtr_{T}ContentDestruct
sharedptr.Release                QelSharedPtr_{T}ContentRelease
sharedptr.Equal                  QelSharedPtr_{T}ContentEqual
sharedptr.Get                    QelSharedPtr_{T}ContentGet  {T}GetContent
sharedptr.GetAllocator           QelSharedPtr_{T}ContentGetAllocator
sharedptr.GetDeleter             QelSharedPtr_{T}ContentGetDeleter
sharedptr.IncrementUseCount      QelSharedPtr_{T}ContentAddRef
sharedptr.Swap                   QelSharedPtr_{T}ContentSwap
sharedptr.IsUnique               QelSharedPtr_{T}ContentIsUnique

# Vectors of handles.
vector.ConstructDefault          QelVector_{T}Construct  QelVector_{T}ConstructDefault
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
vector.IteratorIncrement         QelVector_{T}IteratorIncrement
vector.Size                      QelVector_{T}Size
vector.GetAllocator              QelVector_{T}GetAllocator
vector.Serialize                 QelVector_{T}Serialize

# Enumerations.
enum.Create                      {T}Create
enum.Destroy                     {T}Destroy
enum.FromString                  {T}FromString  {T}FromCStr
# The value of a text, answering the value, or null for a text of no value.
enum.ConstructFromString         -
enum.Validate                    {T}Validate
enum.ToCStr                      {T}ToCStr
# The name of a value given by value, and whether a value is one of the
# names (every value of a fixed enumeration is).
enum.GetName                     -
enum.IsValid                     -
enum.AppendToString              {T}SerializeContent  {T}AppendToString
enum.Serialize                   {T}Serialize
enum.Construct                   {T}Construct
enum.Destruct                    {T}Destruct
enum.ConstructCopy               {T}ConstructCopy
enum.Assign                      {T}Assign
enum.CopyValue                   {T}CopyValue
