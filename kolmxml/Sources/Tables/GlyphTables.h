// The glyph-indexed tables ('loca', 'glyf', 'hmtx', 'vmtx', 'hdmx'): their dump and fuse entries
// and what they share: glyph names read once per dump, 'loca' decoded once per table, child
// counts and glyph references of the fuse documents.
#ifndef KOLMXML_GLYPH_TABLES_H
#define KOLMXML_GLYPH_TABLES_H

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FontAttributes.h"
#include "GlyphNameTable.h"
#include "Kolm.h"
#include "Tables/KolmTableLayouts.h"
#include "KolmTags.h"
#include "KolmXmlMemory.h"
#include "KolmXmlErrors.h"
#include "KolmXmlInput.h"
#include "WalkTableDocument.h"

void ProcessLOCADump(KmemHandle font, USNBlock* usn);
void ProcessLOCAFuse(KmemHandle font, USNBlock* usn);
void ProcessGLYFDump(KmemHandle font, USNBlock* usn);
void ProcessGLYFFuse(KmemHandle font, USNBlock* usn);
void ProcessHMTXDump(KmemHandle font, USNBlock* usn);
void ProcessHMTXFuse(KmemHandle font, USNBlock* usn);
void ProcessVMTXDump(KmemHandle font, USNBlock* usn);
void ProcessVMTXFuse(KmemHandle font, USNBlock* usn);
void ProcessHDMXDump(KmemHandle font, USNBlock* usn);
void ProcessHDMXFuse(KmemHandle font, USNBlock* usn);

namespace kolmxml {
constexpr uint32_t kHeadSize = kolm::layout::kHead.size;
constexpr uint32_t kIndexToLocFormatOffset =
    kolm::layout::OffsetOf(kolm::layout::kHead, "indexToLocFormat");
// The largest byte offset a short 'loca' entry (offset / 2 in 16 bits) can hold.
constexpr uint32_t kShortLocaLimit = 131070;

// The DTD lines of each document, every line ending in its line feed (GlyphTableDTDs.cpp).
extern const std::span<const char* const> kLocaDTD;
extern const std::span<const char* const> kGlyfDTD;
extern const std::span<const char* const> kHmtxDTD;
extern const std::span<const char* const> kVmtxDTD;
extern const std::span<const char* const> kHdmxDTD;

// Writes the declaration, the DTD lines and the header comment; false (reported) on failure.
bool BeginGlyphTableDocument(std::span<const char* const> dtd, USNBlock* usn);

// The glyph names of -p. Open fetches 'post' (-30 without one) and its name table, so that each
// name costs one lookup; without -p it does nothing and every name is empty.
class GlyphNames {
 public:
  GlyphNames() = default;
  GlyphNames(const GlyphNames&) = delete;
  GlyphNames& operator=(const GlyphNames&) = delete;

  bool Open(KmemHandle font, USNBlock* usn);
  // The " glyphName=\"...\"" attribute (UTF-8, escaped) under -p, else nothing; false
  // (reported) when the 'post' table cannot name the glyph.
  bool AppendAttribute(uint32_t glyph, std::string& line, USNBlock* usn);

 private:
  GlyphNameTable table_;
};

// Every glyph's byte offset in 'glyf', glyph count + 1 of them, decoded from 'loca' in the
// format 'head' names and checked against 'glyf': ascending, the last within 'glyf'. Fails
// (reported) with -82 without 'head' or 'loca', -86 for a bad 'head', -99 without 'glyf', -57
// for a 'loca' that is too short or points outside 'glyf'.
bool ReadGlyphOffsets(KmemHandle font, uint32_t glyphCount, std::vector<uint32_t>& offsets,
                      USNBlock* usn);

// LoadXMLTree for documents of many glyphs: the input's temporary copy is parsed from its file
// without a second copy in memory, and comments (the dumps' per-point notes) never become tree
// nodes, so that a document of tens of thousands of outlines loads in its own size. The document
// is checked against the form as it is read.
TemporaryInput LoadGlyphDocument(const kolm::xml::form::Element& form, XMLTree& tree,
                                 USNBlock* usn);

// The first failure among the children a streamed fuse read, held until the fuse reaches the
// place where a walk of the whole tree would have met it.
struct StreamedFailure {
  USNBlock status{};     // code 0: none
  std::string report;  // its report line and the diagnostics before it, not yet printed
  // Prints the held lines and leaves the failure in usn; false when there was none.
  bool Report(USNBlock* usn) const;
};

// A fuse that takes its document's root element one child at a time, so that the tree of a
// document of tens of thousands of glyphs never exists whole.
class TableStream {
 public:
  virtual ~TableStream() = default;
  // A node directly inside the root element, complete with its content, while the document is
  // read; it is freed after the call. After a failure (held, not reported) the calls go on with
  // the failure left in usn, so that the stream can still count what the element holds.
  virtual void Child(KmemHandle font, const xmlNode* child, int depth, USNBlock* usn) = 0;
  // The root element (its children gone) once the whole document has parsed, where a walk of the
  // tree would have parsed it: the checks of the whole element, then children.Report, then the
  // table built and stored.
  virtual void Finish(KmemHandle font, const xmlNode* root, int depth,
                      const StreamedFailure& children, USNBlock* usn) = 0;
};

// A stream over one element per glyph: it counts the root's content children (what
// CountContentChildren counts) and reads the font's glyph count at the first of them, quietly:
// Finish reports a count the font cannot give, where the walk of a tree would.
class GlyphEntryStream : public TableStream {
 protected:
  // Counts the child; true when it is to be read: no failure before it, the glyph count known
  // and the entries so far at most glyph count + spare.
  bool Admit(KmemHandle font, const xmlNode* child, uint32_t spare, USNBlock* usn);
  // Called once the glyph count is known, before the first child is read.
  virtual void Allocate(uint32_t glyphCount) = 0;
  // The start of every Finish: the root checked and the glyph count read again, now reported;
  // false after a failure.
  static bool CountGlyphs(KmemHandle font, const xmlNode* root, uint32_t& glyphCount,
                          USNBlock* usn);
  size_t entries() const { return entries_; }
  uint32_t glyphCount() const { return glyphCount_; }

 private:
  bool prepared_ = false, countKnown_ = false;
  size_t entries_ = 0;
  uint32_t glyphCount_ = 0;
};

// The fuse of a glyph document as a TableStream: the document checked against the form (whose
// root names the root element) as it is read, the root's children handed over and freed as they
// end, then the walk to the root element, its checks and reports.
void StreamGlyphDocument(KmemHandle font, const kolm::xml::form::Element& form,
                         TableStream& stream, USNBlock* usn);

// The element's children that a walk does not pass over (comments, blank text).
size_t CountContentChildren(const xmlNode* element);

}  // namespace kolmxml

#endif
