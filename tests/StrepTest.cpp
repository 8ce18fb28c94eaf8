// Text forms of references: what is written reads back as the same object;
// a text whose object is gone, or that was made up or altered, is an error
// and never a pointer; trailing characters are the junk error with the
// column where the reference ended.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mox/Strep.h"

namespace {

using Mox::Ptr;
using Mox::String8;

// An entity type with its own type object, and a plain counted object type.
class Crate : public Mox::Entity {
 public:
  explicit Crate(Mox::Name const& name, int* deaths = nullptr) : Entity(name), deaths_(deaths) {}
  ~Crate() override {
    if (deaths_) ++*deaths_;
  }
  static Mox::MoxType const* _fwkType() {
    static Mox::MoxType const* const type = Mox::newPlatformType(
        "StrepTest", "Crate", Mox::Entity::_fwkType(), sizeof(Crate), Mox::MoxTypeFlags(Mox::MoxTypeFlags::isEntity_));
    return type;
  }
  Mox::MoxType const* fwkType() const override { return _fwkType(); }
  // Under a parent, as a collection member would be.
  void placeIn(Ptr<Crate> const& parent) {
    parentAttrIdIs(258);
    parentIs(parent);
  }

 private:
  int* deaths_;
};

class Pallet : public Crate {
 public:
  using Crate::Crate;
  static Mox::MoxType const* _fwkType() {
    static Mox::MoxType const* const type = Mox::newPlatformType(
        "StrepTest", "Pallet", Crate::_fwkType(), sizeof(Pallet), Mox::MoxTypeFlags(Mox::MoxTypeFlags::isEntity_));
    return type;
  }
  Mox::MoxType const* fwkType() const override { return _fwkType(); }
};

class Forklift : public Mox::PtrInterface {
 public:
  explicit Forklift(int* deaths = nullptr) : deaths_(deaths) {}
  ~Forklift() override {
    if (deaths_) ++*deaths_;
  }
  static Mox::MoxType const* _fwkType() {
    static Mox::MoxType const* const type = Mox::newPlatformType("StrepTest", "Forklift", Mox::PtrInterface::_fwkType(),
                                                                 sizeof(Forklift), Mox::MoxTypeFlags());
    return type;
  }
  Mox::MoxType const* fwkType() const override { return _fwkType(); }

