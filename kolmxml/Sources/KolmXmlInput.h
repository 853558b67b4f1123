// Fuse input: the temporary copy of the input, the libxml2 tree, and the typed attribute getters
// that report their failures through a status block.
#ifndef KOLMXML_INPUT_H
#define KOLMXML_INPUT_H

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <string>

#include "AttributeNumbers.h"
#include "Kolm.h"
#include "SaxParser.h"
#include "XmlDocument.h"

namespace kolmxml {

using kolm::xml::XMLTree;
using kolm::xml::IsIgnorableNode;
using kolm::xml::NodeName;
using kolm::xml::NodeNameIs;

// The temporary copy of a fuse's input; the file is deleted when the object goes away, on every
// path.
class TemporaryInput {
 public:
  TemporaryInput() = default;
  // owned: a copy that goes away with this object; else a file read where it is.
  explicit TemporaryInput(std::string path, bool owned = true)
      : path_(std::move(path)), owned_(owned) {}
  TemporaryInput(TemporaryInput&& other) noexcept
      : path_(std::move(other.path_)), owned_(other.owned_) {
    other.path_.clear();
  }
  TemporaryInput& operator=(TemporaryInput&& other) noexcept;
  TemporaryInput(const TemporaryInput&) = delete;
  TemporaryInput& operator=(const TemporaryInput&) = delete;
  ~TemporaryInput();
  const std::string& path() const { return path_; }
  bool empty() const { return path_.empty(); }

 private:
  std::string path_;
  bool owned_ = true;
};

// The attribute as 8-bit text of at most 1023 bytes; a missing or unreadable one fails with -63,
// reported.
bool Get8BitAttribute(const xmlNode* element, const char* name, std::string& value,
                      USNBlock* usn);
// Reads an 8-bit (Macintosh Roman) text of at most maxBytes from UTF-8; false when it cannot.
bool ConvertToMacRoman(const char* utf8, size_t maxBytes, std::string& out);

// The document of a streamed fuse, read where it is and never copied: gInputFile itself when it
// is a regular file (from its start), else the stream as it comes. Its failures are those of a
// copied document, in the same order: a document longer than the platform's input bound, a read
// failure, an empty document (-76), then one that does not parse (-87, after libxml2's own
// messages under -v).
class StreamedInput {
 public:
  explicit StreamedInput(FILE* input);
  // The document's name for the parser and its messages: its path, or "-" for a stream.
  const std::string& name() const { return name_; }
  // Runs the parser over the document; false (reported) when the document could not be read or
  // parsed.
  bool Parse(kolm::xml::SaxParser& parser, USNBlock* usn);

 private:
  FILE* input_;
  bool regular_ = false;
  uint64_t size_ = 0;
  std::string name_;
};

}  // namespace kolmxml

// Copies gInputFile to a temporary file and parses it. On success tree holds the document and
// the result owns the copy; on failure the status is set and reported and the result is empty.
kolmxml::TemporaryInput LoadXMLTree(kolmxml::XMLTree& tree, USNBlock* usn);
// Copies gInputFile from its current position to its end into a new file at path; a stream
// longer than the platform's input bound fails the copy (reported).
void CopyInputToFile(const std::string& path, USNBlock* usn);
// The document to parse: gInputFile itself when it is a regular file (no copy), else a copy of
// the stream in the temporary folder, owned by the result. On failure the status is set and
// reported and the result is empty.
kolmxml::TemporaryInput CopyInputToTemporaryFile(USNBlock* usn);
// Replaces the five predefined entity references in place (texts over 1023 bytes are left).
void DecodeXMLEntities(std::string& text);

// The getters read one attribute of an element; a failure is reported at once. A number must be
// the attribute's whole text and lie inside its field's range, else -63 naming the attribute.
int64_t GetNumberAttribute(const xmlNode* element, const char* name,
                           const kolmxml::NumberFormat& format, USNBlock* usn);
bool GetBooleanAttribute(const xmlNode* element, const char* name, USNBlock* usn);
uint32_t GetTagAttribute(const xmlNode* element, const char* name, USNBlock* usn);
// The wrappers of the common forms: 32-bit hexadecimal, 32-bit signed decimal, 16.16.
uint32_t GetHexAttribute(const xmlNode* element, const char* name, USNBlock* usn);
int32_t GetLongAttribute(const xmlNode* element, const char* name, USNBlock* usn);
// A decimal integer in minimum..maximum (the field's range).
int32_t GetLongAttributeInRange(const xmlNode* element, const char* name, int64_t minimum,
                                int64_t maximum, USNBlock* usn);
KolmFixed GetFixedAttribute(const xmlNode* element, const char* name, USNBlock* usn);

#endif
