// The base of the class-based fusers and the callbacks that connect it to the parser.
#include "TableFuser.h"

#include <strings.h>
#include <unistd.h>

#include <new>
#include <optional>
#include <vector>

#include "DocumentCheck.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlInput.h"
#include "KolmXmlSettings.h"
#include "PlatformPaths.h"
#include "TableRegistry.h"

namespace {

// Feeds an XML document to a fuser object and gives that object the shared tools for reading nodes
// and storing the finished table. Fuse copies the input to a temporary file and parses it; the
// parser calls FuserEvents, which forwards to CreateStructure, AddChild and EndStructure of the
// fuser. CreateStructure picks a handler by node kind, and the handlers here only describe the
// node or return nothing. An exception in a callback is kept, aborts the parse and is thrown again
// by Fuse once the parser has stopped. Framework failures are recorded in fUSN, mapped and thrown.
constexpr char kSourceFile[] = "Sources/TableFuser";
constexpr uint16_t kKolmInvalidGlyph = 0xFFFF;
constexpr size_t kGlyphNameBytes = 1023;  // a 1024-byte buffer with its terminator

using kolm::xml::SaxNode;
using kolm::xml::SaxNodeKind;
using kolm::xml::SaxParser;
using kolm::xml::StructureHandle;
using kolmxml::ToolCode;

int32_t WriteProgressLine(intptr_t, const unsigned char* text, uint32_t length) {
  std::fwrite(text, 1, length, stderr);
  std::fputc('\n', stderr);
  return 0;
}

StructureHandle Describe(const char* leadIn, const std::string& text) {
  // Gives text such as 'Element: gasp', single quotes included. StructureEndsElement builds the
  // same form to compare with, so the two must change together.
  return std::make_unique<std::string>("'" + std::string(leadIn) + text + "'");
}

const char* KindName(SaxNodeKind kind) {
  switch (kind) {
    case SaxNodeKind::kDocument: return "document";
    case SaxNodeKind::kElement: return "element";
    case SaxNodeKind::kText: return "text";
    case SaxNodeKind::kCDATASection: return "CDATA section";
    case SaxNodeKind::kComment: return "comment";
    case SaxNodeKind::kProcessingInstruction: return "processing instruction";
    case SaxNodeKind::kEntityReference: return "entity reference";
    case SaxNodeKind::kDocumentType: return "document type";
    case SaxNodeKind::kElementTypeDeclaration: return "element type declaration";
    case SaxNodeKind::kAttributeListDeclaration: return "attribute list declaration";
    case SaxNodeKind::kNotation: return "notation";
    case SaxNodeKind::kWhitespace: return "whitespace";
  }
  // Reached only by a value outside the listed kinds; CreateStructure sends such a node to
  // CreateUnknownNodeType.
  return "unknown";
}

// The parser's view of a fuser: every callback runs the fuser's operation and turns a
// TKolmXmlException into an aborted parse. The first such exception is kept, so that the fuse
// can report its own code rather than a generic parse failure.
class FuserEvents : public kolm::xml::SaxHandler {
 public:
  explicit FuserEvents(TTableFuser* fuser) : fuser_(fuser) {}

  StructureHandle CreateStructure(SaxParser& parser, const SaxNode& node) override {
    if (fuser_ == nullptr) return nullptr;
    try {
      // The exception is stopped here and not left to unwind through the parser; Fuse throws the
      // kept copy later.
      return fuser_->CreateStructure(&node);
    } catch (const TKolmXmlException& exception) {
      Caught(parser, exception);
      return nullptr;
    }
  }

  void AddChild(SaxParser& parser, const std::string& parent, const std::string& child) override {
    if (fuser_ == nullptr) return;
    try {
      fuser_->AddChild(parent, child);
    } catch (const TKolmXmlException& exception) {
      Caught(parser, exception);
    }
  }

  void EndStructure(SaxParser& parser, const std::string& structure) override {
    if (fuser_ == nullptr) return;
    try {
      fuser_->EndStructure(structure);
    } catch (const TKolmXmlException& exception) {
      Caught(parser, exception);
    }
  }

  void ResolveExternalEntity(SaxParser&, const std::string&) override {
    // Only leaves a trace; nothing is fetched for the entity.
    std::fputs("=====\nCalling XMLResolveEntity\n", stderr);
  }

  void HandleError(SaxParser& parser, const kolm::xml::SaxError& error) override {
    std::fprintf(stderr, "Parse error (%d) %s on line %d, character %d\n", error.code,
                 error.description.c_str(), error.line, error.column);
    // No exception is kept for a parse error, so unless a callback failed earlier, Fuse throws
    // kXMLParse with the parser's failure text.
    parser.Abort();
  }

