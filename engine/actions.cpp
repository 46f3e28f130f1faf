/*
 * Fills action records from the publication file. Read opens the record's data item, takes the
 * common part first and then calls the virtual ReadFields, which goes on from the same file
 * position. The fields carry no tags, so the order of the reads is the stored layout and moving
 * one shifts the meaning of those after it. Trailing fields that a record may lack go through
 * KSTReadOptional and keep their earlier value.
 */
#include "engine/actions.h"

#include "engine/page_instance.h"
#include "foundation/exceptions.h"
#include "kstfile/kst_file.h"

void KSTObjectAction::Read(KSTFile& file) {
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 4, false, false, true);
  ReadCommon(file);
  ReadFields(file);
}

void KSTObjectAction::ReadCommon(KSTFile& file) {
  mTarget = file.ReadCode();
  mActionCode = file.ReadU32();
  mViewCode = file.ReadCode();
  mPageCode = file.ReadCode();
  mExtraValue = 0;
  // The test is strict: a file of exactly version 0x4000000 has no extra value, and reading one
  // there would swallow the first four bytes of the class's own fields.
  if (file.GetFormatVersion() > kKSTActionExtraValueVersion) KSTReadOptional([&] { mExtraValue = file.ReadI32(); });
}

bool KSTObjectAction::BindToInstance(const KSTPageInstance& instance) {
  mViewCode = instance.GetHostCode();
  mPageCode = instance.GetPageCode();
  return true;
}

void KSTPlayerGotoPageAction::ReadFields(KSTFile& file) {
  secondCode = file.ReadCode();
  targetPage = file.ReadCode();
}

void KSTPrinterAction::ReadFields(KSTFile& file) {
  code = file.ReadCode();
  flags = file.ReadU32();
  path.Read(file);
  KSTReadOptional([&] { nameOnly = file.ReadU8(); });
  KSTReadOptional([&] { temporaryFolder = file.ReadU8(); });
}

void KSTLaunchAction::ReadFields(KSTFile& file) {
  fileName.Read(file);
  secondText.Read(file);
  folder.Read(file);
  parameters.Read(file);
  fifthText.Read(file);
  location.Read(file);
  // Read only to move past it, so that the next byte lands in quitAfterLaunch.
  unusedByte = file.ReadU8();
  quitAfterLaunch = file.ReadU8();
}

void KSTBrowserAction::ReadFields(KSTFile& file) {
  command = 0;
  command = file.ReadU8();
  text.Read(file);
  KSTReadOptional([&] { locationKind = file.ReadU8(); });
}

void KSTFrameStreamObjectAction::ReadFields(KSTFile& file) {
  KSTReadOptional([&] { slide = file.ReadI32(); });
}

void KSTBookmarkAction::ReadFields(KSTFile& file) { page = file.ReadCode(); }

void KSTScoreObjectAction::ReadFields(KSTFile& file) {
  flag = file.ReadU8();
  points = file.ReadI32();
  questionName.Read(file);
}

void KSTStoreInfoObjectAction::ReadFields(KSTFile& file) {
  sourceKind = 0;
  sourceKind = file.ReadU8();
  sourceText.Read(file);
  fileName.Read(file);
  askForFile = file.ReadU8();
  variableName.Read(file);
  replace = file.ReadU8();
  // The optional flags are told apart by position alone: a record that ends after two of them sets
  // the first two and leaves the others at 0.
  KSTReadOptional([&] { sourceInTemporaryFolder = file.ReadU8(); });
  KSTReadOptional([&] { targetInTemporaryFolder = file.ReadU8(); });
  KSTReadOptional([&] { sourceNameFromVariable = file.ReadU8(); });
  KSTReadOptional([&] { targetNameFromVariable = file.ReadU8(); });
}
