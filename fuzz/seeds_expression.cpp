// Not built on its own: the seed-corpus program (seeds.cpp) calls it with
// the folder of expression_fuzz.
#include "fuzz/seeds_expression.h"

#include <fstream>

void WriteExpressionSeeds(const std::string& folder) {
  static const char* const kSeeds[] = {
      "a = 1; b = a + 1",
      "x = not 1 = 2 or 3 < 4 and \"a\" != <b>",
      "x = left(\"abc\", 2) & mid(a, 2, 1) & word(\"a b c\", -1)",
      "x = 1.5E+3 / 0 - -2147483647 * 7 / 2.0",
      "x = toupper(tolower(c)) & length(d) & contains(b, \"e\")",
      "x = integer(float(string(bool(e)))) >= 1 <= 2",
      "x = \"a\"\"b\\n\" & ((1)) ; y = x [",
      "SCORE_PERCENT >= 50 and ANSWER = \"Paris\"",
  };
  int n = 0;
  for (const char* seed : kSeeds) {
    std::ofstream out(folder + "/seed" + std::to_string(n++), std::ios::binary);
    out << seed;
  }
}