  const std::optional<TKolmXmlException>& caught() const { return caught_; }
  void Keep(const TKolmXmlException& exception) {
    // Later exceptions are often consequences of the first, so they do not replace it.
    if (!caught_) caught_ = exception;
  }

 private:
  void Caught(SaxParser& parser, const TKolmXmlException& exception) {
    if (!exception.IsRefusal()) {
      std::fprintf(stderr, "##### ERROR: Caught exception: %s, %d, '%s'\n", exception.GetFileName(),
                   exception.GetLineNumber(), exception.GetAssertion());
    }
    Keep(exception);
    parser.Abort();
  }

  // Borrowed, not owned: Fuse passes its own object, which outlives the events object on its
  // stack.
  TTableFuser* fuser_;
  std::optional<TKolmXmlException> caught_;
};

}  // namespace

TTableFuser::TTableFuser(KmemHandle font, uint32_t tag) : fFont(font), fTag(tag) { SetUpUSN(); }

TTableFuser::TTableFuser(const TTableFuser& other)
    : TXMLNodeParser(other), fFont(other.fFont), fTag(other.fTag) {
  // The copy starts with a cleared status record, so an error of the source object does not fail
  // it.
  SetUpUSN();
}

TTableFuser& TTableFuser::operator=(const TTableFuser& other) {
  // Only font and tag are taken over; this object's own status record stays as it is.
  fFont = other.fFont;
  fTag = other.fTag;
  return *this;
}

void TTableFuser::SetUpUSN() {
  if (gVerbose) std::fputs("Entering TTableFuser::SetUpUSN()\n", stderr);
  ClearUSN(&fUSN);
  if (gVerbose) {
    fUSN.progressProc = WriteProgressLine;
    std::fprintf(stderr, "Entering TTableFuser::SetUpUSN(), errorCode == %d\n", fUSN.code);
  }
}

uint32_t TTableFuser::GetGlyphCount() {
  if (gVerbose) std::fprintf(stderr, "The font has errorCode == %d\n", fUSN.code);
  uint32_t count = KolmCountFontGlyphs(fFont, &fUSN);
  if (gVerbose) {
    std::fprintf(stderr, "The font has %u glyphs (errorCode == %d)\n", count, fUSN.code);
  }
  if (fUSN.code != 0) {
    MapFrameworkStatus(&fUSN);
    throw TKolmXmlException(fUSN.code, kSourceFile, __LINE__, nullptr);
  }
  return count;
}

void TTableFuser::Fuse(FILE*) {
  // The copying step has a record of its own. Its failure leaves this method as kAlreadyReported,
  // which keeps it from being printed twice.
  USNBlock copyUSN;
  ClearUSN(&copyUSN);
  kolmxml::TemporaryInput copy = CopyInputToTemporaryFile(&copyUSN);  // removed on every path
  // CopyInputToTemporaryFile has reported its failure already.
  if (copy.empty()) KOLMXML_THROW(ToolCode::kAlreadyReported, "tTempFile == NULL");
  const std::string& path = copy.path();
  std::string url = kolm::xml::FileURL(path);
  if (gVerbose) std::fprintf(stderr, "%s\n", url.c_str());
  kolm::xml::DocumentFile document(path);
  if (!document.readable()) KOLMXML_THROW(ToolCode::kXMLRead, "tXMLData == NULL");
  if (gVerbose) std::fputs("Generated XML data\n", stderr);

  FuserEvents events(this);
  SaxParser parser(url, events);
  parser.RefuseEntityReferences();
  // The form registered with the tag, or null, in which case the document is parsed without a
  // check.
  const kolm::xml::form::Element* form = kolmxml::FindTableRoutines(fTag).form;
  std::optional<kolm::xml::form::Check> check;
  if (form != nullptr) {
    check.emplace(*form);
    // The parser gets a pointer into the optional, so check must stay in place until Parse has
    // returned.
    parser.SetCheck(&*check);
  }
  // Points at a local object, so it is valid only during Parse. Both ways out below set it back to
  // null; otherwise the fuser would keep a dangling pointer.
  fParser = &parser;
  FormScope formScope(check ? &*check : nullptr);
  bool parsed = false;
  try {
    parsed = parser.Parse(document);
  } catch (const TKolmXmlException& exception) {
    if (!exception.IsRefusal()) {
      std::fprintf(stderr, "Caught exception: %s, %d, '%s'\n", exception.GetFileName(),
                   exception.GetLineNumber(), exception.GetAssertion());
    }
    // Covers exceptions that did not pass through a callback; one kept earlier still takes
    // precedence.
    events.Keep(exception);
  } catch (const std::bad_alloc&) {
    // Running out of memory is not a fault of the document, so it goes on to the caller unchanged
    // and is not turned into a parse failure.
    fParser = nullptr;
    throw;
  } catch (...) {
    // The exception ends here, but parsed is still false, so the method goes on to throw a failure
    // below.
    std::fputs("Uncaught exception!\n", stderr);
  }
  fParser = nullptr;
  if (parsed) return;
  // The most specific cause wins: first the fuser's own exception, then a refusal by the form if
  // the parser saw no failure, and last the general kXMLParse.
  if (events.caught()) throw *events.caught();
  // A well-formed document the form refuses: its refused element never reached the handlers.
  if (check && check->refusal() && !parser.failure().seen()) kolmxml::ThrowRefusal(check->refusal());
  TKolmXmlException failed(static_cast<int32_t>(ToolCode::kXMLParse), kSourceFile, __LINE__,
                           "!tParseSucceeded");
  // Adds the parser's own account of the failure, since the code alone says only that parsing
  // failed.
  if (parser.failure().seen()) failed.SetExtraText(parser.failure().Text());
  throw failed;
}

