// The refusals of every own-form fuse, generated from the forms the tables register: each
// attribute left out, each value one past its type's range, each element that may stand once
// (or once per key) repeated and each required element left out, in a document the font's own
// dump wrote. Every such document is refused by the form with a text that names the element and
// its line; a sample of them goes through the fuse: exit status 1, the same text, the font as it
// was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "KolmHex.h"
#include "RunProgram.h"
#include "SbitFixtures.h"
#include "SfntBuilder.h"
#include "TableRegistry.h"
#include "TestSupport.h"
#include "XmlDocument.h"

namespace {

namespace form = kolm::xml::form;
using kolmtest::BigEndian;
using kolmtest::RunKolmxml;
using kolmtest::RunResult;
using kolmtest::Tag;
using Bytes = std::vector<uint8_t>;

Bytes TestFont(const char* name) { return kolmtest::ReadFile(kolmtest::DataPath(std::string("fonts/") + name)); }

Bytes SmallFont(std::vector<kolmtest::SfntTable> extra) {
  extra.push_back({Tag("head"), kolmtest::HeadTable(1000)});
  extra.push_back({Tag("maxp"), kolmtest::MaxpTable(4)});
  std::sort(extra.begin(), extra.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
  return kolmtest::BuildSfnt(extra);
}

// A font that holds the table, and for a table the font does not hold yet, an own-form document
// fused into it first; "EBLC" stands for every tag of the bitmap tables' one form.
struct Source {
  const char* tag;
  std::function<Bytes()> font;
  const char* document = nullptr;
  // The fuse checks the document and stores nothing: exit status 1 for the dump as it stands too.
  bool storesNothing = false;
};

const Source kSources[] = {
    {"head", [] { return TestFont("TestGLYFOne.ttf"); }},
    {"bhed", [] { return SmallFont({{Tag("bhed"), kolmtest::HeadTable(1000)}}); }},
    {"hhea", [] { return TestFont("TestGLYFOne.ttf"); }},
    {"vhea", [] { return TestFont("TestGVAROne.ttf"); }},
    {"maxp", [] { return TestFont("TestGLYFOne.ttf"); }},
    {"OS/2", [] { return TestFont("TestGLYFOne.ttf"); }},
    {"post", [] { return TestFont("TestGLYFOne.ttf"); }},
    {"name", [] { return TestFont("TestGLYFOne.ttf"); }},
    {"cmap", [] { return TestFont("TestGLYFOne.ttf"); }},
    {"hmtx", [] { return TestFont("TestGLYFOne.ttf"); }},
    {"vmtx", [] { return TestFont("TestGVAROne.ttf"); }},
    {"glyf", [] { return TestFont("TestGLYFOne.ttf"); }},
    {"loca", [] { return TestFont("TestGLYFOne.ttf"); }},
    {"hdmx",
     [] { return SmallFont({{Tag("hdmx"), BigEndian().U16(0).U16(1).U32(8).U8(12).U8(7).U8(1).U8(2).U8(3).U8(4).Zeros(2)}}); }},
    {"gasp", [] { return TestFont("TestAVAR.ttf"); }},
    {"fvar", [] { return TestFont("TestGVAROne.ttf"); }},
    {"avar", [] { return TestFont("TestAVAR.ttf"); }},
    {"gvar", [] { return TestFont("TestGVAROne.ttf"); }, nullptr, true},
    {"kern", [] { return TestFont("TestKERNOne.otf"); }},
    {"feat", [] { return TestFont("aat-feat.ttf"); }},
    {"prop", [] { return TestFont("prop-sample.ttf"); }},
    {"opbd", [] { return SmallFont({}); },
     "<OPBDTable version=\"1.0\" format=\"0\">\n<sideValues glyphRefID=\"1\" left=\"-3\" top=\"5\" "
     "right=\"2\" bottom=\"-1\"/>\n</OPBDTable>\n"},
    {"EBLC", [] { return sbittest::BitmapFont(13, sbittest::EveryFormat(), true); }},
    {"Zapf", [] { return SmallFont({{Tag("post"), BigEndian().U32(0x00030000).Zeros(28)},
                                    {Tag("Zapf"), kolmtest::SmallZapfTable()}}); }},
};

uint32_t TagOf(const char* text) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
         uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

void PrintTo(const Source& source, std::ostream* out) { *out << source.tag; }

const Source* FindSource(uint32_t tag) {
  for (const Source& source : kSources) {
    if (TagOf(source.tag) == tag) return &source;
  }
  return nullptr;
}

// A text of the type one past its range (and, for a number that cannot be negative, -1); none
// for a type whose texts the document's own code reads.
std::vector<std::string> PastRange(const form::Type& type) {
  switch (type.kind) {
    case form::ValueKind::kNumber:
    case form::ValueKind::kWordOrNumber: {
      const kolm::values::NumberFormat& number = type.number;
      const int64_t past = number.maximum + 1;
      std::vector<std::string> texts;
      if (number.form == kolm::values::NumberForm::kHex) {
        texts.push_back("0x" + kolm::hex::Number(static_cast<uint64_t>(past), 1));
      } else if (number.form == kolm::values::NumberForm::kFixed) {
        char text[64];
        const double value = static_cast<double>(past) / static_cast<double>(int64_t{1} << number.fractionBits);
        texts.emplace_back(text, std::to_chars(text, text + sizeof text, value).ptr);
      } else {
        texts.push_back(std::to_string(past));
      }
      if (number.minimum == 0 && number.form != kolm::values::NumberForm::kHex) texts.push_back("-1");
      return texts;
    }
    case form::ValueKind::kWord:
      return {"noSuchWord"};
    case form::ValueKind::kFlags:
      return {"noSuchFlag"};
    case form::ValueKind::kTag:
      return {"abcde"};
    default:
      return {};
  }
}

struct Case {
  std::string what;
  std::string document;
  std::vector<std::string> said;  // texts the report holds
};

size_t LineAt(const std::string& text, size_t at) {
  return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(at), '\n'));
}

