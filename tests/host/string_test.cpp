// maxon::String in UTF-8, and console output with "@" placeholders.
#include <cinema/cinema.h>
#include <maxon/critical_output.h>

#include "host_testing.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using maxon::String;

TEST(String, Utf8RoundTripsAndCountsCodePoints) {
  struct Case {
    const char* in;
    const char* out;
    long length;
  };
  // Lengths count code points: the dash takes three bytes but adds one, so 17 bytes give 15.
  // Malformed input becomes U+FFFD, one for each byte of the overlong and surrogate forms, but
  // only one for the two-byte cut sequence, hence 4 + 1 = 5.
  const Case cases[] = {
      {"", "", 0},
      {"Projector", "Projector", 9},
      {"update \xE2\x80\x94 plugin", "update \xE2\x80\x94 plugin", 15},      // U+2014
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 3},                         // été
      {"\xF0\x9F\x8E\xA5", "\xF0\x9F\x8E\xA5", 1},                           // 4-byte sequence
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b", 3},                                 // stray byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},                           // overlong '/'
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},           // surrogate
      {"cut \xE2\x80", "cut \xEF\xBF\xBD", 5},                               // truncated at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const String s(c.in);
    EXPECT_EQ(s.GetUtf8(), c.out);
    EXPECT_EQ(s.GetLength(), c.length);
    // The caller owns this copy; DeleteMem releases it and also sets the pointer to null.
    char* copy = s.GetCStringCopy(maxon::STRINGENCODING::UTF8);
    EXPECT_STREQ(copy, c.out);
    maxon::DeleteMem(copy);
    EXPECT_EQ(copy, nullptr);
  }
}

TEST(String, EditsWorkOnCodePoints) {
  String s("Gruppe \xE2\x80\x94 A\xC3\xA9");
  // "Gruppe " fills indexes 0 to 6, so the dash is at 7.
  EXPECT_EQ(s[7], U'\u2014');
  // Reading past the end gives 0.
  EXPECT_EQ(s[100], 0u);
  s.Erase(s.GetLength() - 1, 1);  // removes "é" whole, not one of its bytes
  EXPECT_EQ(s.GetUtf8(), "Gruppe \xE2\x80\x94 A");
  EXPECT_EQ(s.GetMid(7, 1).GetUtf8(), "\xE2\x80\x94");
  // Positions are code points as well: "A" is at 9, though its byte offset is 11.
  EXPECT_EQ(s.Find(String("A")), 9);
  EXPECT_EQ(s.Find(String("zz")), -1);
  String t;
  t.AppendChar(U'\u00D7');
  // The expected literal is split because "\x97" followed directly by 4 would be read as one
  // longer hex escape.
  EXPECT_EQ((String("3") + t + String("4")).GetUtf8(), "3\xC3\x97" "4");
  // A start beyond the end leaves the string as it was.
  EXPECT_EQ(String("abc").Erase(5, 2).GetUtf8(), "abc");
  // XBIT takes each byte as a character, where UTF-8 would give a length of 1.
  EXPECT_EQ(String("\xC3\xA9", 2, maxon::STRINGENCODING::XBIT).GetLength(), 2);  // two Latin-1 bytes
}

TEST(String, NumbersIgnoreTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the text that old points to.
  const std::string saved = old ? old : "C";
  // German writes a decimal comma, so a conversion that followed the locale would give "0,5".
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing; the result must not depend on it
  EXPECT_EQ(String::FloatToString(0.5).GetUtf8(), "0.5");
  EXPECT_EQ(String::FloatToString(2.0 / 3.0, 3).GetUtf8(), "0.667");
  EXPECT_EQ(String::IntToString(-42).GetUtf8(), "-42");
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Console, FillsPlaceholdersInOrderAndKeepsLinesInOrder) {
  hosttest::EchoConsole(false);
  hosttest::ClearConsole();
  maxon::DiagnosticOutput("Plugin path: @", String("/opt/plug"));
  maxon::ApplicationOutput("[Projector] database @ uses schema @.@ but this plugin supports schema @.x \xE2\x80\x94 update the plugin",
                           "/db/p.db", 2, 0, 1);
  // One argument for two placeholders: the second "@" stays in the text.
  maxon::ApplicationOutput("left over @ @", 1.5);
  // An argument without a placeholder is dropped.
  maxon::ApplicationOutput("no placeholder", 7);
  const auto lines = hosttest::ConsoleLines();
  // This must stop the test on a mismatch, since the lines below index up to 3.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].kind, maxon::OUTPUT::DIAGNOSTIC);
  EXPECT_EQ(lines[0].text, "Plugin path: /opt/plug");
  EXPECT_EQ(lines[1].text,
            "[Projector] database /db/p.db uses schema 2.0 but this plugin supports schema 1.x \xE2\x80\x94 update the plugin");
  EXPECT_EQ(lines[2].text, "left over 1.5 @");
  EXPECT_EQ(lines[3].text, "no placeholder");
}

// A quiet console writes only the lines that say why something failed; an echoing one
// writes every line once.
TEST(Console, QuietConsoleStillWritesCriticalLines) {
  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "echo" : "quiet");
    hosttest::EchoConsole(echo);
    hosttest::ClearConsole();
    ::testing::internal::CaptureStderr();
    maxon::ApplicationOutput("summary line");
    maxon::CriticalOutput("Run failed: @", String("no folder"));
    maxon::DiagnosticOutput("diagnostic line");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, echo ? "summary line\nRun failed: no folder\ndiagnostic line\n" : "Run failed: no folder\n");
    // Echoing affects only stderr; the console keeps all three lines in both modes.
    EXPECT_EQ(hosttest::ConsoleTexts(),
              (std::vector<std::string>{"summary line", "Run failed: no folder", "diagnostic line"}));
  }
  // The last pass leaves echoing on, so it is turned off again here.
  hosttest::EchoConsole(false);
}

TEST(Console, LinesFromManyThreadsAreAllKept) {
  hosttest::EchoConsole(false);
  hosttest::ClearConsole();
  ASSERT_TRUE(maxon::ParallelFor::Dynamic(0, 200, [](maxon::Int i) { maxon::ApplicationOutput("line @", i); }));
  // Threads may write in any order, so only the number of lines is checked: 0 to 199 makes 200.
  EXPECT_EQ(hosttest::ConsoleLines().size(), 200u);
}

} // namespace
