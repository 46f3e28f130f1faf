#pragma once
// What the MIDI channel needs of the object whose file it plays: a copy of
// it to keep while the file plays, and the file's path.

#include "engine/object_tree.h"
#include "foundation/zp_string.h"

class KSTMidiObject : public KSTObject {
 public:
  using KSTObject::KSTObject;

  // True when the object names an external MIDI file; `path` is then its
  // resolved path.
  virtual bool GetFilePath(ZpString& path) const = 0;
};
