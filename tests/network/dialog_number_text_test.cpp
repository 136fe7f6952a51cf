// The dialogs' number texts: only plain decimal numbers are read (no "nan", "inf" or hex floats,
// which would pass every range check), values stay finite floats, and printing is "%.*f" of the
// C locale, cut to the buffer.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <string>

#include "network/number_text.h"

namespace {

TEST(DialogNumberText, DecimalValueReadsOnlyPlainDecimals)
{
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"12", 12.0},       {" \t-3.5", -3.5},  {"+2e3", 2000.0},    {"1E-2", 0.01},   {"3.7x", 3.7},
      {"5.", 5.0},        {"3.5e", 3.5},      {"3.5e+", 3.5},      {"2e-x", 2.0},    {"1,5", 1.0},
      {"", 0.0},          {"-", 0.0},         {".5", 0.5},          {"nan", 0.0},     {"-inf", 0.0},
      {"infinity", 0.0},  {"0x1p3", 0.0},     {"x12", 0.0},        {"1e39", FLT_MAX}, {"-1e400", -FLT_MAX},
      {"1e-400", 0.0},    {"0000012.50", 12.5},
      // The ways people type a number without a leading or trailing digit.
      {".707", 0.707},    {"-.5", -0.5},      {" +.25", 0.25},     {"5.", 5.0},      {".", 0.0},
      {"-.", 0.0},        {"..5", 0.0},       {".e3", 0.0},        {".5e1", 5.0},
  };
  for (const Case& c : cases) EXPECT_EQ(decimalValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(DialogNumberText, IntegerValueReadsSignAndDigits)
{
  EXPECT_EQ(integerValue("3.7"), 3);
  EXPECT_EQ(integerValue("  -12x"), -12);
  EXPECT_EQ(integerValue("+4"), 4);
  EXPECT_EQ(integerValue("nan"), 0);
  EXPECT_EQ(integerValue(""), 0);
  EXPECT_EQ(integerValue("99999999999"), INT_MAX);
  EXPECT_EQ(integerValue("-99999999999"), INT_MIN);
}

TEST(DialogNumberText, FormatFixedPrintsLikePrintfInTheCLocale)
{
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {1.0, 6, "1.000000"},
      {2.5, 0, "2"},                   // halfway: to even, as printf
      {3.5, 0, "4"},
      {-0.05, 1, "-0.1"},              // -0.05 lies just beyond the half
      {34.4, 4, "34.4000"},
      {FLT_MAX, 6, "340282346638528859811704183484516925440.000000"},
      {-1e30f, 6, "-1000000015047466219876688855040.000000"},
  };
  for (const Case& c : cases) {
    char text[kNumberTextSize];
    EXPECT_EQ(formatFixed(text, c.value, c.decimals), std::string(c.text).size());
    EXPECT_STREQ(text, c.text);
  }
  char small[5];
  EXPECT_EQ(formatFixed(small, 123456.0, 0), 4u);
  EXPECT_STREQ(small, "1234");
  char cut[kNumberTextSize] = "10.000000";
  cutText(cut, 4);
  EXPECT_STREQ(cut, "10.0");
}

}  // namespace
