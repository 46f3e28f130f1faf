// ZpString: the two empty forms, counted copies, appends, comparisons, and
// assignments whose source lies inside the string itself.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/zp_string.h"

namespace {

// Building a std::string from a null pointer is undefined, so a string without text gets a marker.
// The marker also keeps that form distinct from an empty text in comparisons.
std::string Text(const ZpString& s) { return s.GetText() ? std::string(s.GetText()) : std::string("<null>"); }

TEST(ZpString, EmptyFormsAreAlike) {
  const ZpString none;
  const ZpString fromNull(static_cast<const char*>(nullptr));
  const ZpString fromEmpty("");
  EXPECT_EQ(none.GetText(), nullptr);
  EXPECT_EQ(fromNull.GetText(), nullptr);
  ASSERT_NE(fromEmpty.GetText(), nullptr);
  EXPECT_EQ(fromEmpty.GetText()[0], '\0');
  // One form has a text pointer and the other has none, yet length and comparisons must not tell
  // them apart. Callers that read GetText directly still have to expect null.
  for (const ZpString* s : {&none, &fromNull, &fromEmpty}) {
    EXPECT_EQ(s->GetLength(), 0);
    EXPECT_TRUE(s->Equals(""));
    EXPECT_FALSE(s->Equals("x"));
    EXPECT_TRUE(s->Equals(none));
    EXPECT_TRUE(s->Equals(fromEmpty));
    EXPECT_FALSE(s->Differs(fromNull));
  }
}

TEST(ZpString, AssignmentForms) {
  struct Case {
    const char* name;
    ZpString value;
    const char* text;  // nullptr: no text held
    int length;
  };
  // Five bytes are passed with a NUL at index 2. The text ends there, so the length becomes 2 and
  // not the count that was given.
  const char bytes[] = {'a', 'b', '\0', 'c', 'd'};
  const Case cases[] = {
      {"text", ZpString("hello"), "hello", 5},
      {"counted", ZpString("hello", 3), "hel", 3},
      {"counted with a NUL inside", ZpString(bytes, 5), "ab", 2},
      {"counted zero", ZpString("hello", 0), nullptr, 0},
      {"counted negative assigns nothing", ZpString("hello", -4), nullptr, 0},
      {"copy of empty holds no text",
       [] {
         // Copying does not preserve the form: the source holds an empty text, while the copy
         // holds no text at all.
         const ZpString empty("");
         ZpString copy(empty);
         return copy;
       }(),
       nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.GetLength(), c.length);
    if (c.text) {
      ASSERT_NE(c.value.GetText(), nullptr);
      EXPECT_STREQ(c.value.GetText(), c.text);
    } else {
      EXPECT_EQ(c.value.GetText(), nullptr);
    }
  }
}

TEST(ZpString, AssignReplacesAndFreeEmpties) {
  ZpString s("first");
  s.Assign("second one");
  EXPECT_EQ(Text(s), "second one");
  EXPECT_EQ(s.GetLength(), 10);
  // Assigning null drops the old text and leaves the string in the same state as Free does below.
  s.Assign(static_cast<const char*>(nullptr));
  EXPECT_EQ(s.GetText(), nullptr);
  s = "again";
  s.Free();
  EXPECT_EQ(s.GetText(), nullptr);
  EXPECT_EQ(s.GetLength(), 0);
}

// In these assignments the source is the string's own text or part of it, so the characters must
// be secured before the old text is released or overwritten.
TEST(ZpString, AssignFromItselfKeepsTheText) {
  ZpString s("abcdef");
  s.Assign(s);
  EXPECT_EQ(Text(s), "abcdef");
  ZpString& alias = s;
  s = alias;
  EXPECT_EQ(Text(s), "abcdef");

  s.Assign(s.GetText());
  EXPECT_EQ(Text(s), "abcdef");
  // Skips two characters of "abcdef", leaving "cdef". The counted form below then takes two
  // characters from index 1 of that, "de".
  s.Assign(s.GetText() + 2);
  EXPECT_EQ(Text(s), "cdef");
  EXPECT_EQ(s.GetLength(), 4);
  s.Assign(s.GetText() + 1, 2);
  EXPECT_EQ(Text(s), "de");
}

TEST(ZpString, Appends) {
  struct Case {
    const char* name;
    const char* start;
    const char* appended;
    const char* expected;
  };
  const Case cases[] = {
      {"two texts", "ab", "cd", "abcd"},
      {"empty text", "ab", "", "ab"},
      {"null text", "ab", nullptr, "ab"},
      {"onto null", nullptr, "cd", "cd"},
  };
  // Each row runs through both overloads, from a plain pointer and from a ZpString, since a null
  // text can reach Append either way.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZpString a(c.start);
    a.Append(c.appended);
    EXPECT_EQ(Text(a), c.expected);
    EXPECT_EQ(a.GetLength(), static_cast<int>(std::strlen(c.expected)));
    ZpString b(c.start);
    b.Append(ZpString(c.appended));
    EXPECT_EQ(Text(b), c.expected);
  }
  ZpString self("xy");
  // The source grows along with the target here, so its length has to be fixed before copying:
  // "xy" becomes "xyxy" and must stop there. The next append reads from the middle of the text
  // being extended.
  self.Append(self);
  EXPECT_EQ(Text(self), "xyxy");
  self.Append(self.GetText() + 2);
  EXPECT_EQ(Text(self), "xyxyxy");
}

TEST(ZpString, EqualsIsCaseSensitiveAndCountsLength) {
  const char bytes[] = {'a', 'b', '\0', 'c'};
  EXPECT_TRUE(ZpString("abc").Equals(ZpString("abc")));
  EXPECT_FALSE(ZpString("abc").Equals(ZpString("ABC")));
  EXPECT_FALSE(ZpString("abc").Equals(ZpString("ab")));
  EXPECT_TRUE(ZpString("abc").Differs(ZpString("abd")));
  EXPECT_TRUE(ZpString("abc").Equals("abc"));
  EXPECT_FALSE(ZpString("abc").Equals("abcd"));
  // The byte after the NUL plays no part, so four counted bytes compare equal to a text of two.
  EXPECT_TRUE(ZpString(bytes, 4).Equals("ab"));
}

TEST(ZpString, CopiesAndMovesAreIndependent) {
  ZpString a("text");
  ZpString b(a);
  // Changing the copy must leave the original's text alone, so the two cannot write to shared
  // characters.
  b.Append("!");
  EXPECT_EQ(Text(a), "text");
  EXPECT_EQ(Text(b), "text!");
  ZpString c(std::move(b));
  EXPECT_EQ(Text(c), "text!");
  EXPECT_EQ(b.GetLength(), 0);  // NOLINT: moved-from is empty
}

}  // namespace
