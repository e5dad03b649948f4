/*
 * Checks how a rules document is read and which answer a file gets from it. The tests build JSON
 * with the small helpers, pass it through parse_keep_rules and, for decisions, hand the result to
 * keep_decision, so both steps are exercised together. The global answer is yes unless a document
 * sets it, which is why most rules here say no: a no can then come only from a rule that matched.
 */
#include "core/sync/keep_rules.h"

#include <gtest/gtest.h>

namespace tavlin::sync {
namespace {

using nlohmann::json;

// EXPECT_TRUE does not stop the test, so a failed parse goes on with default rules instead of
// reading an empty optional.
KeepRules rules_of(const json& value) {
  auto parsed = parse_keep_rules(value);
  EXPECT_TRUE(parsed);
  return parsed.value_or(KeepRules{});
}

json rule(const char* scope, const char* path, bool keep) { return {{"scope", scope}, {"path", path}, {"keep", keep}}; }

// Leaves the parts and the label empty, so a match can come only from the path or the bare name.
KeepSubject file_at(const std::string& path, const std::string& name) { return {name, path, {}, std::nullopt, {}}; }

TEST(KeepRulesTest, ParsesTheDocumentShape) {
  EXPECT_FALSE(parse_keep_rules(json::array()));
  EXPECT_FALSE(parse_keep_rules(json("text")));
  // Missing members and a "global" of the wrong type leave the defaults: global yes, no rules.
  for (const json& doc : {json::object(), json{{"rules", json::array()}}, json{{"global", "no"}}}) {
    auto parsed = parse_keep_rules(doc);
    ASSERT_TRUE(parsed) << doc;
    EXPECT_TRUE(parsed->global) << doc;
    EXPECT_TRUE(parsed->rules.empty()) << doc;
  }
  EXPECT_FALSE(rules_of({{"global", false}}).global);

  // Of seven elements two stay. The others fall out for a capitalised scope, a keep that is text,
  // a missing path, a path with nothing but blanks and separators, and an element that is no
  // object.
  KeepRules parsed = rules_of({{"rules", json::array({
                                             rule("folder", " Docs / /Taxes\\", true),
                                             rule("Folder", "docs", true),
                                             {{"scope", "file"}, {"path", "a"}, {"keep", "yes"}},
                                             {{"scope", "file"}, {"keep", true}},
                                             rule("file", " / ", true),
                                             json(5),
                                             rule("file", "ÄRGER.txt", false),
                                         })}});
  ASSERT_EQ(parsed.rules.size(), 2u);
  EXPECT_EQ(parsed.rules[0].parts, (std::vector<std::string>{"docs", "taxes"}));
  EXPECT_EQ(parsed.rules[0].scope, KeepScope::Folder);
  // Lower-casing reaches beyond ASCII: Ä becomes ä.
  EXPECT_EQ(parsed.rules[1].parts, std::vector<std::string>{"ärger.txt"});
  EXPECT_FALSE(parsed.rules[1].keep);
}

TEST(KeepRulesTest, OnlyTheFirst5000ElementsCount) {
  json list = json::array();
  // The 4999 strings are no rules but still use up places, so in.txt is element 5000, the last one
  // looked at, and out.txt is element 5001.
  for (int i = 0; i < 4999; ++i) list.push_back(json("not a rule"));
  list.push_back(rule("file", "in.txt", false));
  list.push_back(rule("file", "out.txt", false));
  KeepRules parsed = rules_of({{"rules", list}});
  EXPECT_FALSE(keep_decision(parsed, file_at("x/in.txt", "in.txt")));
  // Its rule says no, so a yes shows that the rule was never read and the global answer stood.
  EXPECT_TRUE(keep_decision(parsed, file_at("x/out.txt", "out.txt")));
}

// In the last two cases the path form alone would not match: the rule meets the given parts in
// one, and in the other the label put before its parts, photos/2024/a.jpg.
TEST(KeepRulesTest, Decisions) {
  struct Case {
    const char* what;
    json rules;
    KeepSubject subject;
    bool keep;
  } cases[] = {
      {"no rules: the global answer", json::array(), file_at("a/b.txt", "b.txt"), true},
      {"deeper folder rule wins",
       json::array({rule("folder", "docs", false), rule("folder", "docs/taxes", true)}),
       file_at("docs/taxes/2024.pdf", "2024.pdf"), true},
      {"shallower folder rule where no deeper one matches",
       json::array({rule("folder", "docs", false), rule("folder", "docs/taxes", true)}),
       file_at("docs/other/a.pdf", "a.pdf"), false},
      {"equal folder rules, yes then no", json::array({rule("folder", "docs", true), rule("folder", "docs", false)}),
       file_at("docs/a.pdf", "a.pdf"), false},
      {"equal folder rules, no then yes", json::array({rule("folder", "docs", false), rule("folder", "docs", true)}),
       file_at("docs/a.pdf", "a.pdf"), false},
      {"a file rule by name matches in any folder", json::array({rule("file", "report.pdf", false)}),
       file_at("x/y/Report.PDF", "Report.PDF"), false},
      {"a file rule beats a folder rule", json::array({rule("folder", "docs", false), rule("file", "docs/a.pdf", true)}),
       file_at("Docs/A.pdf", "A.pdf"), true},
      {"a file rule's no stays no", json::array({rule("file", "a.pdf", false), rule("file", "docs/a.pdf", true)}),
       file_at("docs/a.pdf", "a.pdf"), false},
      {"a folder rule does not match the file itself", json::array({rule("folder", "docs/a.pdf", false)}),
       file_at("docs/a.pdf", "a.pdf"), true},
      {"no match: global", json::array({rule("folder", "other", false)}), file_at("docs/a.pdf", "a.pdf"), true},
      {"the parts form, lower-cased but not trimmed", json::array({rule("folder", "My Docs", false)}),
       KeepSubject{"a.pdf", "elsewhere/a.pdf", {"MY DOCS", "a.pdf"}, std::nullopt, {}}, false},
      {"the label form", json::array({rule("folder", "photos/2024", false)}),
       KeepSubject{"a.jpg", "/home/ann/Pictures/2024/a.jpg", {}, "Photos", {"2024", "a.jpg"}}, false},
  };
  for (const auto& c : cases) {
    // The document holds no "global" member, so each case falls back to yes.
    KeepRules parsed = rules_of({{"rules", c.rules}});
    EXPECT_EQ(keep_decision(parsed, c.subject), c.keep) << c.what;
  }
  // The table cannot show a global no, so it is checked here with a folder rule that does not
  // match.
  EXPECT_FALSE(keep_decision(rules_of({{"global", false}, {"rules", json::array({rule("folder", "x", true)})}}),
                             file_at("docs/a.pdf", "a.pdf")));
}

}  // namespace
}  // namespace tavlin::sync
