#include "store/echo/ibol_body.h"

#include <gtest/gtest.h>

namespace quilltag::testing {
namespace {

TEST(IbolBody, FieldsAreFoundInAnyCaseCleanedAndBounded) {
  struct Case {
    const char* what;
    std::vector<std::string_view> lines;
    IbolBody body;
  } cases[] = {
      {"plain",
       {"Author: Rita", "Source: Rita's Place", "Oneliner: hi"},
       {"Rita", "Rita's Place", {"hi"}}},
      {"any case, blanks around",
       {" AUTHOR:  Rita ", "source:Place", "ONELINER:   hi  "},
       {"Rita", "Place", {"hi"}}},
      {"the first non-empty Author and Source count",
       {"Author:", "Author: Rita", "Author: Mallory", "Source: A", "Source: B", "Oneliner: x"},
       {"Rita", "A", {"x"}}},
      {"LF alone ends a line too",
       {"Author: Rita\nSource: Place\nOneliner: one\nOneliner: two"},
       {"Rita", "Place", {"one", "two"}}},
      {"escape sequences and control bytes go",
       {"Author: \x1b[1;31mRi\x07ta\x1b[", "Source: \x7fPla\x1b[0mce", "Oneliner: a\tb\x1b[2J"},
       {"Rita", "Place", {"a b"}}},
      {"not a field: no colon right after the name, or another name",
       {"Authors: x", "Author : y", "From: z", "Oneliner hi"},
       {"", "", {}}},
      {"empty Oneliner lines are skipped",
       {"Oneliner:", "Oneliner:  ", "Oneliner: x"},
       {"", "", {"x"}}},
  };
  for (const Case& c : cases) {
    IbolBody body = ReadIbolBody(c.lines);
    EXPECT_EQ(body.author, c.body.author) << c.what;
    EXPECT_EQ(body.source, c.body.source) << c.what;
    EXPECT_EQ(body.oneliners, c.body.oneliners) << c.what;
  }
}

TEST(IbolBody, LongFieldsAreCutAndAtMostTenPartsKept) {
  std::vector<std::string> owned = {"Author: " + std::string(100, 'a'),
                                    "Source: " + std::string(100, 's')};
  for (int k = 0; k < 12; ++k) owned.push_back("Oneliner: " + std::string(300, 'o'));
  std::vector<std::string_view> lines(owned.begin(), owned.end());
  IbolBody body = ReadIbolBody(lines);
  EXPECT_EQ(body.author, std::string(kIbolAuthorBytes, 'a'));
  EXPECT_EQ(body.source, std::string(kIbolSourceBytes, 's'));
  ASSERT_EQ(body.oneliners.size(), kIbolOnelinerLimit);
  EXPECT_EQ(body.oneliners[9], std::string(kIbolOnelinerBytes, 'o'));
}

TEST(IbolBody, WrittenAsOneFieldALineAndMatchedWithoutRegardToCase) {
  EXPECT_EQ(EncodeIbolBody({"Quill", "The Quill BBS", {"|04Hi"}}),
            "Author: Quill\rSource: The Quill BBS\rOneliner: |04Hi\r");
  EXPECT_TRUE(IsIbolMessage("IBBS1LINE", "InterBBS Oneliner"));
  EXPECT_TRUE(IsIbolMessage(" ibbs1line ", "INTERBBS ONELINER"));
  EXPECT_FALSE(IsIbolMessage("IBBS1LINE", "InterBBS Oneliners"));
  EXPECT_FALSE(IsIbolMessage("All", "InterBBS Oneliner"));
  EXPECT_FALSE(IsIbolMessage("ibbslastcall", "ibbslastcall-data"));
}

}  // namespace
}  // namespace quilltag::testing
