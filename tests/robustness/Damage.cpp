// Damaged fonts and documents made deterministically from sound ones.
#include "Damage.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "KolmReader.h"

namespace hostile {
namespace {

// An sfnt font starts with a 12-byte header, followed by one 16-byte record per table: tag,
// checksum, offset and length, four bytes each. Hence the +8 for the offset and +12 for the length
// in the code below.
constexpr size_t kDirectoryStart = 12;
constexpr size_t kEntrySize = 16;

// Copies the whole font and applies one change to the copy, so variants are independent of each
// other. The change runs before this returns, which is why callers may capture their locals by
// reference. Empty targets make CheckDamagedFont dump every table instead of the named ones.
DamagedFont Variant(const std::vector<uint8_t>& font, std::string what,
                    const std::function<void(std::vector<uint8_t>&)>& change,
                    std::vector<uint32_t> targets = {}) {
  DamagedFont damaged{std::move(what), font, std::move(targets)};
  change(damaged.bytes);
  return damaged;
}

// count positions spread evenly over 0..size-1 (all of them when there are fewer).
std::vector<size_t> Spread(size_t size, size_t count) {
  std::vector<size_t> points;
  if (size == 0 || count == 0) return points;
  if (size <= count) {
    for (size_t i = 0; i < size; ++i) points.push_back(i);
    return points;
  }
  // With size above count the positions are distinct and stay below size: size 10 and count 4 give
  // 0, 2, 5 and 7.
  for (size_t i = 0; i < count; ++i) points.push_back(i * size / count);
  return points;
}

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Returns null when the text does not parse. The options keep the parser off the network and its
// complaints out of the diagnostics.
Doc Parse(const std::string& text) {
  return Doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "damage.xml", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

std::string Serialize(xmlDoc* doc) {
  xmlChar* bytes = nullptr;
  int size = 0;
  // libxml2 allocates the buffer, so it is copied into the string and then released with xmlFree.
  // A null buffer gives an empty string.
  xmlDocDumpMemory(doc, &bytes, &size);
  std::string text(reinterpret_cast<const char*>(bytes), bytes != nullptr ? size : 0);
  xmlFree(bytes);
  return text;
}

// Walks siblings in the loop and children by recursion, adding a parent before its children. Text,
// comments and other nodes are skipped. The pointers belong to the document and last only as long
// as it does.
void CollectElements(xmlNode* node, std::vector<xmlNode*>& out) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    out.push_back(node);
    CollectElements(node->children, out);
  }
}

// The elements of the document in document order; the root first.
std::vector<xmlNode*> Elements(xmlDoc* doc) {
  std::vector<xmlNode*> elements;
  CollectElements(xmlDocGetRootElement(doc), elements);
  return elements;
}

// Pairs each attribute with its element, in document order. The order depends only on the text, so
// an index found in one parse selects the same attribute in another parse of that text.
std::vector<std::pair<xmlNode*, xmlAttr*>> Attributes(xmlDoc* doc) {
  std::vector<std::pair<xmlNode*, xmlAttr*>> attributes;
  for (xmlNode* element : Elements(doc)) {
    for (xmlAttr* attribute = element->properties; attribute != nullptr;
         attribute = attribute->next) {
      attributes.emplace_back(element, attribute);
    }
  }
  return attributes;
}

// Numbers at and just past the 16-bit and 32-bit limits, such as 65535 and 65536 or -2147483649,
// one below the signed 32-bit minimum, along with text that is no number or only partly one.
const char* const kHostileValues[] = {
    "",           "-1",          "0",          "65535",       "65536",    "-32769",
    "4294967295", "4294967296", "-2147483649", "99999999999999999999999", "0x", "0xFFFFFFFFFFFF",
    "abc",        "1.5e300",     " 7 ",        "-0.0000001",
};

}  // namespace

// The highest byte comes first, as in the file: 0x68656164 gives "head".
std::string TagText(uint32_t tag) {
  return {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
          static_cast<char>(tag)};
}

std::vector<DirectoryEntry> ReadDirectory(const std::vector<uint8_t>& font) {
  kolm::ByteView view(font.data(), font.size());
  uint16_t count = 0;
  std::vector<DirectoryEntry> entries;
  // The table count is the 16-bit value at byte 4. A font too short to hold it has no entries.
  if (!view.U16(4, count)) return entries;
  for (uint16_t i = 0; i < count; ++i) {
    DirectoryEntry entry;
    entry.recordAt = kDirectoryStart + i * kEntrySize;
    if (!view.U32(entry.recordAt, entry.tag) || !view.U32(entry.recordAt + 8, entry.offset) ||
        !view.U32(entry.recordAt + 12, entry.length)) {
      // One unreadable record discards those already read, so callers get either the full
      // directory or an empty list.
      return {};
    }
    entries.push_back(entry);
  }
  return entries;
}

