// The encoding table (tests/data/encodings.txt) judged by the layer and by
// kestrune-cli's warning, which must agree with it and so with each other;
// the window's document load is held to it in ui/uDocumentEncoding_test.cpp
// and the page's core in web/test/page.test.mjs.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "uCli.h"
#include "uEncodingTable.h"
#include "uMMLCnv.h"
#include "uSourceText.h"

namespace {

// Whether kestrune-cli --check warns that bytes look saved as UTF-8.
bool CliWarnsUtf8(const std::string& bytes) {
  std::istringstream in(bytes);
  std::ostringstream out;
  std::ostringstream err;
  RunCli({"kestrune-cli", "--check", "--diagnostics-format=json", "-"}, in, out, err);
  return err.str().find("\"code\": " + std::to_string(kLooksLikeUtf8)) != std::string::npos;
}

TEST(EncodingAgreement, LayerAndCommandLineJudgeTheTableAlike) {
  const auto cases = EncodingCases();
  ASSERT_GE(cases.size(), 10u);
  for (const TEncodingCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.judgement, EncodingName(SourceEncoding(c.bytes)));
    EXPECT_EQ(c.judgement == "UTF-8", CliWarnsUtf8(c.bytes));
  }
}

}  // namespace
