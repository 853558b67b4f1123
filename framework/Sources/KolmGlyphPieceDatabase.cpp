// The glyph-piece database: the array of KolmGlyphPieces.plist, read once into a value tree and
// kept for the life of the process.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmDatabaseInternal.h"

// Parses property-list XML with libxml2 into a tree of nodes and hands out plain KolmPlistValue
// pointers into that tree. ReadPlistArray checks the document's frame, then ReadValue and
// ReadChildren call each other down the elements, sealing each finished node so that its value
// points at its own strings and items. Trees live either in one process-wide slot, filled on the
// first request and emptied by UnloadGlyphPieceDatabase, or in a mutex-guarded map until their
// caller disposes of them. An unknown element or unpaired key anywhere in the array refuses the
// whole list.
KOLM_SOURCE_FILE("Sources/KolmGlyphPieceDatabase");

namespace kolm::database {
namespace {

// Owns the strings and item arrays that a KolmPlistValue points into.
struct PlistNode {
  KolmPlistValue value{};
  std::string key, text;
  // Held by pointer so that a node's address, and the strings its value points to, stay put while
  // this vector grows.
  std::vector<std::unique_ptr<PlistNode>> children;
  // Shallow copies of the children's values, side by side so that value.items can be a plain
  // array; their pointers still lead into the nodes of children.
  std::vector<KolmPlistValue> items;