// Gives every length below dense, then one per step, never the full size. Size 100, dense 10 and
// step 40 give 0 to 9, then 10, 50 and 90. The step must not be zero, or the second loop would not
// end.
std::vector<size_t> TruncationLengths(size_t size, size_t dense, size_t step) {
  std::vector<size_t> lengths;
  for (size_t length = 0; length < std::min(dense, size); ++length) lengths.push_back(length);
  for (size_t length = dense; length < size; length += step) lengths.push_back(length);
  return lengths;
}

std::vector<DamagedFont> Truncations(const std::vector<uint8_t>& font,
                                     const std::vector<size_t>& lengths, bool fitDirectory) {
  std::vector<DamagedFont> fonts;
  const auto entries = ReadDirectory(font);
  for (size_t length : lengths) {
    if (length >= font.size()) continue;
    // Fitting writes into the records after the cut, so the last record must end within the kept
    // bytes. With fitDirectory set, shorter cuts are skipped; without it the directory is left
    // pointing past the end.
    bool fits = fitDirectory && !entries.empty() && entries.back().recordAt + kEntrySize <= length;
    if (fitDirectory && !fits) continue;
    std::string what = "cut to " + std::to_string(length) + " bytes" + (fits ? ", directory fitted" : "");
    fonts.push_back(Variant(font, what, [&entries, length, fits](std::vector<uint8_t>& bytes) {
      bytes.resize(length);
      for (const DirectoryEntry& entry : entries) {
        if (!fits) break;
        // The offset is clamped first so that the subtraction on the next line cannot wrap. For a
        // cut to 1000 bytes, offset 900 with length 300 becomes 900 and 100, while offset 1200
        // becomes 1000 with length 0.
        uint32_t offset = entry.offset > length ? uint32_t(length) : entry.offset;
        uint32_t size = std::min<uint32_t>(entry.length, uint32_t(length) - offset);
        kolm::StoreU32(&bytes[entry.recordAt + 8], offset);
        kolm::StoreU32(&bytes[entry.recordAt + 12], size);
      }
    }));
  }
  return fonts;
}

std::vector<DamagedFont> DirectoryExtremes(const std::vector<uint8_t>& font) {
  std::vector<DamagedFont> fonts;
  const auto entries = ReadDirectory(font);
  // No tables, one more than the directory holds, and the largest 16-bit count. These variants
  // name no target, since the count concerns the whole font. The font must have at least six bytes
  // for the write.
  for (uint16_t count : {uint16_t(0), uint16_t(entries.size() + 1), uint16_t(0xFFFF)}) {
    fonts.push_back(Variant(font, "numTables " + std::to_string(count),
                            [count](std::vector<uint8_t>& b) { kolm::StoreU16(&b[4], count); }));
  }
  const auto size = static_cast<uint32_t>(font.size());
  // The last byte of the file, the largest signed 32-bit value, and a value so near the 32-bit
  // limit that adding 16 wraps to zero. Each table gets eight variants: four values in each of two
  // fields.
  const uint32_t extremes[] = {0, size - 1, 0x7FFFFFFF, 0xFFFFFFF0};
  for (const DirectoryEntry& entry : entries) {
    for (uint32_t value : extremes) {
      for (size_t field : {size_t(8), size_t(12)}) {
        std::string what = "'" + TagText(entry.tag) + "' " + (field == 8 ? "offset " : "length ") +
                           std::to_string(value);
        size_t at = entry.recordAt + field;
        fonts.push_back(Variant(
            font, what, [at, value](std::vector<uint8_t>& b) { kolm::StoreU32(&b[at], value); },
            {entry.tag}));
      }
    }
  }
  return fonts;
}

