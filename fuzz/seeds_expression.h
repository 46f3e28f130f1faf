#pragma once
// Seed programs for expression_fuzz, for the seed-corpus program to call.
#include <string>

// Writes one file per seed into the folder, which must exist.
void WriteExpressionSeeds(const std::string& folder);
