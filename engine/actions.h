#pragma once
// Action records: what one part of the player asks another to do. Each is
// addressed by object code to a receiver and carries an action code; the
// receivers test the record's class as well as its code before they act.
//
// Stored form of the common part, little-endian, in the data item of a
// folder keyed by the record's class code: target code (8 bytes), action
// code (4), view code (8), page code (8), and, in files whose format version
// is above 0x4000000, a further 32-bit value that nothing in the player
// reads. The class's own fields follow at once.

#include <cstdint>
#include <memory>

#include "foundation/coded_object.h"
#include "foundation/zp_string.h"

class KSTFile;
class KSTPageInstance;

// Class codes of the stored action classes.
inline constexpr KSTClassCode kKSTObjectActionClass = KSTMakeClassCode(3, 1);
inline constexpr KSTClassCode kKSTGotoPageActionClass = KSTMakeClassCode(3, 3);
inline constexpr KSTClassCode kKSTScoreActionClass = KSTMakeClassCode(3, 18);
inline constexpr KSTClassCode kKSTStoreInfoActionClass = KSTMakeClassCode(3, 19);
inline constexpr KSTClassCode kKSTPrinterActionClass = KSTMakeClassCode(3, 20);
inline constexpr KSTClassCode kKSTLaunchActionClass = KSTMakeClassCode(3, 21);
inline constexpr KSTClassCode kKSTBookmarkActionClass = KSTMakeClassCode(3, 24);
inline constexpr KSTClassCode kKSTBrowserActionClass = KSTMakeClassCode(3, 25);
inline constexpr KSTClassCode kKSTFrameStreamActionClass = KSTMakeClassCode(3, 26);

// The format version after which the common part carries the extra value.
inline constexpr std::uint32_t kKSTActionExtraValueVersion = 0x4000000;

class KSTObjectAction : public KSTFileDataObject {
 public:
  KSTObjectAction(KSTClassCode classCode, std::int32_t instance) : KSTFileDataObject(classCode, instance) {}
  KSTObjectAction(const KSTObjectAction&) = default;
  KSTObjectAction& operator=(const KSTObjectAction&) = delete;

  // Opens the record's folder by its class code, reads the common part and
  // then the class's own fields, and closes the folder, also on failure.
  void Read(KSTFile& file) override;
  bool Validate() override { return true; }
  // A copy of the same class with every field, texts by value.
  virtual std::unique_ptr<KSTObjectAction> Clone() const { return std::make_unique<KSTObjectAction>(*this); }
  // Takes the view and page codes of the showing, so that the action reaches
  // the receivers of the same showing.
  virtual bool BindToInstance(const KSTPageInstance& instance);

  // The common part from the open data item. A missing field of the first
  // four raises the non-fatal file exception; a missing extra value is 0.
  void ReadCommon(KSTFile& file);

  const KSTObjectCode& GetTarget() const { return mTarget; }
  void SetTarget(const KSTObjectCode& code) { mTarget = code; }
  std::uint32_t GetActionCode() const { return mActionCode; }
  void SetActionCode(std::uint32_t code) { mActionCode = code; }
  const KSTObjectCode& GetViewCode() const { return mViewCode; }
  void SetViewCode(const KSTObjectCode& code) { mViewCode = code; }
  const KSTObjectCode& GetPageCode() const { return mPageCode; }
  void SetPageCode(const KSTObjectCode& code) { mPageCode = code; }
  std::int32_t GetExtraValue() const { return mExtraValue; }

 protected:
  // The fields after the common part, from the same open data item.
  virtual void ReadFields(KSTFile& /*file*/) {}

 private:
  KSTObjectCode mTarget = KSTObjectCode::Zero();
  std::uint32_t mActionCode = 0;
  KSTObjectCode mViewCode = KSTObjectCode::Zero();
  KSTObjectCode mPageCode = KSTObjectCode::Zero();
  std::int32_t mExtraValue = 0;
};

