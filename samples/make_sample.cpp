// Writes the sample publication from its description (sample.txt beside
// this file) with the test writer's record builders.
//
//   make_sample OUT.kst [DESCRIPTION]

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/page_records.h"
#include "tests/support/publication_records.h"

#ifndef KST_SAMPLE_DESCRIPTION
#define KST_SAMPLE_DESCRIPTION "samples/sample.txt"
#endif

namespace {

using Fields = std::map<std::string, std::string>;

// Base 0 makes strtol take hexadecimal and octal as well as decimal: "0x30" gives 48 and "010"
// gives 8. `otherwise` serves only a missing key; a value that does not start with a number gives
// 0.
long Number(const Fields& fields, const char* key, long otherwise) {
  auto it = fields.find(key);
  return it == fields.end() ? otherwise : std::strtol(it->second.c_str(), nullptr, 0);
}

// A value cannot hold a blank, because the line is split at white space, so underscores stand for
// blanks: title=My_Book becomes "My Book". A missing key gives an empty string.
std::string Text(const Fields& fields, const char* key) {
  auto it = fields.find(key);
  if (it == fields.end()) return {};
  std::string text = it->second;
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
  return text;
}

// 0xRRGGBB as a stored COLORREF, 0x00BBGGRR.
std::uint32_t Colour(long rgb) {
  const auto v = static_cast<std::uint32_t>(rgb);
  // The outer bytes change places and green stays: 0x112233 becomes 0x332211. Bits above the low
  // 24 are dropped.
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

kst_test::ObjectCode PageCode(long n) { return kst_test::ObjectCode{0, 4, static_cast<std::int32_t>(n)}; }

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count ends with status 2; an unreadable description, a bad line or a failed
  // write ends with 1.
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_sample OUT.kst [DESCRIPTION]\n");
    return 2;
  }
  const char* descriptionPath = argc == 3 ? argv[2] : KST_SAMPLE_DESCRIPTION;
  std::ifstream description(descriptionPath);
  if (!description) {
    std::fprintf(stderr, "make_sample: cannot read %s\n", descriptionPath);
    return 1;
  }

  kst_test::PublicationRecord publication;
  std::vector<kst_test::PagedChapter> chapters;
  std::string line;
  int lineNumber = 0;
  while (std::getline(description, line)) {
    ++lineNumber;
    // A '#' cuts the line wherever it stands, even inside a value: colour=#112233 would leave an
    // empty value, read as 0, so colours are written with 0x.
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    long number = 0;
    // Chapters and pages carry their number right after the kind, while the publication's fields
    // follow at once. The kind itself is checked only later, so an unknown word standing alone is
    // reported here as lacking its number.
    if (kind != "publication" && !(words >> number)) {
      std::fprintf(stderr, "make_sample: line %d: %s without its number\n", lineNumber, kind.c_str());
      return 1;
    }
    Fields fields;
    for (std::string word; words >> word;) {
      // The first '=' splits the word, so later ones belong to the value. A repeated key keeps its
      // last value, and a key that no branch below asks for is ignored without a message.
      const std::size_t eq = word.find('=');
      if (eq == std::string::npos) {
        std::fprintf(stderr, "make_sample: line %d: %s is not key=value\n", lineNumber, word.c_str());
        return 1;
      }
      fields[word.substr(0, eq)] = word.substr(eq + 1);
    }

    if (kind == "publication") {
      auto& p = publication.properties;
      p.title = Text(fields, "title");
      p.fullScreen = 0;
      p.width = static_cast<std::int32_t>(Number(fields, "width", 640));
      p.height = static_cast<std::int32_t>(Number(fields, "height", 480));
      p.flags = static_cast<std::uint32_t>(Number(fields, "flags", 0x30));
      p.exitPage = PageCode(Number(fields, "exit", 0));
      p.exitPageSeconds = static_cast<std::int32_t>(Number(fields, "exitSeconds", 30));
      p.backgroundColour = Colour(Number(fields, "background", 0));
    } else if (kind == "chapter") {
      kst_test::PagedChapter chapter;
      chapter.code = kst_test::ObjectCode{0, 2, static_cast<std::int32_t>(number)};
      auto& c = chapter.properties;
      c.pageWidth = static_cast<std::int32_t>(Number(fields, "width", 640));
      c.pageHeight = static_cast<std::int32_t>(Number(fields, "height", 480));
      c.ownWindow = static_cast<std::uint8_t>(Number(fields, "window", 0));
      c.title = Text(fields, "title");
      c.xPosition = static_cast<std::int32_t>(Number(fields, "x", 0));
      c.yPosition = static_cast<std::int32_t>(Number(fields, "y", 0));
      c.windowWidth = static_cast<std::int32_t>(Number(fields, "windowWidth", 640));
      c.windowHeight = static_cast<std::int32_t>(Number(fields, "windowHeight", 480));
      chapters.push_back(chapter);
    } else if (kind == "page") {
      if (chapters.empty()) {
        std::fprintf(stderr, "make_sample: line %d: a page before any chapter\n", lineNumber);
        return 1;
      }
      kst_test::PageRecord page;
      page.name = Text(fields, "name");
      // The key's presence is tested apart from its value, so that colour=0 asks for black while a
      // page without the key stores -1.
      page.backgroundColour = fields.count("colour") ? static_cast<std::int32_t>(Colour(Number(fields, "colour", 0))) : -1;
      page.right = static_cast<std::int32_t>(Number(fields, "width", 640));
      page.bottom = static_cast<std::int32_t>(Number(fields, "height", 480));
      page.autoAdvanceDelay = static_cast<std::int32_t>(Number(fields, "advance", -1));
      // -1 stands for no automatic advance, and `next` is then ignored. With a delay but no
      // `next`, the target is page 0.
      if (page.autoAdvanceDelay != -1) page.autoAdvancePage = PageCode(Number(fields, "next", 0));
      // A page joins the chapter read last, so the order of lines in the description decides which
      // chapter owns it.
      chapters.back().pages.emplace_back(PageCode(number), page.Build(PageCode(number)));
    } else {
      std::fprintf(stderr, "make_sample: line %d: unknown item %s\n", lineNumber, kind.c_str());
      return 1;
    }
  }

  // Nothing is written until the whole description has been read, so a bad line ends the program
  // before the output path is used.
  if (!kst_test::PagedPublication(publication, chapters).WriteFile(argv[1])) {
    std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