StructureHandle TTableFuser::CreateStructure(const SaxNode* node) {
  if (gVerbose) {
    std::fputs("=====\nCalling TTableFuser::CreateStructure", stderr);
    // An element carries its name in name; for the other kinds the trace shows text.
    const std::string& text = node->kind == SaxNodeKind::kElement ? node->name : node->text;
    if (text.size() < 256) std::fprintf(stderr, "( %s )", TraceText(text));
    std::fprintf(stderr, " \nNode kind: %s\n", KindName(node->kind));
  }
  // There is no default case, so a compiler that checks enum switches can point out a kind added
  // later without a handler.
  switch (node->kind) {
    case SaxNodeKind::kDocument: return CreateDocumentNodeType(node);
    case SaxNodeKind::kElement: return CreateElementNodeType(node);
    case SaxNodeKind::kText: return CreateTextNodeType(node);
    case SaxNodeKind::kCDATASection: return CreateCDATASectionNodeType(node);
    case SaxNodeKind::kComment: return CreateCommentNodeType(node);
    case SaxNodeKind::kProcessingInstruction: return CreateProcessingInstructionNodeType(node);
    case SaxNodeKind::kEntityReference: return CreateEntityReferenceNodeType(node);
    case SaxNodeKind::kDocumentType: return CreateDocumentTypeNodeType(node);
    case SaxNodeKind::kElementTypeDeclaration: return CreateElementTypeDeclarationNodeType(node);
    case SaxNodeKind::kAttributeListDeclaration:
      return CreateAttributeListDeclarationNodeType(node);
    case SaxNodeKind::kNotation: return CreateNotationNodeType(node);
    case SaxNodeKind::kWhitespace: return CreateWhitespaceNodeType(node);
  }
  return CreateUnknownNodeType(node);
}

void TTableFuser::EndStructure(const std::string& structure) {
  // Only traces: the base takes no action when an element ends, and the same holds for AddChild.
  if (gVerbose) {
    std::fprintf(stderr, "=====\nCalling TTableFuser::EndStructure( %s )\n", TraceText(structure));
  }
}

void TTableFuser::AddChild(const std::string& parent, const std::string& child) {
  if (gVerbose) {
    std::fprintf(stderr, "=====\nCalling TTableFuser::AddChild( %s, %s )\n", TraceText(parent),
                 TraceText(child));
  }
}

StructureHandle TTableFuser::CreateAttributeListDeclarationNodeType(const SaxNode*) {
  // Null stands for no structure; document types and element type declarations are treated the
  // same way, so declarations in a DTD yield nothing here.
  return nullptr;
}
StructureHandle TTableFuser::CreateCDATASectionNodeType(const SaxNode* node) {
  return Describe("CDATA: ", node->text);
}
StructureHandle TTableFuser::CreateCommentNodeType(const SaxNode* node) {
  return Describe("Comment: ", node->text);
}
StructureHandle TTableFuser::CreateDocumentTypeNodeType(const SaxNode*) { return nullptr; }
StructureHandle TTableFuser::CreateDocumentNodeType(const SaxNode* node) {
  return Describe("Document URL: ", node->text);
}
StructureHandle TTableFuser::CreateElementNodeType(const SaxNode* node) {
  return Describe("Element: ", node->name);
}
StructureHandle TTableFuser::CreateElementTypeDeclarationNodeType(const SaxNode*) {
  return nullptr;
}
StructureHandle TTableFuser::CreateEntityReferenceNodeType(const SaxNode* node) {
  return Describe("Entity reference: ", node->name);
}
StructureHandle TTableFuser::CreateNotationNodeType(const SaxNode* node) {
  return Describe("Notation: ", node->name);
}
StructureHandle TTableFuser::CreateProcessingInstructionNodeType(const SaxNode* node) {
  return Describe("PI: ", node->name);
}
StructureHandle TTableFuser::CreateTextNodeType(const SaxNode* node) {
  return Describe("Text: ", node->text);
}
StructureHandle TTableFuser::CreateUnknownNodeType(const SaxNode* node) {
  // Counts across all fusers of the run, which keeps the descriptions distinct. The first unknown
  // node, of kind 99 with text "x", becomes 'Unknown 99: 0, x'.
  static int unknownCount = 0;
  std::string text = std::to_string(static_cast<int>(node->kind)) + ": " +
                     std::to_string(unknownCount++) + ", " + node->text;
  return Describe("Unknown ", text);
}
StructureHandle TTableFuser::CreateWhitespaceNodeType(const SaxNode* node) {
  return Describe("Whitespace: ", node->text);
}

