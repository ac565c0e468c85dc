// The web-platform-tests URL vectors, one test row per case. Every row's name is its index in
// the file; a failing row prints its input.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "url/form_urlencoded.h"
#include "url/url.h"

namespace tidewell::url {
namespace {

using nlohmann::json;

json load(const char* file) {
  const std::string path = std::string(TIDEWELL_TESTDATA_DIR) + "/wpt-url/" + file;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot open " << path;
    return json::array();
  }
  return json::parse(in);
}

// The test objects of a vector file; the strings between them are comments.
std::vector<json> cases(const char* file) {
  std::vector<json> out;
  for (auto& item : load(file)) {
    if (item.is_object()) out.push_back(std::move(item));
  }
  return out;
}

// The vectors' strings, as strings: comparing a std::string with a json value directly depends on
// which comparison operators the JSON library declares, and those changed between its versions.
std::string text(const json& value) { return value.get<std::string>(); }

std::string row_name(const testing::TestParamInfo<json>& info) { return "case_" + std::to_string(info.index); }

// ---- urltestdata.json ------------------------------------------------------------------------

class UrlTestData : public testing::TestWithParam<json> {};

std::string with_prefix(const char* prefix, std::optional<std::string_view> text) {
  return text && !text->empty() ? prefix + std::string(*text) : std::string();
}

TEST_P(UrlTestData, ParsesAsExpected) {
  const json& t = GetParam();
  const std::string input = t["input"];
  SCOPED_TRACE("input: " + input + "  base: " + t["base"].dump());
  const bool expect_failure = t.value("failure", false);

  std::optional<ParseResult> base;
  if (!t["base"].is_null()) {
    base.emplace(Url::parse(t["base"].get<std::string>()));
    if (!*base) {
      EXPECT_TRUE(expect_failure) << "the base does not parse";
      return;
    }
  }
  const ParseResult result = Url::parse(input, base ? &base->value() : nullptr);
  if (expect_failure) {
    EXPECT_FALSE(result) << "parsed as " << (result ? result->href() : "");
    // "relativeTo": the input fails only for want of a base; against a base with a path of
    // the matching kind it parses ("any-base": against one with an opaque path too).
    if (t.contains("relativeTo")) {
      bool parses_against_some_base = false;
      for (const char* base_text :
           {"http://example.org/dir/file", "https://example.org/dir/file", "file:///C:/dir/file"}) {
        const Url hierarchical = Url::parse(base_text).value();
        parses_against_some_base |= Url::parse(input, &hierarchical).has_value();
      }
      EXPECT_TRUE(parses_against_some_base) << "against a base with a path";
      if (text(t["relativeTo"]) == "any-base") {
        const Url opaque = Url::parse("sc:opaque").value();
        EXPECT_TRUE(Url::parse(input, &opaque)) << "against a base with an opaque path";
      }
    }
    return;
  }
  ASSERT_TRUE(result) << "failed: " << describe(result.error());
  const Url& url = *result;
  const std::string hostname(url.host().value_or(""));
  const std::string port = url.port() ? std::to_string(*url.port()) : "";
  EXPECT_EQ(url.href(), text(t["href"]));
  EXPECT_EQ(std::string(url.scheme()) + ":", text(t["protocol"]));
  EXPECT_EQ(url.username(), text(t["username"]));
  EXPECT_EQ(url.password(), text(t["password"]));
  EXPECT_EQ(hostname, text(t["hostname"]));
  EXPECT_EQ(port.empty() ? hostname : hostname + ":" + port, text(t["host"]));
  EXPECT_EQ(port, text(t["port"]));
  EXPECT_EQ(url.path(), text(t["pathname"]));
  EXPECT_EQ(with_prefix("?", url.query()), text(t["search"]));
  EXPECT_EQ(with_prefix("#", url.fragment()), text(t["hash"]));
  if (t.contains("origin")) {
    EXPECT_EQ(url.origin(), text(t["origin"]));
  }
  if (t.contains("searchParams")) {
    EXPECT_EQ(form_urlencoded_serialize(form_urlencoded_parse(url.query().value_or(""))), text(t["searchParams"]));
  }
  // The serialisation is a fixed point of the parser.
  const ParseResult again = Url::parse(url.href());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->href(), url.href());
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, testing::ValuesIn(cases("urltestdata.json")), row_name);

// ---- toascii.json and IdnaTestV2-removed.json: hosts of https URLs --------------------------

class ToAscii : public testing::TestWithParam<json> {};

TEST_P(ToAscii, HostOfHttpsUrl) {
  const json& t = GetParam();
  const std::string input = t["input"];
  SCOPED_TRACE("input: " + input + (t.contains("comment") ? "  (" + t["comment"].get<std::string>() + ")" : ""));
  const ParseResult result = Url::parse("https://" + input + "/x");
  if (t["output"].is_null()) {
    EXPECT_FALSE(result) << "parsed as " << (result ? result->href() : "");
    return;
  }
  ASSERT_TRUE(result) << "failed: " << describe(result.error());
  EXPECT_EQ(result->host().value_or("<none>"), text(t["output"]));
  EXPECT_EQ(result->path(), "/x");
}

INSTANTIATE_TEST_SUITE_P(Wpt, ToAscii, testing::ValuesIn(cases("toascii.json")), row_name);
INSTANTIATE_TEST_SUITE_P(WptIdnaRemoved, ToAscii, testing::ValuesIn(cases("IdnaTestV2-removed.json")), row_name);

// ---- urlencoded-parser.json -------------------------------------------------------------------

class UrlencodedParser : public testing::TestWithParam<json> {};

TEST_P(UrlencodedParser, Pairs) {
  const json& t = GetParam();
  const std::string input = t["input"];
  SCOPED_TRACE("input: " + input);
  QueryPairs expected;
  for (const auto& pair : t["output"]) expected.emplace_back(text(pair[0]), text(pair[1]));
  const QueryPairs pairs = form_urlencoded_parse(input);
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(form_urlencoded_parse(form_urlencoded_serialize(pairs)), pairs) << "serialise round trip";
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlencodedParser, testing::ValuesIn(cases("urlencoded-parser.json")), row_name);

}  // namespace
}  // namespace tidewell::url
