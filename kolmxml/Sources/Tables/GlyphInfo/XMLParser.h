// The base of every 'Zapf' glyph-information record and record list: each knows its XML element
// (written to the dump, read back from the fuse's tree), its binary form (read from the table's
// bytes, measured, appended to a table builder) and a plain-text trace of its XML.
#ifndef KOLMXML_ZAPF_XML_PARSER_H
#define KOLMXML_ZAPF_XML_PARSER_H

#include <libxml/tree.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "GlyphNameTable.h"
#include "Kolm.h"
#include "KolmReader.h"
#include "KolmXmlErrors.h"

namespace kolmxml::zapf {

// Where a record's XML goes: the dump output (through OutputASCIIString, so -U applies; a failed
// write is -4, reported) or a trace stream (nothing reported). One writer serves a whole dump, so
// the lookups it keeps (the -p glyph names) are made once per font.
class XMLWriter {
 public:
  explicit XMLWriter(USNBlock* usn) : usn_(usn) {}
  explicit XMLWriter(FILE* trace) : trace_(trace) {}
  ~XMLWriter();
  XMLWriter(const XMLWriter&) = delete;
  XMLWriter& operator=(const XMLWriter&) = delete;

  // The first piece of a line after level tabs; further pieces of the line with level 0.
  bool Write(uint32_t level, std::string_view text);
  // The failure status of a dump, null for a trace.
  USNBlock* usn() const { return usn_; }
  // The glyph's PostScript name (Macintosh Roman) for -p: "a" and the glyph number when the font
  // has no 'post' names for it. A failed lookup is reported on a block of its own and falls back.
  std::string GlyphName(KmemHandle font, uint16_t glyph);
  // Reports a framework failure left in block (translated) on the dump's status; a trace drops
  // it. Always false, for "stop writing".
  bool FrameworkFailure(USNBlock& block);

 private:
  USNBlock* usn_ = nullptr;
  FILE* trace_ = nullptr;
  std::map<KmemHandle, std::unique_ptr<GlyphNameTable>> names_;  // read at a font's first name
};

class TXMLParser {
 public:
  explicit TXMLParser(KmemHandle font = nullptr) : fFont(font) {}
  TXMLParser(const TXMLParser&) = default;
  TXMLParser& operator=(const TXMLParser&) = default;
  virtual ~TXMLParser() = default;
  bool operator==(const TXMLParser& other) const { return fFont == other.fFont; }

  virtual KmemHandle GetFont() const { return fFont; }
  // Writes the element to the dump output; the first failure is reported and left in usn.
  void OutputXML(uint32_t level, USNBlock* usn) const;
  // Writes the same text to a stream, for verbose traces; reports nothing.
  void PrintXML(uint32_t level, FILE* stream) const;
  // Records override this one: the element through the writer, false after a failure.
  virtual bool WriteXML(XMLWriter& writer, uint32_t level) const;

  // Reads one record from data; consumed receives the bytes it used. The base reads nothing.
  void Resurrect(kolm::ByteView data, USNBlock* usn);
  virtual void Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn);
  // Exactly what Flatten appends (records padded to 4 bytes assume a start on a multiple of 4).
  virtual uint32_t GetFlattenedSize(USNBlock* usn) const;
  virtual void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const;

 protected:
  KmemHandle fFont;
};

// A builder call left its code in usn: translated (unless keepBuilderCode) and reported; true
// when it failed.
bool BuilderFailed(USNBlock* usn, bool keepBuilderCode = false);