  // Runs once text and children are final, since a later change could move the storage the value
  // points to. A child's key must be set before its parent is sealed, because the copy in items
  // takes the key pointer along.
  void Seal() {
    items.clear();
    for (const auto& child : children) items.push_back(child->value);
    value.count = uint32_t(items.size());
    value.items = items.empty() ? nullptr : items.data();
    value.text = (value.kind == kKolmPlistString || value.kind == kKolmPlistDate ||
                  value.kind == kKolmPlistData)
                     ? text.c_str()
                     : nullptr;
  }
};

// Copies the text, so the result outlives the libxml2 document; a node without content gives an
// empty string.
std::string Content(const xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  std::string s = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return s;
}

bool Skippable(const xmlNode* node) {
  return node->type == XML_COMMENT_NODE || (node->type == XML_TEXT_NODE && xmlIsBlankNode(node));
}

bool Is(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::unique_ptr<PlistNode> ReadValue(const xmlNode* node, int depth);

// In a dictionary, keys and values must alternate, with haveKey telling which is due; a repeated
// key is kept as a second child.
bool ReadChildren(const xmlNode* parent, PlistNode& out, bool dictionary, int depth) {
  std::string key;
  bool haveKey = false;
  for (const xmlNode* c = parent->children; c; c = c->next) {
    if (Skippable(c)) continue;
    if (dictionary && !haveKey) {
      if (!Is(c, "key")) return false;
      key = Content(c);
      haveKey = true;
      continue;
    }
    std::unique_ptr<PlistNode> child = ReadValue(c, depth + 1);
    if (!child) return false;
    if (dictionary) {
      child->key = key;
      child->value.key = child->key.c_str();
      haveKey = false;
    }
    out.children.push_back(std::move(child));
  }
  // A key still waiting here had no value after it.
  return !haveKey;
}

std::unique_ptr<PlistNode> ReadValue(const xmlNode* node, int depth) {
  constexpr int kMaxDepth = 256;  // a hostile file must not exhaust the stack
  // The root array has depth 0, so a value at depth 256 is still read and one at 257 is refused.
  if (depth > kMaxDepth || node->type != XML_ELEMENT_NODE) return nullptr;
  auto out = std::make_unique<PlistNode>();
  KolmPlistValue& v = out->value;
  if (Is(node, "array") || Is(node, "dict")) {
    v.kind = Is(node, "array") ? kKolmPlistArray : kKolmPlistDictionary;
    if (!ReadChildren(node, *out, v.kind == kKolmPlistDictionary, depth)) return nullptr;
  } else if (Is(node, "string") || Is(node, "date") || Is(node, "data")) {
    v.kind = Is(node, "string") ? kKolmPlistString : Is(node, "date") ? kKolmPlistDate
                                                                       : kKolmPlistData;
    out->text = Content(node);
  } else if (Is(node, "integer")) {
    v.kind = kKolmPlistInteger;
    // Base 0 lets the prefix choose the radix, so 0x1F reads as 31; text without a number gives 0.
    v.integer = std::strtoll(Content(node).c_str(), nullptr, 0);
  } else if (Is(node, "real")) {
    v.kind = kKolmPlistReal;
    v.real = std::strtod(Content(node).c_str(), nullptr);
  } else if (Is(node, "true") || Is(node, "false")) {
    v.kind = kKolmPlistBoolean;
    v.integer = Is(node, "true");
  } else {
    return nullptr;
  }
  out->Seal();
  return out;
}

// gGlyphPieceDatabase: the root array, or null while not loaded.
std::unique_ptr<PlistNode>& GlyphPieceDatabase() {
  static std::unique_ptr<PlistNode> database;
  return database;
}

// The property list of the file, read in place.
std::unique_ptr<PlistNode> ReadPlistArray(const std::string& path) {
  MappedFile data;
  // xmlReadMemory takes its size as an int, so a larger file must be refused before the cast.
  if (!data.Map(path) || data.size() == 0 || data.size() > size_t(INT_MAX)) return nullptr;
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
      xmlReadMemory(data.text().data(), int(data.size()), path.c_str(), nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (!doc) return nullptr;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || !Is(root, "plist")) return nullptr;
  const xmlNode* first = root->children;
  while (first && Skippable(first)) first = first->next;
  if (!first || !Is(first, "array")) return nullptr;
  return ReadValue(first, 0);
}

// The arrays handed out by KolmReadPropertyListArray, by the address of their root value.
struct OwnedLists {
  std::mutex mutex;
  std::map<const KolmPlistValue*, std::unique_ptr<PlistNode>> lists;
};
OwnedLists& Owned() {
  static OwnedLists owned;
  return owned;
}

}  // namespace

// Pointers handed out by KolmGetGlyphPieceDatabase dangle after this; the next request reads the
// file again.
void UnloadGlyphPieceDatabase() { GlyphPieceDatabase().reset(); }

}  // namespace kolm::database

extern "C" const KolmPlistValue* KolmGetGlyphPieceDatabase(USNBlock* usn) {
  using namespace kolm::database;
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  std::unique_ptr<PlistNode>& database = GlyphPieceDatabase();
  // A failed read leaves the slot null, so a later call tries again.
  if (!database) {
    std::string path;
    if (!ResourcePath("KolmGlyphPieces.plist", path, usn)) return nullptr;
    if (!(database = ReadPlistArray(path))) {
      KOLM_FAIL(usn, kErrNoDatabaseFile);
      return nullptr;
    }
  }
  return &database->value;
}

extern "C" const KolmPlistValue* KolmReadPropertyListArray(const char* path) {
  using namespace kolm::database;
  if (path == nullptr) return nullptr;
  std::unique_ptr<PlistNode> list = ReadPlistArray(path);
  if (!list) return nullptr;
  // Taken before the move below empties list; moving the unique_ptr leaves the node, and so this
  // address, in place.
  const KolmPlistValue* root = &list->value;
  OwnedLists& owned = Owned();
  std::lock_guard<std::mutex> lock(owned.mutex);
  owned.lists.emplace(root, std::move(list));
  return root;
}

extern "C" void KolmDisposePropertyList(const KolmPlistValue* list) {
  using namespace kolm::database;
  OwnedLists& owned = Owned();
  std::lock_guard<std::mutex> lock(owned.mutex);
  // Frees the whole tree, nested values and strings included. An address not in the map, such as
  // null or the glyph-piece database's root, erases nothing.
  owned.lists.erase(list);
}
