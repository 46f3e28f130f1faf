// Deterministic generator of large publication files, for benchmarks and
// fuzz seeds. The same options always give the same bytes.
//
// Layout (codes are group, class id, instance):
//   top folder 0
//     publication folder, key class code (0,1); data: publicationData
//       keyless child: dictionary (data: u32 0)
//       keyless child: OLE record (data: u8 0)
//       keyless child: properties (data: publicationProperties)
//       chapter (0,2,c)  c = 1..chapters
//         keyless child: chapter properties (data: chapterProperties)
//         page (0,4,p)   p = 1..pages, spread evenly over the chapters
//           data: pageData
//           object (objectGroup, objectClassId, k)  k = 1..objects, spread
//                  evenly over the pages; data: objectData; an empty event
//                  list and event map; with childrenPerObject = c > 0, the
//                  page's objects form c-ary trees (page-local index j >= c
//                  is a child of j / c - 1), otherwise they are all direct
//                  children of the page
//   top folders 1..resources: data item of resourceBytes filler bytes
//
// The record callbacks default to filler; tests that need readable records
// plug in the record builders of their subject.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/publication_writer.h"

namespace kst_test {

struct ObjectTreeOptions {
  std::uint32_t objects = 10000;
  std::uint32_t pages = 100;
  std::uint32_t chapters = 1;
  std::uint32_t childrenPerObject = 0;
  std::uint32_t objectDataBytes = 2000;  // default objectData size: ~20 MB at 10,000 objects
  std::int16_t objectGroup = 1;
  std::int16_t objectClassId = 1;
  std::uint32_t resources = 0;
  std::uint32_t resourceBytes = 4096;
  std::uint32_t seed = 1;
  std::uint32_t formatVersion = kDefaultFormatVersion;

  // Record makers; an empty function selects the default.
  std::function<RecordBuilder()> publicationData;         // default: u32 24 (colour depth)
  std::function<RecordBuilder()> publicationProperties;   // default: empty record
  std::function<RecordBuilder(const ObjectCode&)> chapterProperties;  // default: empty
  std::function<RecordBuilder(const ObjectCode&)> pageData;           // default: empty
  // Default: objectDataBytes bytes of filler, a function of seed and code.
  std::function<RecordBuilder(const ObjectCode&)> objectData;
};

struct ObjectTree {
  PublicationWriter writer;
  std::vector<ObjectCode> chapters;
  std::vector<ObjectCode> pages;
  std::vector<ObjectCode> objects;  // in file order (pre-order within each page)
};

ObjectTree MakeObjectTree(const ObjectTreeOptions& options = {});

// `count` filler bytes from a small generator seeded by `seed`.
ByteVector FillerBytes(std::uint32_t seed, std::size_t count);

}  // namespace kst_test
