#pragma once
// What an event's condition answers, given its stored fields: the operator
// word (low byte the operator 0-8, next byte the flags 1 negate and
// 2 expression), the variable name or expression, and the comparand.

#include <cstddef>
#include <cstdint>
#include <string_view>

class KSTVariableList;

// Texts are compared as the player always has, through copies of at most
// this many characters; longer texts are cut to it.
inline constexpr std::size_t kKSTConditionTextLimit = 499;

bool KSTEvaluateCondition(KSTVariableList& variables, std::uint32_t operatorWord, std::string_view nameOrExpression,
                          std::string_view comparand);