// 101 go to a page, 102 exit request; to the player (0,0,1). A target page
// (0,0,k) names a move relative to the view.
class KSTPlayerGotoPageAction : public KSTObjectAction {
 public:
  KSTPlayerGotoPageAction() : KSTObjectAction(kKSTGotoPageActionClass, 0) {}
  KSTPlayerGotoPageAction(KSTClassCode classCode, std::int32_t instance) : KSTObjectAction(classCode, instance) {}
  std::unique_ptr<KSTObjectAction> Clone() const override { return std::make_unique<KSTPlayerGotoPageAction>(*this); }

  // The view's code when the player posts a goto again after a running effect.
  KSTObjectCode secondCode = KSTObjectCode::None();
  KSTObjectCode targetPage = KSTObjectCode::None();
  // Not stored. A move that waited for a running effect and was posted
  // again as the page it resolved to: -1 when it was a move back in the
  // view's history, 1 forward. Such a move steps the history instead of
  // being pushed onto it.
  std::int32_t historyStep = 0;

 protected:
  void ReadFields(KSTFile& file) override;
};

// 700 playback started, 701 stopped; broadcast by the object that plays.
// Made at run time only.
class KSTSynchronizationObjectAction : public KSTObjectAction {
 public:
  KSTSynchronizationObjectAction() : KSTObjectAction(0, 0) {}
  KSTSynchronizationObjectAction(std::uint32_t actionCode, const KSTObjectCode& sender) : KSTObjectAction(0, 0) {
    SetActionCode(actionCode);
    senderCode = sender;
  }
  std::unique_ptr<KSTObjectAction> Clone() const override {
    return std::make_unique<KSTSynchronizationObjectAction>(*this);
  }

  KSTObjectCode senderCode = KSTObjectCode::None();
};

// 803, broadcast on every change of a variable. Made at run time only.
class KSTVariableChangedAction : public KSTObjectAction {
 public:
  KSTVariableChangedAction() : KSTObjectAction(0, 0) { SetActionCode(803); }
  explicit KSTVariableChangedAction(const char* name) : KSTVariableChangedAction() { variableName = name; }
  std::unique_ptr<KSTObjectAction> Clone() const override { return std::make_unique<KSTVariableChangedAction>(*this); }

  ZpString variableName;
};

// 900 to the printer (0,0,12).
class KSTPrinterAction : public KSTObjectAction {
 public:
  static constexpr std::uint32_t kPrintTextFile = 0x10000000;
  static constexpr std::uint32_t kPrintView = 0x1000000;

  KSTPrinterAction(KSTClassCode classCode, std::int32_t instance) : KSTObjectAction(classCode, instance) {}
  std::unique_ptr<KSTObjectAction> Clone() const override { return std::make_unique<KSTPrinterAction>(*this); }

  KSTObjectCode code = KSTObjectCode::None();
  KSTString path;
  std::uint32_t flags = 0;
  std::uint8_t nameOnly = 0;
  std::uint8_t temporaryFolder = 0;

 protected:
  // File order: code, flags, path, then the two optional bytes.
  void ReadFields(KSTFile& file) override;
};

// 1000 open a document, 1001 open a web address; through the publication to
// its launch manager. No field is optional.
class KSTLaunchAction : public KSTObjectAction {
 public:
  KSTLaunchAction(KSTClassCode classCode, std::int32_t instance) : KSTObjectAction(classCode, instance) {}
  std::unique_ptr<KSTObjectAction> Clone() const override { return std::make_unique<KSTLaunchAction>(*this); }

  KSTString fileName;  // the web address for 1001
  KSTString secondText;
  KSTString folder;
  KSTString parameters;
  KSTString fifthText;
  KSTString location;  // "CDROM", "PUBDIR" or anything else
  std::uint8_t unusedByte = 0;
  std::uint8_t quitAfterLaunch = 0;

 protected:
  void ReadFields(KSTFile& file) override;
};

