/*
 * Resolves attribute names and types, answers attribute requests, and queues and delivers change
 * notifications for wrapped objects. A request an adapter does not handle passes to its base
 * adapter, ending in GenericIf, which refuses it. Names and types are looked up by walking the
 * registered type objects from the wrapped type up through its bases. A change offered through
 * moxOnAttribute either waits, with at most one key, until handleNotification passes it to the
 * observers, or is left for the caller to deliver at once with onAttribute. Argument lists are
 * generic values too, and ArgReader steps through them in order.
 */
#include "mox/GenericIfCore.h"

#include "mox/GenericConvert.h"
#include "mox/GenericIfArgs.h"
#include "mox/GenericIfErrors.h"
#include "mox/GenericIfObject.h"
#include "mox/GenericIfOps.h"
#include "mox/GenericIterRecord.h"

#include <algorithm>

namespace Mox {

// The base is built before the members, so the text is formatted while attribute still holds its
// value; only then is it moved into attribute_.
OpNotSupportedException::OpNotSupportedException(std::string attribute, std::int32_t opId, bool iteratorOp)
    : Exception(ExceptionId::opNotSupported, format("attribute %s does not support op %d (iterator op: %s)", attribute,
                                                    opId, iteratorOp ? "true" : "false")),
      attribute_(std::move(attribute)),
      opId_(opId),
      iteratorOp_(iteratorOp) {}

// ---- Raisers

void GenericIf::throwTypeException(std::string_view text) { throw TypeException(std::string(text)); }
// The view is copied into a string because the exception can outlive the text it was raised with.
void GenericIf::throwBadIndexException(std::string_view attribute) { throw BadIndexException(std::string(attribute)); }
void GenericIf::throwConstException() { throw ConstnessException("attempting to modify a const instance"); }
void GenericIf::throwOpNotSupportedException(std::string_view attribute, std::int32_t opId, bool iteratorOp) {
  throw OpNotSupportedException(std::string(attribute), opId, iteratorOp);
}
void GenericIf::throwUnknownArgException(std::string_view name) { throw UnknownArgumentException(std::string(name)); }

// ---- GenericIf

GenericIf::~GenericIf() = default;

// Accepts the wrapped type or any of its bases, compared by type object address. A null type
// matches nothing and raises the error, which names the type held, not the one asked for.
void* GenericIf::valuePtr(MoxType const* type) const {
  MoxType const* const own = wrappedType();
  for (MoxType const* t = own; t && type; t = t->base())
    if (t == type) return heldPtr();
  throwTypeException(own ? own->name() : String8("GenericIf"));
}

AttributeId GenericIf::attributeId(String8 const& name) const {
  // The walk starts at the most derived type, so an attribute there hides one of the same name in
  // a base.
  for (MoxType const* t = wrappedType(); t; t = t->base())
    if (MoxAttr const* a = t->attr(name)) return a->id();
  return attributeIdNone;
}

namespace {
// The registered name of attribute `id` of `type` or its bases; empty when
// there is none (id 0 names no one attribute).
String8 registeredName(MoxType const* type, AttributeId id) {
  if (id != attributeIdNone)
    for (MoxType const* t = type; t; t = t->base())
      for (auto const& a : t->attributeQ())
        if (a->id() == id) return a->name();
  return String8();
}
}  // namespace

String8 GenericIf::attributeName(AttributeId id) const {
  String8 name = registeredName(wrappedType(), id);
  return name.empty() ? format("attribute%d", id) : name;
}

Ptr<GenericIf> GenericIf::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const&, Ptr<GenericIf> const&) {
  // The const check comes first, so op 128 on a const wrapper raises the const error even for an
  // attribute that does not exist; op 0 goes on to op-not-supported.
  refuseIfConst(op);
  throwOpNotSupportedException(attributeName(op.attrId), op.opId, false);
}

String8 GenericIf::strRep() const {
  MoxType const* t = wrappedType();
  throwOpNotSupportedException(format("strRep of %s", t ? t->displayName() : String8("GenericIf")), opGet, false);
}

