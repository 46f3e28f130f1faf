// The two exception families: what catches what, the reports, and the
// program's allocation functions.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "foundation/exceptions.h"
#include "platform/system/messagebox.h"

namespace {

constexpr plat::UINT kReportFlags = plat::MB_OK | plat::MB_ICONWARNING | plat::MB_TASKMODAL;

// Message boxes are recorded in a list shared by the whole process, so it is emptied on both sides
// of each test.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::ClearRecordedMessageBoxes(); }
  void TearDown() override { plat::ClearRecordedMessageBoxes(); }
};

TEST_F(ReportTest, ReportsShowTheirTextsAndCaptions) {
  struct Case {
    const char* name;
    const KSTException* exception;
    const char* text;
    const char* caption;
  };
  const KSTNewFailException newFail(123456);
  const KSTWaveErrorException wave(-5);
  const KSTMidiErrorException midi(42);
  const Case cases[] = {
      {"new fail", &newFail, "New failed : 123456 bytes", "KSTSEEXCEPTION"},
      {"wave", &wave, "WAVE ERROR : -5", "KSTEXCEPTION"},
      {"midi reads as a wave error", &midi, "WAVE ERROR : 42", "KSTEXCEPTION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty record, so exactly one box can be expected every time.
    plat::ClearRecordedMessageBoxes();
    // Called through a base pointer, so the text and caption depend on the dynamic type of the
    // exception.
    c.exception->Report();
    const auto& boxes = plat::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].flags, kReportFlags);
  }
}

TEST_F(ReportTest, SilentReportsShowNothing) {
  const KSTException base;
  const KSTSEException se(0xC0000005u);
  const KSTUserExitException exit;
  const KSTAssertException assertion("file.cpp", 12);
  // A braced list in a range-for needs one element type. &base already has it, and the other
  // pointers are cast to match.
  for (const KSTException* e : {&base, static_cast<const KSTException*>(&se),
                                static_cast<const KSTException*>(&exit), static_cast<const KSTException*>(&assertion)}) {
    e->Report();
  }
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

TEST_F(ReportTest, HugeSizeIsKeptAndShownInDecimal) {
  // The size is 1099511627783. Cut to 32 bits it would be 7, so any narrowing on the way to the
  // text would show.
  const std::size_t size = (std::size_t{1} << 40) + 7;
  KSTNewFailException e(size);
  EXPECT_EQ(e.GetSize(), size);
  e.Report();
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedMessageBoxes()[0].text, "New failed : " + std::to_string(size) + " bytes");
}

TEST(Exceptions, TranslatorThrowsAStructuredExceptionPointer) {
  try {
    // The null second argument shows that the code is carried over without any further exception
    // details.
    KSTTranslateStructuredException(0xC0000094u, nullptr);
    FAIL() << "returned";
  } catch (KSTSEException* e) {
    // This exception is thrown as a pointer, so it must be caught as one, and the handler owns it
    // and has to delete it. The allocation failures below are thrown as objects and caught by
    // reference.
    EXPECT_EQ(e->GetCode(), 0xC0000094u);
    delete e;
  }
}

// A size no allocator can give.
constexpr std::size_t kImpossible = std::size_t{1} << 52;

// Under AddressSanitizer a failed allocation aborts unless it may answer
// null (CTest sets the option).
bool AllocationFailuresReachTheProgram() {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's behaviour is set from outside through the environment, so it can only be asked
  // for at run time.
  const char* options = std::getenv("ASAN_OPTIONS");
  return options && std::strstr(options, "allocator_may_return_null=1");
#else
  return true;
#endif
}
// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// end the test itself.
#define REQUIRE_ALLOCATION_FAILURES() \
  if (!AllocationFailuresReachTheProgram()) GTEST_SKIP() << "needs ASAN_OPTIONS=allocator_may_return_null=1"

TEST(Exceptions, FailedAllocationThrowsNewFailWithTheSize) {
  REQUIRE_ALLOCATION_FAILURES();
  struct Case {
    const char* name;
    void* (*allocate)(std::size_t);
  };
  // The plain, array and over-aligned forms are separate allocation functions, and each has to
  // report the requested size.
  const Case cases[] = {
      {"new", [](std::size_t n) { return ::operator new(n); }},
      {"new[]", [](std::size_t n) { return ::operator new[](n); }},
      {"aligned new", [](std::size_t n) { return ::operator new(n, std::align_val_t{64}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The volatile pointer keeps the call from being optimized away as an unused allocation,
      // which would leave nothing to fail.
      void* volatile p = c.allocate(kImpossible);
      ::operator delete(p);
      FAIL() << "allocated";
    } catch (const KSTNewFailException& e) {
      EXPECT_EQ(e.GetSize(), kImpossible);
    }
  }
}

TEST(Exceptions, FailedAllocationIsAlsoABadAlloc) {
  REQUIRE_ALLOCATION_FAILURES();
  // Code that knows only the standard exception must still be able to handle the failure, so the
  // thrown type has to derive from std::bad_alloc.
  EXPECT_THROW(
      {
        void* volatile p = ::operator new(kImpossible);
        ::operator delete(p);
      },
      std::bad_alloc);
}

TEST(Exceptions, NoThrowAllocationAnswersNull) {
  REQUIRE_ALLOCATION_FAILURES();
  // The nothrow forms must turn the failure into null and let no exception out.
  void* volatile p = ::operator new(kImpossible, std::nothrow);
  EXPECT_EQ(p, nullptr);
  void* volatile q = ::operator new[](kImpossible, std::nothrow);
  EXPECT_EQ(q, nullptr);
  // A size that can be met shows that the nothrow form does not simply answer null every time.
  void* volatile small = ::operator new(16, std::nothrow);
  EXPECT_NE(small, nullptr);
  ::operator delete(small);
}

// Throws a default-built Thrown and tells which branch takes it. The narrower handler has to come
// first, since the base handler would take the non-fatal types as well. A type outside the
// KSTFileException family passes both handlers and fails the test.
template <class Thrown>
bool CaughtAsNonFatal() {
  try {
    throw Thrown();
  } catch (const KSTFileNonFatalException&) {
    return true;
  } catch (const KSTFileException&) {
    return false;
  }
}

TEST(Exceptions, NonFatalBranchCatchesOnlyItsOwn) {
  EXPECT_TRUE(CaughtAsNonFatal<KSTFileFolderNotFoundException>());
  EXPECT_TRUE(CaughtAsNonFatal<KSTFileIncompleteReadException>());
  EXPECT_TRUE(CaughtAsNonFatal<KSTFileNonFatalException>());
  EXPECT_FALSE(CaughtAsNonFatal<KSTFileErrorException>());
  EXPECT_FALSE(CaughtAsNonFatal<KSTFileCorruptFileException>());
  try {
    // Written out by hand because this type is built from a file name and a line, while the helper
    // throws default-built objects.
    throw KSTFileAssertException("reader.cpp", 77);
  } catch (const KSTFileNonFatalException&) {
    FAIL() << "caught as non-fatal";
  } catch (const KSTFileException&) {
  }
}

}  // namespace
