#pragma once
// Resource kinds: how every consumer treats a resource's bytes. External
// resources get theirs from the file name; 12 and 13 occur only in stored
// identifiers of resources inside the publication file.

#include <cstdint>
#include <string_view>

enum class KSTResourceKind : std::int32_t {
  Other = 1,
  Picture = 2,           // read through the picture readers into a packed DIB
  Metafile = 3,          // Windows metafile
  EnhancedMetafile = 4,
  Wave = 5,
  Avi = 6,
  Flic = 7,              // FLI/FLC animation
  Midi = 8,
  PlainText = 9,
  MciVideo = 10,         // a video only the media control interface plays
  InternalPicture = 12,  // internal picture and video stream format
  InternalVideo = 13,
  Drawing = 14,          // handled as a metafile picture
  RichText = 15,
};

// The kind for a file name, from its last three characters alone (not the
// text after a dot), without regard to case; three characters or fewer give
// Other.
KSTResourceKind KSTResourceKindFromExtension(std::string_view fileName);