void GenericIf::moxMarkedForDeletionIs(bool marked) const {
  if (marked == moxMarkedForDeletion()) return;
  PtrInterface::moxMarkedForDeletionIs(marked);
}

Ptr<GenericIterRecord> GenericIf::collectionIterator(AttributeId, IterStart const&) const { return nullptr; }

Ptr<GenericIterRecord> GenericIf::attributeIteratorConst(AttributeId id) const {
  // A null record means that no adapter claimed the id. It becomes an error here, so callers need
  // not test the result for null.
  if (Ptr<GenericIterRecord> record = collectionIterator(id, IterStart{})) return record;
  throwOpNotSupportedException(attributeName(id), opGet, true);
}

Ptr<GenericIterRecord> GenericIf::attributeIteratorKeyConst(AttributeId id, Ptr<GenericIf const> const& key) const {
  if (Ptr<GenericIterRecord> record = collectionIterator(id, IterStart{true, key.ptr()})) return record;
  throwOpNotSupportedException(attributeName(id), opGet, true);
}

Ptr<GenericIf> GenericIf::attributeIterator_iterObj(GenericIterRecord& record) {
  // Const on either side is enough: a const wrapper hands out const elements even from a record
  // that is not const.
  return record.obj(record.isConst() || isConst());
}

Ptr<GenericIf const> GenericIf::attributeIterator_iterObj(GenericIterRecord const& record) const {
  return record.obj(true);
}

Ptr<GenericIf> GenericIf::attributeIterator_iterInc(GenericIterRecord& record) const {
  record.inc();
  return nullptr;
}

Ptr<GenericIf> GenericIf::attributeIterator_iterKey(GenericIterRecord const& record) const {
  return record.key(record.isConst() || isConst());
}

Ptr<GenericIterRecord> GenericIf::attributeIterator_iterClone(GenericIterRecord const& record) const {
  return record.clone();
}

bool GenericIf::attributeIterator_nonNull(GenericIterRecord const& record) const { return record.nonNull(); }

Ptr<GenericIf> GenericIf::attributeIterator_iterDel(GenericIterRecord& record) const {
  record.del();
  return nullptr;
}

// ---- Notification

bool GenericIf::moxOnAttribute(AttributeId id) {
  if (!NotifieeConst::moxOnAttribute(id, pending_)) return false;
  // A whole-attribute change swallows any key pending with it.
  pendingKey_ = nullptr;
  pendingKeyed_ = false;
  return true;
}

bool GenericIf::moxOnAttribute(AttributeId id, Ptr<GenericIf const> const& key) {
  // Read before the new change is offered, since afterwards the pending id may be this one. If key
  // A and then key B arrive before delivery, A is stored as the lone key, then B finds A's change
  // pending and clears it, so observers get a null key.
  bool const alone = moxPendingAttributeId() == attributeIdNone;
  if (!NotifieeConst::moxOnAttribute(id, pending_)) return false;
  // Only a key pending alone can be told; several collapse to "the
  // attribute changed".
  pendingKeyed_ = alone;
  pendingKey_ = alone ? key : nullptr;
  return true;
}

void GenericIf::handleNotification(ActivityConfig*) {
  AttributeId const id = moxPendingAttributeId();
  // All pending state is taken out and cleared before the observers run. A change raised by an
  // observer then starts afresh, and no member is touched after the delivery, which may end this
  // wrapper's life.
  moxPendingAttributeIdIs(attributeIdNone);
  pending_ = 0;
  Ptr<GenericIf const> const key = std::move(pendingKey_);
  bool const keyed = pendingKeyed_;
  pendingKeyed_ = false;
  if (id == attributeIdNone) return;
  if (keyed && key) onAttribute(id, key);
  else onAttribute(id);
}

void GenericIf::onAttribute(AttributeId id) { deliver(id, nullptr); }

void GenericIf::onAttribute(AttributeId id, Ptr<GenericIf const> const& key) { deliver(id, key); }

std::uint64_t GenericIf::observerIs(Observer observer) {
  // Tickets count up from 1 and are not handed out again after a removal, so an old ticket cannot
  // remove a newer observer.
  std::uint64_t const ticket = nextTicket_++;
  // The shared pointer keeps the function alive in the snapshot deliver walks, even when an
  // observer removes itself while running.
  observers_.emplace_back(ticket, std::make_shared<Observer>(std::move(observer)));
  return ticket;
}

