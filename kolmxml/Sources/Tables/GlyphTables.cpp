// What the glyph-indexed tables share: glyph names for -p, the decoded 'loca', child counts and
// the glyph references of fuse documents.
#include "GlyphTables.h"

#include <libxml/SAX2.h>
#include <libxml/chvalid.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "DocumentCheck.h"
#include "FontAttributes.h"
#include "KolmPOST.h"
#include "KolmReader.h"
#include "KolmTableBytes.h"
#include "KolmTags.h"
#include "KolmXmlDiagnosticParse.h"
#include "KolmXmlInput.h"
#include "KolmXmlMemory.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "PlatformPaths.h"
#include "SaxParser.h"

namespace {

constexpr char kSourceFile[] = "Sources/GlyphTables";
constexpr uint16_t kNoGlyph = 65535;

void Fail(USNBlock* usn, kolmxml::ToolCode code, int line, std::string_view extra = {}) {
  kolmxml::FailAndReport(usn, code, kSourceFile, line, extra);
}

}  // namespace

namespace kolmxml {

bool BeginGlyphTableDocument(std::span<const char* const> dtd, USNBlock* usn) {
  return BeginTableDocument(std::vector<std::string>(dtd.begin(), dtd.end()), usn);
}

// ---- glyph names ----

bool GlyphNames::Open(KmemHandle font, USNBlock* usn) {
  if (usn->code != 0) return false;
  if (!gIncludePSNames) return true;  // 'post' is needed only for the names
  SetSourceLocation(usn, kSourceFile, __LINE__);
  if (!table_.Open(font, usn) && FrameworkCallFailed(usn)) return false;
  if (!table_.HasPost()) {
    Fail(usn, kolmxml::ToolCode::kNoPostTable, __LINE__);
    return false;
  }
  return true;
}

bool GlyphNames::AppendAttribute(uint32_t glyph, std::string& line, USNBlock* usn) {
  if (!table_.HasPost()) return true;
  std::string name;
  SetSourceLocation(usn, kSourceFile, __LINE__);
  if (!table_.Name(static_cast<uint16_t>(glyph), name, usn) && FrameworkCallFailed(usn)) {
    return false;
  }
  kolm::xml::AppendAttribute(line, "glyphName", MacRomanToUTF8(name));
  return true;
}

// ---- 'loca' ----

bool ReadGlyphOffsets(KmemHandle font, uint32_t glyphCount, std::vector<uint32_t>& offsets,
                      USNBlock* usn) {
  offsets.clear();
  FrameworkPtr head = FetchFixedSizeTable(font, kolm::tag::head, kHeadSize, kolmxml::ToolCode::kHeadMalformed, usn);
  if (!head) return false;
  int16_t format = 0;
  if (!kolm::ByteView(head.get(), kHeadSize).S16(kIndexToLocFormatOffset, format) || (format != 0 && format != 1)) {
    Fail(usn, kolmxml::ToolCode::kHeadMalformed, __LINE__);
    return false;
  }
  SetSourceLocation(usn, kSourceFile, __LINE__);
  bool hasGlyf = KolmFontHasTable(font, kolm::tag::glyf, usn) != 0;
  if (FrameworkCallFailed(usn)) return false;
  uint32_t glyfLength =
      hasGlyf ? KolmFindFontTable(font, kolm::tag::glyf, nullptr, nullptr, usn) : 0;
  if (FrameworkCallFailed(usn)) return false;
  if (!hasGlyf) {
    Fail(usn, kolmxml::ToolCode::kGlyfMalformed, __LINE__);
    return false;
  }
  kolm::ByteView view;
  if (!kolm::FontTableBytes(font, kolm::tag::loca, view, usn) && FrameworkCallFailed(usn)) {
    return false;
  }
  if (view.empty()) {
    Fail(usn, kolmxml::ToolCode::kRequiredTableMissing, __LINE__, "loca");
    return false;
  }
  offsets.resize(size_t{glyphCount} + 1);
  uint32_t previous = 0;
  for (size_t i = 0; i < offsets.size(); ++i) {
    uint32_t offset = 0;
    bool read = false;
    if (format == 0) {
      uint16_t half = 0;
      read = view.U16(2 * i, half);
      offset = uint32_t{half} * 2;
    } else {
      read = view.U32(4 * i, offset);
    }
    if (!read || offset < previous || offset > glyfLength) {
      offsets.clear();
      Fail(usn, kolmxml::ToolCode::kTooFewData, __LINE__, "loca");
      return false;
    }
    offsets[i] = previous = offset;
  }
  return true;
}

// ---- fuse documents ----

namespace {

// A streamed fuse keeps the text events the options chose (called once they are applied).
void KeepTextEvents(xmlParserCtxtPtr parser);

// The tree's attributes are never looked up by ID: the parser need not check each one against
// the DTD for that (the options, applied when the parse starts, would reset the flag).
void StartDocumentWithoutIDs(void* context) {
  xmlSAX2StartDocument(context);
  static_cast<xmlParserCtxtPtr>(context)->loadsubset |= XML_SKIP_IDS;
  KeepTextEvents(static_cast<xmlParserCtxtPtr>(context));
}

struct ParserContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

}  // namespace

namespace {

// The streamed fuse in progress: its root element once it has begun, the nesting depth, and the
// parser's own text events.
struct StreamState {
  KmemHandle font = nullptr;
  const char* rootName = nullptr;
  kolm::xml::form::Check* check = nullptr;
  TableStream* stream = nullptr;
  xmlNode* root = nullptr;
  int depth = 0;
  StreamedFailure children;
  charactersSAXFunc characters = nullptr;
  ignorableWhitespaceSAXFunc ignorableWhitespace = nullptr;
};
thread_local StreamState* gStream = nullptr;

// Text directly inside the streamed root: a blank run is passed over, as the root's children are
// (every line of a glyph document's per-point comments leaves one); any other goes to the tree.
void RootCharacters(void* context, const xmlChar* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (!xmlIsBlank_ch(text[i])) return gStream->characters(context, text, length);
  }
}

void KeepTextEvents(xmlParserCtxtPtr parser) {
  if (gStream == nullptr) return;
  gStream->characters = parser->sax->characters;
  gStream->ignorableWhitespace = parser->sax->ignorableWhitespace;
}

// The parser asks the DTD whether an element takes mixed content for every blank run while its
// two text events differ, a quarter of a large fuse's work. Inside the root there is nothing to
// ask (its blank runs are passed over either way), so there the two events are one.
void UseRootTextEvents(xmlParserCtxtPtr parser, bool inRoot) {
  const StreamState& state = *gStream;
  parser->sax->characters = inRoot ? RootCharacters : state.characters;
  parser->sax->ignorableWhitespace = inRoot ? RootCharacters : state.ignorableWhitespace;
}

// After a refusal the rest of the document is only read: its texts are kept nowhere.
void ReadOnward(xmlParserCtxtPtr parser) {
  parser->sax->characters = nullptr;
  parser->sax->ignorableWhitespace = nullptr;
  parser->sax->cdataBlock = nullptr;
}

// The texts of an element that are not blank, to the check; false when it refuses one.
bool CheckTexts(kolm::xml::form::Check& check, const xmlNode* element) {
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
        xmlIsBlankNode(const_cast<xmlNode*>(child)) == 0 &&
        !check.Text(kolm::xml::form::LineOf(child))) {
      return false;
    }
  }
  return true;
}