// 980 to a browser object.
class KSTBrowserAction : public KSTObjectAction {
 public:
  KSTBrowserAction() : KSTObjectAction(kKSTBrowserActionClass, 0) {}
  KSTBrowserAction(KSTClassCode classCode, std::int32_t instance) : KSTObjectAction(classCode, instance) {}
  std::unique_ptr<KSTObjectAction> Clone() const override { return std::make_unique<KSTBrowserAction>(*this); }

  // 0 navigate to the text, 1 to the value of the variable it names, 2 stop,
  // 3 back, 4 forward, 5 home, 6 poll whether busy. One byte in the file.
  std::int32_t command = 0;
  KSTString text;
  std::uint8_t locationKind = 0;  // optional

 protected:
  void ReadFields(KSTFile& file) override;
};

// The slideshow's actions; 209 and 210 use the slide number.
class KSTFrameStreamObjectAction : public KSTObjectAction {
 public:
  KSTFrameStreamObjectAction(KSTClassCode classCode, std::int32_t instance) : KSTObjectAction(classCode, instance) {}
  std::unique_ptr<KSTObjectAction> Clone() const override {
    return std::make_unique<KSTFrameStreamObjectAction>(*this);
  }

  std::int32_t slide = 0;  // optional

 protected:
  void ReadFields(KSTFile& file) override;
};

// 950-955, through the publication to the bookmarks, which act on the common
// part's view and page codes.
class KSTBookmarkAction : public KSTObjectAction {
 public:
  KSTBookmarkAction(KSTClassCode classCode, std::int32_t instance) : KSTObjectAction(classCode, instance) {}
  std::unique_ptr<KSTObjectAction> Clone() const override { return std::make_unique<KSTBookmarkAction>(*this); }

  KSTObjectCode page = KSTObjectCode::None();

 protected:
  void ReadFields(KSTFile& file) override;
};

// 800 score an answer, 804 score a named question; to the score manager.
// Always made as 3/18 with instance 0.
class KSTScoreObjectAction : public KSTObjectAction {
 public:
  KSTScoreObjectAction() : KSTObjectAction(kKSTScoreActionClass, 0) {}
  KSTScoreObjectAction(KSTClassCode, std::int32_t) : KSTScoreObjectAction() {}
  std::unique_ptr<KSTObjectAction> Clone() const override { return std::make_unique<KSTScoreObjectAction>(*this); }

  // 800: whether the answer is right; 804: whether the points are added to
  // the question's old value.
  std::uint8_t flag = 0;
  std::int32_t points = 0;
  KSTString questionName;

 protected:
  void ReadFields(KSTFile& file) override;
};

// 802 to the score manager. Always made as 3/19 with instance 0.
class KSTStoreInfoObjectAction : public KSTObjectAction {
 public:
  enum class SourceKind : std::int32_t { Text = 0, Variable = 1, TextFile = 2, ExpressionValue = 3, Statements = 4 };

  KSTStoreInfoObjectAction() : KSTObjectAction(kKSTStoreInfoActionClass, 0) {}
  KSTStoreInfoObjectAction(KSTClassCode, std::int32_t) : KSTStoreInfoObjectAction() {}
  std::unique_ptr<KSTObjectAction> Clone() const override {
    return std::make_unique<KSTStoreInfoObjectAction>(*this);
  }

  std::int32_t sourceKind = 0;  // one byte in the file
  KSTString sourceText;
  KSTString fileName;
  std::uint8_t askForFile = 0;
  KSTString variableName;
  std::uint8_t replace = 0;
  // Optional, each 0 when missing.
  std::uint8_t sourceInTemporaryFolder = 0;
  std::uint8_t targetInTemporaryFolder = 0;
  std::uint8_t sourceNameFromVariable = 0;
  std::uint8_t targetNameFromVariable = 0;

 protected:
  void ReadFields(KSTFile& file) override;
};
