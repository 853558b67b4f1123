// The XML ADD file turned into the glyph adder's Add List: the walk over the document's tree that
// writes the Add List lines, and the temporary file that holds them for the enabler.
#ifndef KOLMAUGMENT_XML_ADD_FILE_H
#define KOLMAUGMENT_XML_ADD_FILE_H

#include <libxml/tree.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Kolm.h"
#include "ValueText.h"

namespace kolmaugment {

// A character that a new glyph of the XML ADD file is to be mapped from. The glyph is found by its
// name once the enabler has added it.
struct NewMapping {
  std::string glyphName;
  uint32_t character = 0;
};

// The longest texts the attributes may hold, in UTF-8 bytes.
inline constexpr size_t kMaxNameBytes = 63;
inline constexpr size_t kMaxUnicodeBytes = 15;

// The Add List lines of one XML ADD document and the new mappings they ask for.
struct AddList {
  std::string text;
  std::vector<NewMapping> mappings;
};

// Writes the Add List lines of a tree (the walk starts at the document's top-level nodes).
// glyphCount, the font's glyph count before enabling, only serves the -v trace of each mapping,
// which goes with every node's text to log when it is not null. Failures leave the tool's code
// (-194, -195, -196) with the offending text as extra text in the block.
class AddListWriter {
 public:
  AddListWriter(uint32_t glyphCount, FILE* log, AddList& out, USNBlock* usn)
      : glyphCount_(glyphCount), log_(log), out_(out), usn_(usn) {}
  bool WriteAddListGlyph(const xmlNode* first, int depth);
  bool WriteAddListComponent(const xmlNode* piece, int depth);

 private:
  bool WriteNewGlyph(const xmlNode* glyph, uint32_t position, int depth);
  bool Fail(int32_t code, const std::string& detail = {});
  // A value refused (-194): where, name="text" and what is allowed.
  bool Refuse(const std::string& where, const char* name, const std::string& text,
              const std::string& allowed);
  // The readers of the attributes' values, each taken whole or refused. An absent yes-or-no
  // attribute is no; an absent number is missing (-196).
  bool ReadYesNo(const xmlNode* element, const std::string& where, const char* name, bool& value);
  bool ReadInteger(const xmlNode* element, const std::string& where, const char* name,
                   const kolm::values::NumberFormat& format, int64_t& value);
  bool ReadScale(const xmlNode* element, const std::string& where, const char* name, double& value);
  void Trace(const xmlNode* node, int depth);

  uint32_t glyphCount_;
  FILE* log_;
  AddList& out_;
  USNBlock* usn_;
  std::set<std::string> names_;  // of the new glyphs so far
  std::string glyphName_;        // of the new glyph being written
};

// Parses an XML ADD document into out. Nothing from outside the document is loaded: a document
// type that names an outside file is refused. The document must follow its own document type,
// when it has one, and the file format's; a document that does not is refused (-194, with the
// parser's complaint). No data gives -192, a document that does not parse -193; the walk's own
// failures as above.
bool ConvertXMLAddData(const std::vector<char>& data, uint32_t glyphCount, bool verbose,
                       FILE* log, AddList& out, USNBlock* usn,
                       const std::string& path = "XML ADD file");

// The component suffix of the two scale factors ("\t-S 0.500000", "\t-X -1.000000", ...; empty
// when both are 1).
std::string ScaleSuffix(double x, double y);

// The character of a Unicode attribute: an optional backslash, "U" or "u" and "+", then
// hexadecimal digits and nothing else. False for anything else, a value above U+10FFFF and a
// surrogate.
bool ParseUnicodeAttribute(const std::string& text, uint32_t& character);

// Whether a glyphRefID can stand in an Add List line: a glyph name without blanks, tabs or line
// ends, or a glyph index (decimal) up to 65535.
bool ParseGlyphReference(const std::string& text);

// A temporary Add List in the process's private temporary folder, removed with the object.
class TemporaryAddList {
 public:
  TemporaryAddList() = default;
  ~TemporaryAddList() { Remove(); }
  TemporaryAddList(const TemporaryAddList&) = delete;
  TemporaryAddList& operator=(const TemporaryAddList&) = delete;
  // Writes the text into a new temporary file; false when it cannot be made or written.
  bool Create(const std::string& text);
  const std::string& path() const { return path_; }
  // The file system's answer (0 once removed); nothing to remove gives 0.
  int Remove();

 private:
  std::string path_;
};

// Settings the conversion of a -A file reads.
struct XMLAddSettings {
  std::string path;  // the -A file
  bool verbose = false;
  FILE* log = stdout;
};

// ConvertXMLAddFile: reads the -A file, writes its Add List into file and puts the file's
// reference into addListSlot; the mappings go into out.
bool ConvertXMLAddFile(const XMLAddSettings& settings, uint32_t glyphCount, TemporaryAddList& file,
                       KolmFSSpec& addListSlot, AddList& out, USNBlock* usn);

}  // namespace kolmaugment

#endif