// The storage every record list shares: the records by value, in order. Unless a list says
// otherwise, its XML is its elements' at its own level, with no list element around them, and its
// binary form theirs one after another, with no count.
template <class T>
class TRecordArray : public TXMLParser {
 public:
  using TXMLParser::TXMLParser;
  bool operator==(const TRecordArray& other) const {
    return TXMLParser::operator==(other) && fElements == other.fElements;
  }
  uint32_t GetCount() const { return static_cast<uint32_t>(fElements.size()); }
  // No bounds test: the index must be below the count.
  T& GetAt(uint32_t index) { return fElements[index]; }
  const T& GetAt(uint32_t index) const { return fElements[index]; }
  void Append(const T& record) { fElements.push_back(record); }
  // Nothing happens for an index at or past the count.
  void SetAt(uint32_t index, const T& record) {
    if (index < GetCount()) fElements[index] = record;
  }
  bool WriteXML(XMLWriter& writer, uint32_t level) const override {
    return WriteElements(writer, level);
  }
  uint32_t GetFlattenedSize(USNBlock* usn) const override { return ElementsSize(usn); }
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override {
    FlattenElements(font, builder, usn);
  }

 protected:
  // Every element at the same level, stopping at the first failure.
  bool WriteElements(XMLWriter& writer, uint32_t level) const {
    for (const T& element : fElements) {
      if (!element.WriteXML(writer, level)) return false;
    }
    return true;
  }
  // The sum of the elements' sizes; 0 after a failure.
  uint32_t ElementsSize(USNBlock* usn) const {
    uint32_t size = 0;
    for (const T& element : fElements) {
      size += element.GetFlattenedSize(usn);
      if (usn->code != 0) return 0;
    }
    return size;
  }
  void FlattenElements(KmemHandle font, FTBHandle builder, USNBlock* usn) const {
    for (const T& element : fElements) {
      if (usn->code != 0) return;
      element.Flatten(font, builder, usn);
    }
  }
  // The 16-bit element count of a list that starts with one; a builder failure is translated.
  void FlattenCount(FTBHandle builder, USNBlock* usn) const {
    FTBAppendShort(builder, static_cast<uint16_t>(fElements.size()), usn);
    BuilderFailed(usn);
  }

  std::vector<T> fElements;
};

// ---- shared steps of the records ----

// The status block a node constructor works on: a failure on it is reported at once; when the
// object goes away the caller's block (when given and clear) learns that one was.
class NodeStatus {
 public:
  explicit NodeStatus(USNBlock* caller);
  ~NodeStatus();
  NodeStatus(const NodeStatus&) = delete;
  NodeStatus& operator=(const NodeStatus&) = delete;
  USNBlock* operator&() { return &usn_; }
  bool failed() const { return usn_.code != 0; }

 private:
  USNBlock usn_;
  USNBlock* caller_;
};

// Sets code (with extra text) on usn and reports it.
void Fail(USNBlock* usn, ToolCode code, const char* sourceFile, int line,
          std::string_view extra = {});
// Under -v, the child node on the error stream before it is read.
void ShowNode(const xmlNode* node);
// A child node the tree could not supply fails with -63; true when the node is there.
bool CheckNode(const xmlNode* node, const char* sourceFile, int line, USNBlock* usn);
// -78 with the node's name (for text, the text) as extra text.
void FailUnexpectedNode(const xmlNode* node, const char* sourceFile, int line, USNBlock* usn);
// The element's children a record reads, in document order, the ignorable ones left out.
std::vector<const xmlNode*> ElementChildren(const xmlNode* element);
// An attribute holding a 16-bit number: a value outside 0..65535 fails with -63 rather than being
// cut to its low bits.
uint16_t Get16BitAttribute(const xmlNode* element, const char* name, USNBlock* usn);
bool HasAttribute(const xmlNode* element, const char* name);

// Font text (Macintosh Roman) as escaped UTF-8 for an attribute value.
std::string AttributeText(std::string_view macRoman);
// UTF-8 text that may stand inside a comment: no "--", no control characters.
std::string CommentText(std::string_view utf8);

// The font's glyph count; a failure is translated and reported, giving false.
bool CountGlyphs(KmemHandle font, uint32_t& count, USNBlock* usn);

}  // namespace kolmxml::zapf

#endif
