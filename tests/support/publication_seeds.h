// Seed files for the publication fuzz target: whole publications as the
// start-up reads them, with palettes, dictionaries, passwords, chapters and
// pages.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/publication_writer.h"

namespace kst_test {

std::vector<std::pair<std::string, ByteVector>> PublicationSeeds();

}  // namespace kst_test
