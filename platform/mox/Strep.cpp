#include "mox/Strep.h"

#include <mutex>
#include <unordered_map>

namespace Mox {

// The handle table. It knows objects only by address and never touches one
// that has left it; PtrInterface's destructor takes an object out (the
// handle bit in its word says whether it is in).
class ReferenceHandles {
 public:
  static ReferenceHandles& instance() {
    // Never destroyed: objects with static storage may die after it would.
    static ReferenceHandles* const table = new ReferenceHandles;
    return *table;
  }

  std::uint64_t handleOf(PtrInterface const* p, MoxType const* type) {
    std::lock_guard lock(mutex_);
    auto [at, isNew] = byObject_.try_emplace(p, 0);
    if (isNew) {
      at->second = next_++;
      byHandle_.emplace(at->second, Entry{p, type});
      p->flagIs(PtrInterface::handleBit, true);
    } else if (Entry& e = byHandle_.at(at->second); type && isKindOf(type, e.type)) {
      // Keep the most derived type it was written as.
      e.type = type;
    }
    return at->second;
  }

  void forget(PtrInterface const* p) noexcept {
    std::lock_guard lock(mutex_);
    auto at = byObject_.find(p);
    if (at == byObject_.end()) return;
    byHandle_.erase(at->second);
    byObject_.erase(at);
  }

  std::size_t size() {
    std::lock_guard lock(mutex_);
    return byObject_.size();
  }

  // A counted reference to the live object under `handle`, checked against
  // the type named in the text; errors otherwise.
  Ptr<PtrInterface> find(std::uint64_t handle, String8 const& typeName, bool wantEntity) {
    std::lock_guard lock(mutex_);
    auto at = byHandle_.find(handle);
    // Going (its last reference dropped) or never held: nobody may take a
    // new reference to it.
    if (at == byHandle_.end() || at->second.object->flag(PtrInterface::dyingBit) ||
        (at->second.object->references() == 0 && !at->second.object->isNondestructing()))
      throwRangeException(format("reference #%llu names no live object (destroyed since, or not written here)",
                                 static_cast<unsigned long long>(handle)));
    Entry const e = at->second;
    MoxType const* own = e.object->fwkType();
    if (!namesKind(e.type, typeName) && !namesKind(own, typeName))
      throw ConversionException(format("reference #%llu is to a %s, not a %s", static_cast<unsigned long long>(handle),
                                       typeText(e.type ? e.type : own), typeName));
    auto* object = const_cast<PtrInterface*>(e.object);
    if (wantEntity && !dynamic_cast<Entity*>(object))
      throw ConversionException(format("reference #%llu is to a %s, which is not an entity",
                                       static_cast<unsigned long long>(handle), typeText(e.type ? e.type : own)));
    return Ptr<PtrInterface>(object);
  }

  static String8 typeText(MoxType const* t) { return t ? t->displayName() : String8("Mox::PtrInterface"); }

 private:
  struct Entry {
    PtrInterface const* object;
    MoxType const* type;  // as written, most derived; may be null
  };

  static bool isKindOf(MoxType const* t, MoxType const* of) {
    for (; t; t = t->base())
      if (t == of) return true;
    return false;
  }
  // Whether `name` is `t` or one of its bases.
  static bool namesKind(MoxType const* t, String8 const& name) {
    for (; t; t = t->base())
      if (t->displayName() == name || t->name() == name) return true;
    return false;
  }

  std::recursive_mutex mutex_;  // type lookups under it may create type objects
  std::unordered_map<PtrInterface const*, std::uint64_t> byObject_;
  std::unordered_map<std::uint64_t, Entry> byHandle_;
  std::uint64_t next_ = 1;
};

void PtrInterface::forgetHandle() const noexcept { ReferenceHandles::instance().forget(this); }

std::size_t referenceHandleCount() { return ReferenceHandles::instance().size(); }

namespace {

String8 typeNameFor(PtrInterface const* p, MoxType const* type) {
  return ReferenceHandles::typeText(type ? type : p->fwkType());
}

String8 handleText(PtrInterface const* p, MoxType const* type) {
  return format("#%llu", static_cast<unsigned long long>(ReferenceHandles::instance().handleOf(p, type)));
}

std::uint64_t readHandle(TextIt& it, TextIt const& end) {
  needString(it, end, " #");
  // No blank between '#' and the digits: the handle is one token.
  if (it == end || *it < '0' || *it > '9') throwRangeException("expected a reference handle after \"#\"");
  std::uint64_t h = 0;
  sequenceToValue(it, end, h);
  return h;
}

// Reads "Entity(...)", "Ptr(...)" or "None" at a copy of the cursor, which
// moves only when all went well.
Ptr<PtrInterface> readReference(TextIt& cursor, TextIt const& end, bool entityOnly) {
  TextIt it = cursor;
  String8 const word = readIdentifier(it, end);
  if (word == "None") {
    cursor = it;
    return nullptr;
  }
  bool const entity = word == "Entity";
  if (!entity && (entityOnly || word != "Ptr"))
    throwRangeException(format(entityOnly ? "expected Entity(...) or None but found %s"
                                          : "expected Entity(...), Ptr(...) or None but found %s",
                               word));
  needString(it, end, " (");
  String8 typeName;
  sequenceToValue(it, end, typeName);
  needString(it, end, " ,");
  if (entity) {
    String8 path;  // for people only
    sequenceToValue(it, end, path);
    needString(it, end, " ,");
  }
  std::uint64_t const handle = readHandle(it, end);
  needString(it, end, " )");
  Ptr<PtrInterface> found = ReferenceHandles::instance().find(handle, typeName, entity);
  cursor = it;
  return found;
}

}  // namespace

String8 valueToStrepOfRawPtr(Entity const* entity, MoxType const* type) {
  if (!entity) return "None";
  String8 text = "Entity(";
  text += valueToStrep(typeNameFor(entity, type));
  text += ", ";
  text += valueToStrep(entity->uriPath());
  text += ", ";
  text += handleText(entity, type);
  text += ')';
  return text;
}

String8 valueToStrepOfRawPtr(PtrInterface const* object, MoxType const* type) {
  if (!object) return "None";
  // An entity written through the plain overload still reads back as one.
  if (auto const* entity = dynamic_cast<Entity const*>(object)) return valueToStrepOfRawPtr(entity, type);
  String8 text = "Ptr(";
  text += valueToStrep(typeNameFor(object, type));
  text += ", ";
  text += handleText(object, type);
  text += ')';
  return text;
}

Ptr<Entity> sequenceToValueOfPtr(TextIt& it, TextIt const& end, Entity*) {
  Ptr<PtrInterface> p = readReference(it, end, true);
  // The table checked that it is an entity.
  return Ptr<Entity>(static_cast<Entity*>(dynamic_cast<Entity*>(p.ptr())));
}

Ptr<PtrInterface> sequenceToValueOfPtr(TextIt& it, TextIt const& end, PtrInterface*) {
  return readReference(it, end, false);
}

void cannotConvert(TextIt const& it, TextIt const& end, MoxType const* type) {
  String8 at(it, end);
  if (at.size() > 60) at = at.substr(0, 60) + "...";
  throw ConversionException(
      format("cannot convert reference to %s: %s", type ? type->displayName() : String8("this type"), at));
}

}  // namespace Mox
