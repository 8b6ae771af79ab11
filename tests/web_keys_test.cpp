// The page's key names (KeyboardEvent.code) as scan-code set 1.
#include <gtest/gtest.h>

#include <string>

#include "platform/kbd.h"
#include "platform/web/keys_web.h"

// Every key the headless scripts can name has the same code from the page as
// from the keyboard controller's own name table.
TEST(WebKeys, SameCodesAsTheScriptNames) {
  // Each case pairs a page code with the name the keyboard controller's table knows, so
  // WebKey_ToSet1 is checked against Kbd_LookupName rather than against a second hand-written list
  // of codes.
  struct Case {
    std::string page, script;
  };
  std::vector<Case> cases = {{"Enter", "Return"}, {"Escape", "Escape"}, {"Tab", "Tab"},  {"Space", "Space"},
                             {"ArrowUp", "Up"},   {"ArrowDown", "Down"}, {"ArrowLeft", "Left"}, {"ArrowRight", "Right"}};
  // The loops add the letters, the digits and F1 to F10 to the eight named keys: 8 + 26 + 10 + 10
  // = 54 cases, each checked on its make code and its extended flag.
  for (char c = 'A'; c <= 'Z'; ++c) cases.push_back({std::string("Key") + c, std::string(1, c)});
  for (char c = '0'; c <= '9'; ++c) cases.push_back({std::string("Digit") + c, std::string(1, c)});
  for (int f = 1; f <= 10; ++f) cases.push_back({"F" + std::to_string(f), "F" + std::to_string(f)});
  for (const Case& c : cases) {
    uint8_t want = 0, got = 0;
    bool wantExt = false, gotExt = false;
    // A name either side does not know ends the test at once, with that name in the message.
    ASSERT_TRUE(Kbd_LookupName(c.script, &want, &wantExt)) << c.script;
    ASSERT_TRUE(WebKey_ToSet1(c.page, &got, &gotExt)) << c.page;
    EXPECT_EQ(got, want) << c.page;
    EXPECT_EQ(gotExt, wantExt) << c.page;
  }
}

TEST(WebKeys, ExtendedBlockAndUnknownKeys) {
  struct Case {
    const char* code;
    bool known;
    uint8_t make;
    bool ext;
  };
  // The unknown rows are near misses that must be refused: a lowercase letter, two letters, the
  // bare prefixes "Key" and "Digit", F0, F13, a key outside the table and the empty string.
  const Case cases[] = {
      {"NumpadEnter", true, 0x1C, true}, {"ControlRight", true, 0x1D, true}, {"F11", true, 0x57, false},
      {"F12", true, 0x58, false},        {"Delete", true, 0x53, true},       {"Numpad0", true, 0x52, false},
      {"F13", false, 0, false},          {"F0", false, 0, false},            {"Key", false, 0, false},
      {"Keya", false, 0, false},         {"KeyAB", false, 0, false},         {"Digit", false, 0, false},
      {"MetaLeft", false, 0, false},     {"", false, 0, false},
  };
  for (const Case& c : cases) {
    uint8_t make = 0;
    bool ext = false;
    EXPECT_EQ(WebKey_ToSet1(c.code, &make, &ext), c.known) << c.code;
    // After a false return only the return value is checked, not the outputs.
    if (!c.known) continue;
    EXPECT_EQ(make, c.make) << c.code;
    EXPECT_EQ(ext, c.ext) << c.code;
  }
}