 private:
  int* deaths_;
};

// Runs `f`, which must raise a framework exception; returns it.
Mox::Exception raised(std::function<void()> const& f) {
  try {
    f();
  } catch (Mox::Exception const& e) {
    return e;
  }
  ADD_FAILURE() << "no exception";
  return Mox::Exception(Mox::ExceptionId::none, "");
}

TEST(StrepTest, ReferencesRoundTrip) {
  Ptr<Crate> dir(new Crate("out"));
  Ptr<Crate> status(new Crate("10"));
  status->placeIn(dir);
  Ptr<Pallet> pallet(new Pallet("p1"));
  Ptr<Forklift> lift(new Forklift());

  // Each text reads back, through the typed reader and the generic one, as
  // the very object written, and says what it is.
  String8 const statusText = Mox::valueToStrep(status);
  EXPECT_EQ(statusText.rfind("Entity('StrepTest::Crate', '/out/attribute258/10', #", 0), 0u) << statusText;
  EXPECT_EQ(Mox::strepToValueOfPtr<Crate>(statusText), status);
  EXPECT_EQ(Mox::strepToValue<Ptr<Crate>>(statusText), status);
  EXPECT_EQ(Mox::strepToValueOfPtr<Mox::Entity>(statusText), status);

  String8 const liftText = Mox::valueToStrep(lift);
  EXPECT_EQ(liftText.rfind("Ptr('StrepTest::Forklift', #", 0), 0u) << liftText;
  EXPECT_EQ(Mox::strepToValueOfPtr<Forklift>(liftText), lift);
  EXPECT_EQ(Mox::strepToValueOfPtr<Mox::PtrInterface>(liftText), lift);

  // A pallet written as a crate is still found as a pallet, and as a crate.
  String8 const asCrate = Mox::valueToStrepOfRawPtr(pallet.ptr(), Crate::_fwkType());
  EXPECT_EQ(Mox::strepToValueOfPtr<Pallet>(asCrate), pallet);
  EXPECT_EQ(Mox::strepToValueOfPtr<Crate>(asCrate), pallet);

  // Writing again gives the same text: one handle per object.
  EXPECT_EQ(Mox::valueToStrep(status), statusText);
  EXPECT_EQ(Mox::valueToStrep(lift), liftText);

  // Null both ways, whatever the type.
  EXPECT_EQ(Mox::valueToStrep(Ptr<Crate>()), "None");
  EXPECT_EQ(Mox::valueToStrep(Ptr<Forklift>()), "None");
  EXPECT_EQ(Mox::strepToValueOfPtr<Crate>("None"), nullptr);
  EXPECT_EQ(Mox::strepToValueOfPtr<Forklift>("  None"), nullptr);

  // Blanks between the parts are allowed, as everywhere in text forms.
  String8 spaced = liftText;
  spaced.insert(spaced.find('(') + 1, "  ");
  spaced.insert(spaced.find('#'), " ");
  EXPECT_EQ(Mox::strepToValueOfPtr<Forklift>(spaced), lift);

  // One reference after another in a longer text.
  String8 const both = statusText + " " + liftText;
  Mox::TextIt it = both.begin();
  EXPECT_EQ(Mox::sequenceToValueOfPtr(it, both.end(), static_cast<Mox::Entity*>(nullptr)), status);
  EXPECT_EQ(Mox::sequenceToValueOfPtr(it, both.end(), static_cast<Mox::PtrInterface*>(nullptr)), lift);
  EXPECT_EQ(it, both.end());
}

TEST(StrepTest, ObjectsLeaveTheTableWhenDestroyed) {
  std::size_t const before = Mox::referenceHandleCount();
  int deaths = 0;
  Ptr<Crate> crate(new Crate("c", &deaths));
  Ptr<Forklift> lift(new Forklift(&deaths));
  Ptr<Forklift> unwritten(new Forklift(&deaths));
  String8 const crateText = Mox::valueToStrep(crate);
  String8 const liftText = Mox::valueToStrep(lift);
  EXPECT_EQ(Mox::referenceHandleCount(), before + 2);

  // Holding a parsed reference keeps the object, as any counted reference.
  Ptr<Forklift> parsed = Mox::strepToValueOfPtr<Forklift>(liftText);
  lift = nullptr;
  EXPECT_EQ(deaths, 0);
  parsed = nullptr;
  crate = nullptr;
  unwritten = nullptr;
  EXPECT_EQ(deaths, 3);
  EXPECT_EQ(Mox::referenceHandleCount(), before);

  // An object that is not counted (here on the stack) leaves the table on
  // its way out too.
  String8 stackText;
  {
    Forklift onStack;
    onStack.isNondestructingIs(true);
    stackText = Mox::valueToStrep(&onStack);
    EXPECT_EQ(Mox::strepToValueOfPtr<Forklift>(stackText).ptr(), &onStack);
  }
  EXPECT_EQ(Mox::referenceHandleCount(), before);
  EXPECT_THROW(Mox::strepToValueOfPtr<Forklift>(stackText), Mox::RangeException);

  // The texts of destroyed objects are stale, even when a new object of the
  // same type (quite possibly at the same address) has been written since.
  Ptr<Crate> successor(new Crate("c"));
  Ptr<Forklift> liftSuccessor(new Forklift());
  EXPECT_NE(Mox::valueToStrep(successor), crateText);
  EXPECT_NE(Mox::valueToStrep(liftSuccessor), liftText);
  for (String8 const& text : {crateText, liftText, stackText}) {
    Mox::Exception const e = raised([&] { Mox::strepToValueOfPtr<Mox::PtrInterface>(text); });
    EXPECT_EQ(e.id(), Mox::ExceptionId::range) << text;
    EXPECT_NE(e.message().find("names no live object"), std::string::npos) << e.message();
  }
}

TEST(StrepTest, ForgedOrMistypedTextIsRejectedWithoutMovingTheCursor) {
  Ptr<Crate> crate(new Crate("c"));
  Ptr<Forklift> lift(new Forklift());
  String8 const crateText = Mox::valueToStrep(crate);
  String8 const liftText = Mox::valueToStrep(lift);
  auto replaced = [](String8 text, std::string const& from, std::string const& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  String8 const crateHandle = crateText.substr(crateText.find('#'));
  String8 const liftHandle = liftText.substr(liftText.find('#'));

  struct Case {
    char const* what;
    String8 text;
    bool asEntity;  // read with the entity reader, else the plain one
    Mox::ExceptionId id;
  };
  std::vector<Case> const cases = {
      {"made-up handle", replaced(liftText, liftHandle, "#987654321)"), false, Mox::ExceptionId::range},
      {"handle 0", replaced(crateText, crateHandle, "#0)"), true, Mox::ExceptionId::range},
      {"huge handle", replaced(liftText, liftHandle, "#99999999999999999999999)"), false, Mox::ExceptionId::range},
      {"altered type", replaced(crateText, "StrepTest::Crate", "StrepTest::Pallet"), true,
       Mox::ExceptionId::conversion},
      {"another type's name", replaced(liftText, "StrepTest::Forklift", "StrepTest::Crate"), false,
       Mox::ExceptionId::conversion},
      {"unknown type", replaced(liftText, "StrepTest::Forklift", "Nothing"), false, Mox::ExceptionId::conversion},
      {"plain object as entity",
       replaced(liftText, "Ptr('StrepTest::Forklift', ", "Entity('StrepTest::Forklift', 'x', "), false,
       Mox::ExceptionId::conversion},
      {"plain form for the entity reader", "Ptr('Mox::Entity', " + crateHandle, true, Mox::ExceptionId::range},
      {"no handle", "Ptr('StrepTest::Forklift')", false, Mox::ExceptionId::range},
      {"blank inside the handle", replaced(liftText, "#", "# "), false, Mox::ExceptionId::range},
      {"unterminated", liftText.substr(0, liftText.size() - 1), false, Mox::ExceptionId::range},
      {"unknown form", "Object('StrepTest::Forklift', #1)", false, Mox::ExceptionId::range},
      {"Nonesuch", "Nonesuch", false, Mox::ExceptionId::range},
      {"empty", "", true, Mox::ExceptionId::range},
      {"address", "0x7ffd5e8c", false, Mox::ExceptionId::range},
  };
  for (Case const& c : cases) {
    Mox::TextIt it = c.text.begin();
    Ptr<Mox::PtrInterface> got;
    Mox::Exception const e = raised([&] {
      if (c.asEntity) got = Mox::sequenceToValueOfPtr(it, c.text.end(), static_cast<Mox::Entity*>(nullptr));
      else got = Mox::sequenceToValueOfPtr(it, c.text.end(), static_cast<Mox::PtrInterface*>(nullptr));
    });
    EXPECT_EQ(e.id(), c.id) << c.what << ": " << c.text << " -> " << e.message();
    EXPECT_EQ(got, nullptr) << c.what;
    EXPECT_EQ(it, c.text.begin()) << c.what;
  }

  // A good reference to another type than the one asked for.
  Mox::Exception const e = raised([&] { Mox::strepToValueOfPtr<Pallet>(crateText); });
  EXPECT_EQ(e.id(), Mox::ExceptionId::conversion);
  EXPECT_NE(e.message().find("StrepTest::Pallet"), std::string::npos) << e.message();
  EXPECT_EQ(Mox::strepToValueOfPtr<Crate>(crateText), crate);  // untouched by all that
}

TEST(StrepTest, JunkAfterAReferenceNamesItsColumnAndTheWholeText) {
  Ptr<Crate> crate(new Crate("c"));
  Ptr<Forklift> lift(new Forklift());
  for (String8 const& valid : {Mox::valueToStrep(crate), Mox::valueToStrep(lift), String8("None")}) {
    String8 const text = valid + "!";
    try {
      Mox::strepToValueOfPtr<Mox::PtrInterface>(text);
      ADD_FAILURE() << "no exception for " << text;
    } catch (Mox::RangeException const& e) {
      EXPECT_EQ(e.id(), Mox::ExceptionId::junk);
      EXPECT_EQ(e.message(), Mox::format("junk at column %lld deserializing %s", valid.size(), text));
    }
  }
}

}  // namespace
