// Seed files for the event-records fuzz target: top folder 0 holds an event
// list and an event map as an object's folder does.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/publication_writer.h"

namespace kst_test {

std::vector<std::pair<std::string, ByteVector>> EventRecordSeeds();

}  // namespace kst_test