// The first element of the name: where its start tag begins and where the element ends; npos
// when the document has none.
struct Found {
  size_t start = std::string::npos, tagEnd = 0, end = 0;
};
Found FindElement(const std::string& document, const std::string& name, size_t from = 0,
                  size_t to = std::string::npos) {
  Found found;
  for (size_t at = document.find("<" + name, from); at != std::string::npos && at < to;
       at = document.find("<" + name, at + 1)) {
    const char next = document[at + 1 + name.size()];
    if (next != ' ' && next != '>' && next != '/' && next != '\n' && next != '\t') continue;
    found.start = at;
    found.tagEnd = document.find('>', at) + 1;
    if (document[found.tagEnd - 2] == '/') {
      found.end = found.tagEnd;
    } else {
      const size_t close = document.find("</" + name + ">", found.tagEnd);
      found.end = close == std::string::npos ? std::string::npos : close + name.size() + 3;
    }
    return found;
  }
  return found;
}

// The cases of the element's first occurrence inside its parent's (from..to), then of what it
// holds. A form of the same name as one met before (the default glyph's properties beside a
// glyph's) is passed over: its first occurrence could be the other's.
void AddCases(const std::string& document, const form::Element& element, const form::Child* asChild,
              const form::Element* parent, size_t from, size_t to, std::set<std::string>& seen,
              std::vector<Case>& cases) {
  const std::string name = element.name;
  if (!seen.insert(name).second) return;
  const Found found = FindElement(document, name, from, to);
  if (found.start != std::string::npos && found.end != std::string::npos) {
    const std::string line = "line " + std::to_string(LineAt(document, found.start)) + ": ";
    for (const form::Attribute& attribute : element.attributes) {
      // The attribute in the start tag, after a blank (a dump may give each its own line).
      const std::string key = std::string(attribute.name) + "=\"";
      size_t at = document.find(key, found.start);
      while (at != std::string::npos && at < found.tagEnd && !std::isspace(static_cast<unsigned char>(document[at - 1]))) {
        at = document.find(key, at + 1);
      }
      if (at == std::string::npos || at > found.tagEnd) continue;
      const size_t valueEnd = document.find('"', at + key.size()) + 1;
      if (attribute.presence == form::Presence::kRequired) {
        cases.push_back({name + " without " + attribute.name,
                         document.substr(0, at) + document.substr(valueEnd),
                         {line, name, attribute.name}});
      }
      for (const std::string& text : PastRange(attribute.type)) {
        cases.push_back({name + " " + attribute.name + "=\"" + text + "\"",
                         document.substr(0, at) + key + text + "\"" + document.substr(valueEnd),
                         {line, name + " " + attribute.name + "=\"" + text + "\""}});
      }
    }
    if (asChild != nullptr) {
      const std::string whole = document.substr(found.start, found.end - found.start);
      if (asChild->most == 1 || !asChild->key.empty()) {
        cases.push_back({name + " repeated", document.substr(0, found.end) + whole + document.substr(found.end),
                         {"line ", name}});
      }
      // Left out where the document holds it once: elsewhere its siblings stand for it.
      if (asChild->least >= 1 && FindElement(document, name, found.end, to).start == std::string::npos) {
        cases.push_back({name + " left out", document.substr(0, found.start) + document.substr(found.end),
                         {"line ", parent->name, "lacks", name}});
      }
    }
  }
  if (found.start == std::string::npos || found.end == std::string::npos) return;
  for (const form::Child& child : element.children) {
    AddCases(document, *child.element, &child, &element, found.tagEnd, found.end, seen, cases);
  }
}