// Hands the root's children made so far to the stream and frees them; their texts go to the
// check first (the root's texts are checked as they leave it).
void DrainRootChildren(StreamState& state, xmlParserCtxtPtr parser) {
  if (!CheckTexts(*state.check, state.root)) {
    xmlStopParser(parser);
    return;
  }
  for (xmlNode* child = state.root->children; child != nullptr;) {
    xmlNode* next = child->next;
    DeferredReports held;
    state.stream->Child(state.font, child, 1, &state.children.status);
    state.children.report += held.Stop();
    xmlUnlinkNode(child);
    xmlFreeNode(child);
    child = next;
  }
}

void StreamStartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                        const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                        int attributeCount, int defaultedCount, const xmlChar** attributes) {
  StreamState& state = *gStream;
  // Once the form has refused an element nothing more is built or fused, but the document is
  // read to its end: one that is not well formed is refused for that, whatever its form.
  if (state.check->refusal()) return;
  xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces,
                        attributeCount, defaultedCount, attributes);
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  kolm::xml::KeepElementLine(parser);
  if (parser->node != nullptr) {
    std::vector<std::string> storage;
    const std::vector<kolm::xml::form::AttributeView> given =
        kolm::xml::form::TreeAttributes(parser->node, storage);
    if (!state.check->Begin(NodeName(parser->node), given, kolm::xml::form::LineOf(parser->node))) {
      ReadOnward(parser);
      return;
    }
  }
  if (++state.depth == 1 && parser->node != nullptr && NodeNameIs(parser->node, state.rootName)) {
    state.root = parser->node;
  }
  UseRootTextEvents(parser, state.depth == 1 && state.root != nullptr);
}

void StreamEndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                      const xmlChar* uri) {
  StreamState& state = *gStream;
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  if (state.check->refusal()) return;
  // The element's texts, then the element as a whole, before the stream reads it.
  const xmlNode* ending = parser->node;
  if ((ending != nullptr && !CheckTexts(*state.check, ending)) || !state.check->End()) {
    ReadOnward(parser);
    return;
  }
  xmlSAX2EndElementNs(context, localName, prefix, uri);
  // The end of a child of the root, or of the root itself: what the root holds is complete.
  if (--state.depth <= 1 && state.root != nullptr) DrainRootChildren(state, parser);
  UseRootTextEvents(static_cast<xmlParserCtxtPtr>(context), state.depth == 1 && state.root != nullptr);
}

}  // namespace

