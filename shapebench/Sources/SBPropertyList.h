// XML property lists (format version 1.0), as shapebench stores its documents: dictionaries,
// arrays, strings, reals, integers and booleans. Read without the network and without loading
// anything from outside the document.
#ifndef SHAPEBENCH_SB_PROPERTY_LIST_H
#define SHAPEBENCH_SB_PROPERTY_LIST_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace shapebench {

struct PlistValue {
  enum class Kind { kString, kReal, kInteger, kBoolean, kArray, kDictionary };
  Kind kind = Kind::kString;
  std::string text;  // UTF-8
  double real = 0;
  int64_t integer = 0;
  bool boolean = false;
  std::vector<PlistValue> items;                               // an array's
  std::vector<std::pair<std::string, PlistValue>> entries;     // a dictionary's, in file order

  static PlistValue String(std::string text);
  static PlistValue Real(double value);
  static PlistValue Integer(int64_t value);
  static PlistValue Boolean(bool value);
  static PlistValue Array(std::vector<PlistValue> items = {});
  static PlistValue Dictionary();

  // A dictionary's value for the key; null when absent or not a dictionary.
  const PlistValue* Find(const std::string& key) const;
  PlistValue& Set(const std::string& key, PlistValue value);
  // A real or an integer as a number; fallback for other kinds.
  double Number(double fallback) const;
  bool IsNumber() const { return kind == Kind::kReal || kind == Kind::kInteger; }
};

// The document text; false (with the reason) when a string is not valid UTF-8 or holds a
// character XML cannot carry.
bool WritePropertyList(const PlistValue& root, std::string& out, std::string& error);
// False when the data is not a property list, with the reason as a clause that follows a
// sentence naming the file ("it is not XML (line 1: …)", "its property list is damaged at line
// 3: …"), the parser's own description included.
bool ReadPropertyList(const std::string& data, PlistValue& root, std::string& error);

}  // namespace shapebench

#endif
