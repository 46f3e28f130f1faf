// Writes a small publication file with the test writer: one chapter of two
// pages with a few objects each. It is what `scripts/play` plays until the
// sample publication is described here with its real records.
//
//   make_sample OUT.kst

#include <cstdio>

#include "tests/support/object_tree.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUT.kst\n");
    return 2;
  }
  kst_test::ObjectTreeOptions options;
  options.chapters = 1;
  options.pages = 2;
  options.objects = 6;
  options.objectDataBytes = 16;
  if (!kst_test::MakeObjectTree(options).writer.WriteFile(argv[1])) {
    std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
