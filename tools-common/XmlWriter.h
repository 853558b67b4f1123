// The XML writing every tool shares: text escaped for attribute values and element content,
// attributes and indentation appended to a line being built, and the document sink that writes
// text in UTF-8 or UTF-16 (big-endian, with its byte-order mark).
#ifndef KOLM_TOOLS_XML_WRITER_H
#define KOLM_TOOLS_XML_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace kolm::xml {

// The reference that stands for character in XML text, or null when it stands for itself. The
// XML specials and the three control characters XML allows go as references (so that they
// survive attribute normalisation); the other control characters, which no XML 1.0 document
// may hold, as U+FFFD.
const char* EntityFor(char character);

// Appends text with every character EntityFor names replaced.
void AppendEscaped(std::string_view text, std::string& out);
std::string Escaped(std::string_view text);
// The same for element content, where tab and line feed stand for themselves.
void AppendEscapedContent(std::string_view text, std::string& out);
std::string EscapedContent(std::string_view text);

// Appends depth tabs.
void AppendIndent(std::string& out, int depth);

// Appends ` name="value"`, the value escaped.
void AppendAttribute(std::string& out, std::string_view name, std::string_view value);
inline void AppendAttribute(std::string& out, std::string_view name, const char* value) {
  AppendAttribute(out, name, std::string_view(value));
}
inline void AppendAttribute(std::string& out, std::string_view name, const std::string& value) {
  AppendAttribute(out, name, std::string_view(value));
}
// Appends ` name="value"` for a decimal number.
template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer>>>
void AppendAttribute(std::string& out, std::string_view name, Integer value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += std::to_string(value);
  out += '"';
}

// Appends a whole element that holds one value: depth tabs, `<name value="value" />` and a new
// line; the value escaped.
void AppendValueElement(std::string& out, int depth, std::string_view name, std::string_view value);

// Turns UTF-8 into UTF-16BE; a sequence split over several calls is held until it is whole, and
// a broken one becomes U+FFFD.
class UTF16Encoder {
 public:
  void Reset() { pendingLength_ = pendingNeeded_ = 0; }
  // Appends the units of text to out.
  void Encode(const char* text, size_t length, std::string& out);

 private:
  void Feed(unsigned char byte, std::string& out);
  void Start(uint32_t bits, int needed);

  uint32_t codePoint_ = 0;
  int pendingLength_ = 0;
  int pendingNeeded_ = 0;
};

// Writes a document's text to a stream in the document's encoding. Every write returns true
// when the stream took all the bytes.
class DocumentSink {
 public:
  // Writes the XML declaration (the byte-order mark first under UTF-16) and sets the document
  // encoding until the next declaration.
  bool Declaration(FILE* stream, bool utf16);
  // Text in the document encoding.
  bool Write(FILE* stream, const char* text, size_t length);
  bool Write(FILE* stream, std::string_view text) { return Write(stream, text.data(), text.size()); }
  // Bytes unconverted, whatever the encoding.
  static bool WriteRaw(FILE* stream, const void* bytes, size_t length);
  bool utf16() const { return utf16_; }

 private:
  bool utf16_ = false;
  UTF16Encoder encoder_;
};

}  // namespace kolm::xml

#endif