// Only the length in the directory shrinks; the table's bytes stay in the file, so a reader that
// ignores the length still finds plausible data.
std::vector<DamagedFont> TableLengthCuts(const std::vector<uint8_t>& font) {
  std::vector<DamagedFont> fonts;
  for (const DirectoryEntry& entry : ReadDirectory(font)) {
    std::vector<uint32_t> lengths = {0, 3, entry.length / 2};
    if (entry.length > 0) lengths.push_back(entry.length - 1);
    for (uint32_t length : lengths) {
      // Drops candidates that would not shorten the table. A length of 3 leaves 0, 1 and 2; an
      // empty table yields no variant.
      if (length >= entry.length) continue;
      size_t at = entry.recordAt + 12;
      fonts.push_back(Variant(
          font, "'" + TagText(entry.tag) + "' cut to " + std::to_string(length),
          [at, length](std::vector<uint8_t>& b) { kolm::StoreU32(&b[at], length); }, {entry.tag}));
    }
  }
  return fonts;
}

std::vector<DamagedFont> TableFieldExtremes(const std::vector<uint8_t>& font, size_t headerBytes) {
  std::vector<DamagedFont> fonts;
  for (const DirectoryEntry& entry : ReadDirectory(font)) {
    // Skips tables that reach outside the file, because the loop below writes at their positions.
    // Testing the offset first keeps the subtraction from wrapping.
    if (entry.offset > font.size() || entry.length > font.size() - entry.offset) continue;
    size_t end = entry.offset + std::min<size_t>(entry.length, headerBytes);
    // Visits each 16-bit position of the header, with an extra 32-bit write where the distance
    // from the table's start is a multiple of four. Eight header bytes give ten variants: four
    // positions with two values each, plus two wide writes.
    for (size_t at = entry.offset; at + 2 <= end; at += 2) {
      std::string where = "'" + TagText(entry.tag) + "' byte " + std::to_string(at - entry.offset);
      for (uint16_t value : {uint16_t(0x8000), uint16_t(0xFFFF)}) {
        fonts.push_back(Variant(
            font, where + " = " + std::to_string(value),
            [at, value](std::vector<uint8_t>& b) { kolm::StoreU16(&b[at], value); }, {entry.tag}));
      }
      if (at + 4 <= end && (at - entry.offset) % 4 == 0) {
        fonts.push_back(Variant(
            font, where + " = 0xFFFFFFFF",
            [at](std::vector<uint8_t>& b) { kolm::StoreU32(&b[at], 0xFFFFFFFF); }, {entry.tag}));
      }
    }
  }
  return fonts;
}

// Exchanges offset and length between two records while the tags stay, so each tag leads to the
// other table's data. Every pair is taken once: 10 tables give 45 variants.
std::vector<DamagedFont> SwappedTables(const std::vector<uint8_t>& font) {
  std::vector<DamagedFont> fonts;
  const auto entries = ReadDirectory(font);
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t j = i + 1; j < entries.size(); ++j) {
      const DirectoryEntry& a = entries[i];
      const DirectoryEntry& b = entries[j];
      std::string what = "'" + TagText(a.tag) + "' and '" + TagText(b.tag) + "' swapped";
      fonts.push_back(Variant(font, what, [&a, &b](std::vector<uint8_t>& bytes) {
        kolm::StoreU32(&bytes[a.recordAt + 8], b.offset);
        kolm::StoreU32(&bytes[a.recordAt + 12], b.length);
        kolm::StoreU32(&bytes[b.recordAt + 8], a.offset);
        kolm::StoreU32(&bytes[b.recordAt + 12], a.length);
      }, {a.tag, b.tag}));
    }
  }
  return fonts;
}

std::vector<DamagedDocument> DocumentTruncations(const std::string& document, size_t count) {
  std::vector<DamagedDocument> documents;
  std::vector<size_t> points = Spread(document.size(), count);
  size_t root = document.find('>', document.find("<" + RootElementName(document)));
  // Adds a cut just after the first '>' that follows the root's name, where the root has normally
  // been opened but has no content yet.
  if (root != std::string::npos) points.push_back(root + 1);
  for (size_t length : points) {
    documents.push_back({"cut to " + std::to_string(length) + " bytes", document.substr(0, length)});
  }
  return documents;
}

std::vector<DamagedDocument> AttributeExtremes(const std::string& document, size_t attributes) {
  std::vector<DamagedDocument> documents;
  Doc original = Parse(document);
  if (!original) return documents;
  size_t total = Attributes(original.get()).size();
  for (size_t index : Spread(total, attributes)) {
    for (const char* value : kHostileValues) {
      // Setting the value alters the tree, so each variant starts from a fresh parse and carries a
      // single changed attribute. The index counted on the original still fits because the text is
      // the same.
      Doc doc = Parse(document);
      auto [element, attribute] = Attributes(doc.get())[index];
      std::string what = std::string("<") + reinterpret_cast<const char*>(element->name) + " " +
                         reinterpret_cast<const char*>(attribute->name) + "=\"" + value + "\">";
      xmlSetProp(element, attribute->name, reinterpret_cast<const xmlChar*>(value));
      documents.push_back({what, Serialize(doc.get())});
    }
  }
  return documents;
}

