// The errors of generic access, each an Exception with its own id; the
// message is the text the raiser (GenericIf::throw...) got:
//
//   try {
//     g->attributeOp({259, Mox::GenericIf::opSet}, nullptr, value);
//   } catch (Mox::ConstnessException const& e) {
//     // e.what(): "attempting to modify a const instance"
//   }
#pragma once

#include <cstdint>
#include <string>

#include "mox/Base.h"
#include "mox/Text.h"

namespace Mox {

using TypeException = ExceptionOf<ExceptionId::type>;
using ConstnessException = ExceptionOf<ExceptionId::constness>;
using BadIndexException = ExceptionOf<ExceptionId::badIndex>;
using UnknownArgumentException = ExceptionOf<ExceptionId::unknownArgument>;
class OpNotSupportedException : public Exception {
 public:
  OpNotSupportedException(std::string attribute, std::int32_t opId, bool iteratorOp);
  String8 const& attribute() const noexcept { return attribute_; }
  std::int32_t opId() const noexcept { return opId_; }
  bool iteratorOp() const noexcept { return iteratorOp_; }

 private:
  String8 attribute_;
  std::int32_t opId_;
  bool iteratorOp_;
};

}  // namespace Mox