bool GlyphEntryStream::Admit(KmemHandle font, const xmlNode* child, uint32_t spare,
                             USNBlock* usn) {
  if (IsIgnorableNode(child)) return false;
  ++entries_;
  if (!prepared_) {
    prepared_ = true;
    USNBlock scratch;
    ClearUSN(&scratch);
    glyphCount_ = KolmCountFontGlyphs(font, &scratch);
    countKnown_ = scratch.code == 0;
    if (countKnown_) Allocate(glyphCount_);
  }
  return usn->code == 0 && countKnown_ && entries_ <= uint64_t{glyphCount_} + spare;
}

bool GlyphEntryStream::CountGlyphs(KmemHandle font, const xmlNode* root, uint32_t& glyphCount,
                                   USNBlock* usn) {
  if (usn->code != 0) return false;
  if (root == nullptr) {
    Fail(usn, ToolCode::kXMLParse, __LINE__);
    return false;
  }
  SetSourceLocation(usn, kSourceFile, __LINE__);
  glyphCount = KolmCountFontGlyphs(font, usn);
  return !FrameworkCallFailed(usn);
}

bool StreamedFailure::Report(USNBlock* usn) const {
  std::fputs(report.c_str(), stderr);
  if (status.code == 0) return false;
  *usn = status;
  return true;
}

TemporaryInput LoadGlyphDocument(const kolm::xml::form::Element& form, XMLTree& tree,
                                 USNBlock* usn) {
  tree.reset();
  if (usn->code != 0) return {};
  TemporaryInput copy = CopyInputToTemporaryFile(usn);
  if (copy.empty()) return {};
  const std::string& path = copy.path();
  if (gVerbose) std::fprintf(stderr, "TessalyURLCreateWithFileSystemPath returned %s\n", path.c_str());
  // Read through a descriptor: a file name would go through the entity loader, which refuses.
  kolm::xml::DocumentFile input(path);
  if (!input.readable()) {
    Fail(usn, ToolCode::kXMLRead, __LINE__);
    return {};
  }
  if (gVerbose) std::fputs("Generated XML data\n", stderr);
  std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
  if (!context) {
    Fail(usn, ToolCode::kNoMemory, __LINE__);
    return {};
  }
  kolm::xml::ReadyDocumentContext(context.get(), true);
  context->sax->comment = nullptr;
  context->sax->startDocument = StartDocumentWithoutIDs;
  kolm::xml::form::Check check(form);
  if (gStream != nullptr) {
    gStream->check = &check;
    context->sax->startElementNs = StreamStartElement;
    context->sax->endElementNs = StreamEndElement;
  }
  kolm::xml::ParseFailure failure;
  {
    kolm::xml::ExternalEntityRefusal noExternalEntities(gVerbose);
    kolm::xml::EntityReferenceRefusal noEntities(failure);
    kolm::xml::FirstXmlError first;
    tree = kolm::xml::ReadTree(context.get(), input, path, kolm::xml::TreeParseOptions(gVerbose));
    if (!noEntities.refused() && first.seen()) failure = {first.line(), first.message()};
    if (noEntities.refused() || failure.seen() || check.refusal()) tree.reset();
  }
  if (gStream != nullptr) gStream->check = nullptr;
  if (check.refusal() && !failure.seen()) {
    ReportRefusal(check.refusal(), usn);
    return {};
  }
  if (!tree) {
    // The diagnostic parse reads the document again, only for the report of a failure.
    std::vector<char> data;
    if (gVerbose && kolm::xml::ReadDocumentFile(path, data)) RunDiagnosticParse(data, path);
    if (!failure.seen()) failure.message = "the document is not well formed";
    ReportParseFailure(failure, usn);
    return {};
  }
  // Read as a tree (not streamed), the document is checked once it is whole.
  if (gStream == nullptr && !CheckDocument(form, tree.get(), usn)) return {};
  if (gStream != nullptr && !check.Finish()) {
    ReportRefusal(check.refusal(), usn);
    return {};
  }
  return copy;
}

void StreamGlyphDocument(KmemHandle font, const kolm::xml::form::Element& form,
                         TableStream& stream, USNBlock* usn) {
  if (usn->code != 0) return;
  const char* rootName = form.name;
  StreamState state;
  state.font = font;
  state.rootName = rootName;
  state.stream = &stream;
  ClearUSN(&state.children.status);
  XMLTree tree;
  TemporaryInput input;
  {
    struct Streaming {
      explicit Streaming(StreamState* state) { gStream = state; }
      ~Streaming() { gStream = nullptr; }
    } streaming(&state);
    input = LoadGlyphDocument(form, tree, usn);  // removed on every path
  }
  if (usn->code != 0) return;
  const StreamedFailure& children = state.children;
  WalkTableDocument(
      font, reinterpret_cast<const xmlNode*>(tree.get()), 0, rootName,
      [&](KmemHandle walkFont, const xmlNode* element, int depth, USNBlock* walkUSN) {
        stream.Finish(walkFont, element, depth, children, walkUSN);
      },
      usn);
  ReportIfFailed(usn);
}

size_t CountContentChildren(const xmlNode* element) {
  size_t count = 0;
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (!IsIgnorableNode(child)) ++count;
  }
  return count;
}

}  // namespace kolmxml