std::vector<DamagedDocument> ElementDropsAndRepeats(const std::string& document, size_t elements) {
  std::vector<DamagedDocument> documents;
  Doc original = Parse(document);
  if (!original) return documents;
  size_t total = Elements(original.get()).size();
  // The root (index 0) stays: a document without it is among the hostile ones.
  for (size_t index : Spread(total > 0 ? total - 1 : 0, elements)) {
    for (bool repeat : {false, true}) {
      Doc doc = Parse(document);
      xmlNode* element = Elements(doc.get())[index + 1];
      std::string what = std::string(repeat ? "repeated <" : "dropped <") +
                         reinterpret_cast<const char*>(element->name) + "> #" +
                         std::to_string(index + 1);
      if (repeat) {
        // The argument 1 copies the element with its attributes and whole subtree. The copy then
        // belongs to the document and is freed with it.
        xmlAddNextSibling(element, xmlCopyNode(element, 1));
      } else {
        // xmlFreeNode does not detach the node, so it is unlinked first; otherwise the tree would
        // keep a pointer to freed memory.
        xmlUnlinkNode(element);
        xmlFreeNode(element);
      }
      documents.push_back({what, Serialize(doc.get())});
    }
  }
  return documents;
}

std::vector<DamagedDocument> HostileDocuments(const std::string& rootName) {
  const std::string open = "<" + rootName + ">";
  const std::string close = "</" + rootName + ">";
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  std::vector<DamagedDocument> documents;
  std::string laughs = declaration + "<!DOCTYPE " + rootName + " [\n<!ENTITY l0 \"lollollollol\">\n";
  // Each level refers ten times to the one below, so l9 stands for a billion copies of the 12
  // characters in l0, about 12 GB from a short text. It is used in both an attribute and the
  // content, which parsers expand separately.
  for (int level = 1; level <= 9; ++level) {
    laughs += "<!ENTITY l" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) laughs += "&l" + std::to_string(level - 1) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<" + rootName + " version=\"&l9;\">&l9;" + close;
  documents.push_back({"entity expansion bomb", laughs});
  // The device never reaches an end, so a parser that fetched this entity, or the DTD in the next
  // case, would keep reading.
  documents.push_back({"external entity", declaration + "<!DOCTYPE " + rootName +
                                              " [<!ENTITY x SYSTEM \"file:///dev/zero\">]>\n" +
                                              open + "&x;" + close});
  documents.push_back({"external DTD", declaration + "<!DOCTYPE " + rootName +
                                           " SYSTEM \"file:///dev/zero\">\n" + open + close});
  std::string deep = declaration + open;
  // None of these elements is closed, so the text is not well-formed even for a parser that
  // accepts the depth.
  for (int i = 0; i < 5000; ++i) deep += "<" + rootName + ">";
  documents.push_back({"5000 nested elements", deep});
  documents.push_back({"256 KB attribute", declaration + "<" + rootName + " version=\"" +
                                               std::string(256u << 10, '9') + "\">" + close});
  documents.push_back({"empty", ""});
  documents.push_back({"declaration only", declaration});
  documents.push_back({"empty root", declaration + open + close});
  documents.push_back({"wrong root", declaration + "<notATable/>"});
  std::string binary;
  // 37 is odd, so the 512 steps pass through every byte value exactly twice, starting 0, 37, 74.
  for (int i = 0; i < 512; ++i) binary.push_back(static_cast<char>((i * 37) & 0xFF));
  documents.push_back({"binary bytes", binary});
  // The explicit length 6 keeps the zero bytes, at which a plain C string would end. The final
  // byte is half of a 16-bit unit, leaving seven bytes in all.
  documents.push_back({"UTF-16 mark then garbage", std::string("\xFF\xFE<\0r\0", 6) + "\xD8"});
  return documents;
}

// Gives an empty string when the document does not parse. The name is copied into the result
// before the document that owns it is freed.
std::string RootElementName(const std::string& document) {
  Doc doc = Parse(document);
  xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  return root != nullptr ? reinterpret_cast<const char*>(root->name) : "";
}

}  // namespace hostile