std::string TagName(uint32_t tag) { return {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)}; }

// Every table with a form of its own has a font to start from (one tag for a form that serves
// several).
TEST(KolmxmlFormRefusals, EveryFormHasASource) {
  std::set<const form::Element*> forms;
  for (uint32_t tag : kolmxml::RegisteredTags()) {
    const form::Element* root = kolmxml::FindTableRoutines(tag).form;
    if (root == nullptr || kolmxml::FindTableRoutines(tag).fuse == nullptr) continue;
    bool sourced = FindSource(tag) != nullptr;
    for (const Source& source : kSources) {
      const form::Element* other = kolmxml::FindTableRoutines(TagOf(source.tag)).form;
      sourced = sourced || other == root;
    }
    EXPECT_TRUE(sourced) << "'" << TagName(tag) << "' has a form but no font to start from";
    forms.insert(root);
  }
  EXPECT_GE(forms.size(), 20u);
}

class FormRefusals : public testing::TestWithParam<Source> {};

TEST_P(FormRefusals, EveryFieldLeftOutRepeatedOrPastItsRange) {
  const Source& source = GetParam();
  const form::Element* root = kolmxml::FindTableRoutines(TagOf(source.tag)).form;
  ASSERT_NE(root, nullptr) << source.tag;
  kolmtest::ScratchDir folder;
  const std::string font = folder.File("f.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(font, source.font()));
  if (source.document != nullptr) {
    kolmtest::WriteFile(folder.File("first.xml"), Bytes(source.document, source.document + std::strlen(source.document)));
    RunResult first = RunKolmxml(folder, {"-t", source.tag, "-d", "first.xml", "f.ttf"});
    ASSERT_EQ(first.status, 0) << first.err;
  }
  RunResult dump = RunKolmxml(folder, {"-t", source.tag, "f.ttf"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  // The dump as it stands fuses back.
  kolmtest::WriteFile(folder.File("d.xml"), Bytes(dump.out.begin(), dump.out.end()));
  RunResult back = RunKolmxml(folder, {"-t", source.tag, "-d", "d.xml", "f.ttf"});
  ASSERT_EQ(back.status, source.storesNothing ? 1 : 0) << back.err;
  const Bytes original = kolmtest::ReadFile(font);

  std::vector<Case> cases;
  std::set<std::string> seen;
  AddCases(dump.out, *root, nullptr, nullptr, 0, std::string::npos, seen, cases);
  ASSERT_FALSE(cases.empty());
  // Every case against the form as the fuses check it; an even sample of them (the first and
  // the last among them) through the fuse itself, whose report must say the same and which must
  // leave the font as it was.
  constexpr size_t kFusedCases = 24;
  const size_t stride = (cases.size() + kFusedCases - 1) / kFusedCases;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    kolmtest::WriteFile(folder.File("t.xml"), Bytes(c.document.begin(), c.document.end()));
    kolm::xml::ParseFailure failure;
    const kolm::xml::XMLTree tree = kolm::xml::ParseDocumentTree(
        kolm::xml::DocumentFile(folder.File("t.xml")), "t.xml", false, true, failure);
    ASSERT_TRUE(tree) << source.tag << ": " << c.what << ": " << failure.Text();
    const form::Refusal refusal = form::CheckTree(*root, tree.get());
    EXPECT_TRUE(refusal) << source.tag << ": " << c.what;
    for (const std::string& text : c.said) {
      EXPECT_NE(refusal.text.find(text), std::string::npos) << source.tag << ": " << c.what << ": " << text << "\n" << refusal.text;
    }
    if (i % stride != 0 && i + 1 != cases.size()) continue;
    RunResult fuse = RunKolmxml(folder, {"-t", source.tag, "-d", "t.xml", "f.ttf"});
    EXPECT_EQ(fuse.status, 1) << source.tag << ": " << c.what << "\n" << fuse.err;
    for (const std::string& text : c.said) {
      EXPECT_NE(fuse.err.find(text), std::string::npos) << source.tag << ": " << c.what << ": " << text << "\n" << fuse.err;
    }
    EXPECT_EQ(kolmtest::ReadFile(font), original) << source.tag << ": " << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOwnForm, FormRefusals, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<Source>& info) {
                           std::string name;
                           for (const char* c = info.param.tag; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
