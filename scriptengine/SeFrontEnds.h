// The four front ends: each parses its dialect into the one core.
#pragma once
#include <memory>

#include "SeParser.h"

namespace se {

std::unique_ptr<TParser> MakePascalParser(std::vector<TToken> tokens, const TRegistry& registry,
                                          TProgram& program);
std::unique_ptr<TParser> MakeCFamilyParser(std::vector<TToken> tokens, TDialect dialect,
                                           const TRegistry& registry, TProgram& program);
std::unique_ptr<TParser> MakeBasicParser(std::vector<TToken> tokens, const TRegistry& registry,
                                         TProgram& program);

} // namespace se
