#pragma once
// The expression language over the text variables. A program is a list of
// assignments, parsed and run in one pass: values are computed as the
// parser reduces, so the statements before a syntax error have already
// taken effect. Nothing is compiled or kept; each evaluator serves one use.

#include <string>
#include <string_view>

#include "engine/expression_scanner.h"
#include "engine/expression_value.h"

class KSTVariableList;

// The grammar and its actions. The parser keeps its stacks on the heap, so
// neither the length of a program nor its nesting is limited by the
// machine stack.
class KSTYACCParser {
 public:
  virtual ~KSTYACCParser() = default;

 protected:
  // Parses and runs the program; false after a syntax error. With a target,
  // the program runs as if it began with the target's name and " = ": those
  // two tokens and the blank after them cannot merge with what follows.
  bool Parse(std::string_view program, std::string_view target = {});
  // The text of the token the parser stands on.
  std::string_view GetTokenText() const;

  virtual KSTExpressionValue ReadVariable(std::string_view name) = 0;
  virtual void AssignVariable(std::string_view name, KSTExpressionValue value) = 0;
  virtual void ReportError(std::string_view message) = 0;

 private:
  class Machine;

  KSTExpressionScanner* scanner_ = nullptr;
};

class KSTExpressionEvaluator : public KSTYACCParser {
 public:
  explicit KSTExpressionEvaluator(KSTVariableList& variables) : variables_(variables) {}

  // Runs the text as a program of assignments, each announced as it is made.
  void Execute(std::string_view text);
  // Runs "__BOOL_RESULT__ = " followed by the text, dropping every other
  // assignment, and answers the value given to "__BOOL_RESULT__" (false when
  // nothing was).
  KSTExpressionValue Evaluate(std::string_view text);
  std::string EvaluateToString(std::string_view text);
  bool EvaluateToBool(std::string_view text);

  // One line per syntax error; nothing in the player shows it.
  const std::string& GetErrorText() const { return errorText_; }

 protected:
  KSTExpressionValue ReadVariable(std::string_view name) override;
  void AssignVariable(std::string_view name, KSTExpressionValue value) override;
  void ReportError(std::string_view message) override;

 private:
  KSTVariableList& variables_;
  bool evaluating_ = false;
  KSTExpressionValue result_;
  std::string errorText_;
};
