// Reads a host routine's declaration in Pascal form:
//   "function  SetCommWrite(aTxUnit, io_index : Integer; txBuffer: array; …; aTxMode : TCommWriteMode =
//   cwAddTx) : boolean"
#pragma once
#include <memory>
#include <string_view>

#include "SeParser.h"

namespace se {

// The routine with its upper-case name and parameters; null with the reason in error.
std::shared_ptr<THostRoutine> ParseRoutineSyntax(std::string_view syntax, const TRegistry& registry,
                                                 std::string& error);
// "A, B, C" → the members' names; empty with the reason in error when a member is no name.
std::vector<std::string> ParseEnumMembers(std::string_view members, std::string& error);

} // namespace se