void GenericIf::observerDel(std::uint64_t ticket) {
  std::erase_if(observers_, [ticket](auto const& o) { return o.first == ticket; });
}

void GenericIf::deliver(AttributeId id, Ptr<GenericIf const> const& key) {
  // A change that arrives while notification is inactive is dropped, not kept for later.
  if (!hasNotificationActive() || observers_.empty()) return;
  // An observer may drop the last reference to this wrapper, or add and
  // remove observers: walk a copy, skip those removed meanwhile.
  Ptr<GenericIf> hold(references() > 0 ? this : nullptr);
  // Observers added during the walk are not in the copy, so they first hear of the next change.
  auto const snapshot = observers_;
  for (auto const& [ticket, observer] : snapshot) {
    bool const present =
        std::any_of(observers_.begin(), observers_.end(), [t = ticket](auto const& o) { return o.first == t; });
    if (!present) continue;
    try {
      (*observer)(id, key);
    } catch (...) {
      onNotificationException(id);
    }
  }
}

// ---- List_

MoxType const* GenericIf::List_::_fwkType() {
  static MoxType const* const type = newPlatformType("Mox", "GenericIf::List_", nullptr, sizeof(List_), MoxTypeFlags());
  return type;
}

GenericIf::List_::List_(std::vector<Ptr<GenericIf>> items, bool isConst)
    : GenericIf(isConst), items_(std::move(items)) {}

Ptr<GenericIf::List_> GenericIf::List_::nullList() {
  Ptr<List_> list(new List_());
  // The item vector is empty either way; only this flag tells a null list, written "None", from an
  // empty one, written "[]".
  list->isNull_ = true;
  return list;
}

String8 GenericIf::List_::strRep() const {
  if (isNull_) return "None";
  String8 text = "[";
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i) text += ", ";
    text += items_[i] ? items_[i]->strRep() : String8("None");
  }
  text += ']';
  return text;
}

Ptr<GenericIf> GenericIf::List_::clone() const {
  // The copy has its own vector but shares the items themselves. The constructor does not take the
  // null flag, so it is carried over separately.
  Ptr<List_> copy(new List_(items_, isConst()));
  copy->isNull_ = isNull_;
  return copy;
}

Ptr<GenericIf> GenericIf::List_::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                             Ptr<GenericIf> const& value) {
  if (op.attrId == 0 && op.opId == opCount) return toGeneric(static_cast<unsigned int>(items_.size()), isConst());
  if (op.attrId == 0 && op.opId == opGet) {
    auto const i = keyArg<unsigned int>(argument.ptr());
    // Valid indexes run from 0 to size - 1: with three items, index 2 returns the last one and
    // index 3 raises the error with text "3".
    if (i >= items_.size()) throwBadIndexException(format("%u", i));
    return items_[i];
  }
  return GenericIf::attributeOp(op, argument, value);
}

// ---- ArgReader

ArgReader::ArgReader(GenericIf const* arguments, std::string_view what)
    : list_(dynamic_cast<GenericIf::List_ const*>(arguments)), what_(what) {
  // A dynamic cast of null gives null, so no argument and an argument of another type end in the
  // same error. The reader keeps only a raw pointer, so the caller must hold the list while
  // reading.
  if (!list_) GenericIf::throwTypeException(GenericIf::List_::typeName);
  if (list_->isNull()) GenericIf::throwTypeException("List");
}

void ArgReader::finish() const {
  // With three items and two read, next_ is 2 and the error is raised. It names the function or
  // type, not the extra argument.
  if (next_ < list_->size()) GenericIf::throwUnknownArgException(what_);
}

// ---- Objects

PtrInterface& GenericIfPtrInterface::heldObject() const {
  if (!ptr_) throwRangeException("null ValidPtr");
  return *ptr_;
}

void GenericIfPtrInterface::ptrIs(Ptr<PtrInterface> const& object) { ptr_ = object; }