uint16_t TTableFuser::GetGlyphIDFromNode(const SaxNode* node) {
  if (node == nullptr) KOLMXML_THROW(ToolCode::kXMLParse, "iNode == NULL");
  uint16_t glyphID = static_cast<uint16_t>(GetNumberAttribute(node, "glyphRefID", kolmxml::kUInt16Number));
  std::string glyphName;
  // Stays invalid when there is no name, so the choice at the end can tell that the name gave no
  // glyph.
  uint16_t namedGlyph = kKolmInvalidGlyph;
  if (const std::string* name = node->FindAttribute("glyphName")) {
    // The name is looked up in the font as Macintosh Roman; one that does not convert within the
    // limit is an error and not treated as absent.
    if (!kolmxml::ConvertToMacRoman(name->c_str(), kGlyphNameBytes, glyphName)) {
      KOLMXML_THROW(ToolCode::kXMLParse, "!ConvertToMacRoman( glyphName, 1024 )");
    }
    // An empty glyphName counts as none: no lookup and no warning.
    if (!glyphName.empty()) {
      namedGlyph = KolmFindGlyphIndexFromPSName(fFont, glyphName.c_str(), &fUSN);
      if (fUSN.code != 0) {
        MapFrameworkStatus(&fUSN);
        throw TKolmXmlException(fUSN.code, kSourceFile, __LINE__, nullptr);
      }
    }
  }
  if (!glyphName.empty() && namedGlyph != glyphID) {
    // A mismatch is only a warning and the fuse goes on. A name the font does not know shows up
    // here as glyph 65535.
    std::fprintf(stderr,
                 "\n##### WARNING:  glyph name (\"%s\") does not correspond to glyph number %d, as "
                 "it should, but to glyph number %d\n",
                 glyphName.c_str(), glyphID, namedGlyph);
  }
  // If glyphRefID is 5 and the name belongs to glyph 36, the result is 5, or 36 with
  // gGlyphNamesFirst. The name also decides when the number is 65535. Once the name decides, the
  // number is no fallback: a missing or unknown name throws.
  if (!gGlyphNamesFirst && glyphID != kKolmInvalidGlyph) return glyphID;
  if (!glyphName.empty() && namedGlyph != kKolmInvalidGlyph) return namedGlyph;
  KOLMXML_THROW(ToolCode::kXMLParse, "tGlyphName[ 0 ] == '\\0' || tNamedGlyphID == kKolmInvalidGlyph");
}

bool TTableFuser::NodeIsElement(const SaxNode* node, const char* elementName) {
  return node != nullptr && node->kind == SaxNodeKind::kElement &&
         strcasecmp(node->name.c_str(), elementName) == 0;
}

bool TTableFuser::StructureEndsElement(const std::string& structure, const char* elementName) {
  // Accepts two forms without regard to case: the bare element name, as a subclass may return it,
  // and the description that CreateElementNodeType makes.
  if (strcasecmp(structure.c_str(), elementName) == 0) return true;
  std::string description = "'Element: " + std::string(elementName) + "'";
  return strcasecmp(structure.c_str(), description.c_str()) == 0;
}

const char* TTableFuser::TraceText(const std::string& text) {
  // The result may point into the caller's string, so it must be used while that string lives.
  // Long or non-ASCII text is replaced by a fixed mark to keep the trace readable.
  if (text.size() >= 256) return "?????";
  // Read as unsigned, because a signed char would never reach 0x80 and the test would miss such
  // bytes.
  for (unsigned char c : text) {
    if (c >= 0x80) return "?????";
  }
  return text.c_str();
}

bool TTableFuser::StoreTable(const std::vector<uint8_t>& table) {
  bool added = KolmSetFontTable(fFont, 0, fTag, static_cast<uint32_t>(table.size()), table.data(),
                                nullptr, &fUSN) != 0;
  // Checked before the result is used, so false does not mean failure to the caller: failures
  // leave as exceptions with the mapped code.
  if (fUSN.code != 0) {
    MapFrameworkStatus(&fUSN);
    throw TKolmXmlException(fUSN.code, kSourceFile, __LINE__, nullptr);
  }
  return added;
}