// Besides the wrapper's own type, this accepts the type of the object actually held and its bases.
// A plain wrapper can therefore still be read back as the derived class of its object.
void* GenericIfPtrInterface::valuePtr(MoxType const* type) const {
  if (type && type == PtrInterface::_fwkType()) return heldPtr();
  if (type && ptr_)
    for (MoxType const* t = ptr_->fwkType(); t; t = t->base())
      if (t == type) return heldPtr();
  return GenericIf::valuePtr(type);
}

// The plain wrappers write the object's own type, which they do not know.
String8 GenericIfPtrInterface::strRep() const { return valueToStrepOfRawPtr(ptr_.ptr(), nullptr); }

// Copies the wrapper, not the object: both point at the same one. Observers and pending changes
// stay with the original.
Ptr<GenericIf> GenericIfPtrInterface::clone() const {
  return Ptr<GenericIf>(new GenericIfPtrInterface(ptr_, isConst()));
}

Ptr<GenericIf> GenericIfPtrInterface::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                                  Ptr<GenericIf> const& value) {
  // There is no setter, so the count is read-only. With one outside reference the object counts 2,
  // and the answer is 1.
  constexpr AttributeId attrIdReferences = 4;
  if (op.attrId == attrIdReferences) {
    Request const r(op, argument, value);
    // Not counting the reference this wrapper holds itself.
    return scalarOp(r, "references", [this] { return heldObject().references() - 1; });
  }
  return GenericIf::attributeOp(op, argument, value);
}

void GenericIfEntity::ptrIs(Ptr<PtrInterface> const& object) {
  // Checked before storing, so a refused object leaves the wrapper unchanged. Null passes and
  // empties it.
  if (object && !dynamic_cast<Entity*>(object.ptr())) throwTypeException(wrappedType()->name());
  GenericIfPtrInterface::ptrIs(object);
}

String8 GenericIfEntity::strRep() const { return valueToStrepOfRawPtr(entity(), nullptr); }

Ptr<GenericIf> GenericIfEntity::clone() const {
  return Ptr<GenericIf>(new GenericIfEntity(Ptr<Entity>(entity()), isConst()));
}

namespace {
// The framework's own entity attributes, by the ids Entity names.
constexpr AttributeId entityAttrIds[] = {1, 2, 3, 4, attrIdZeroReferences, attrIdIsNondestructing, 154};
}  // namespace

AttributeId GenericIfEntity::attributeId(String8 const& name) const {
  // Registered attributes win. Only then is the entity asked for its name of each framework id,
  // and the first match is returned; an empty wrapper skips that step.
  if (AttributeId const id = GenericIfPtrInterface::attributeId(name); id != attributeIdNone) return id;
  if (Entity const* e = entity())
    for (AttributeId id : entityAttrIds)
      if (e->attributeString(id) == name) return id;
  return attributeIdNone;
}

String8 GenericIfEntity::attributeName(AttributeId id) const {
  // Registered names first: an entity that does not name its own
  // attributes answers "attribute<id>".
  if (String8 name = registeredName(wrappedType(), id); !name.empty()) return name;
  if (Entity const* e = entity()) return e->attributeString(id);
  return GenericIfPtrInterface::attributeName(id);
}

Ptr<GenericIf> GenericIfEntity::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                            Ptr<GenericIf> const& value) {
  // Name, parent and full name have no setter; isNondestructing can also be set. Other ids go on
  // to the object adapter, which answers references. The entity is looked up inside the lambdas,
  // so only when a getter or setter runs.
  Request const r(op, argument, value);
  switch (op.attrId) {
    case 1: return scalarOp(r, "name", [this] { return heldEntity().name(); });
    case 2: return scalarOp(r, "parent", [this] { return heldEntity().parent(); });
    case 3: return scalarOp(r, "fullName", [this] { return heldEntity().fullName(); });
    case attrIdIsNondestructing:
      return scalarOp(
          r, "isNondestructing", [this] { return heldEntity().isNondestructing(); },
          [this](bool b) { heldEntity().isNondestructingIs(b); });
  }
  return GenericIfPtrInterface::attributeOp(op, argument, value);
}

}  // namespace Mox
