// The XML writing every tool shares: escaping, attributes, indentation and the document sink.
#include "XmlWriter.h"

namespace kolm::xml {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

void EmitUnit(uint32_t unit, std::string& out) {
  out.push_back(static_cast<char>(unit >> 8));
  out.push_back(static_cast<char>(unit & 0xFF));
}

void EmitCodePoint(uint32_t cp, std::string& out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp >= 0x10000) {
    cp -= 0x10000;
    EmitUnit(0xD800 | (cp >> 10), out);
    EmitUnit(0xDC00 | (cp & 0x3FF), out);
  } else {
    EmitUnit(cp, out);
  }
}

}  // namespace

const char* EntityFor(char character) {
  switch (character) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '\t': return "&#x9;";
    case '\n': return "&#xA;";
    case '\r': return "&#xD;";
    default: return (character > 0 && character < 0x20) ? "\xEF\xBF\xBD" : nullptr;
  }
}

void AppendEscaped(std::string_view text, std::string& out) {
  for (char c : text) {
    if (const char* entity = EntityFor(c)) out += entity;
    else out.push_back(c);
  }
}

std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscaped(text, out);
  return out;
}

void AppendEscapedContent(std::string_view text, std::string& out) {
  for (char c : text) {
    const char* entity = (c == '\t' || c == '\n') ? nullptr : EntityFor(c);
    if (entity) out += entity;
    else out.push_back(c);
  }
}

std::string EscapedContent(std::string_view text) {
  std::string out;
  AppendEscapedContent(text, out);
  return out;
}

void AppendIndent(std::string& out, int depth) {
  if (depth > 0) out.append(static_cast<size_t>(depth), '\t');
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendEscaped(value, out);
  out += '"';
}

void AppendValueElement(std::string& out, int depth, std::string_view name, std::string_view value) {
  AppendIndent(out, depth);
  out += '<';
  out += name;
  AppendAttribute(out, "value", value);
  out += " />\n";
}

void UTF16Encoder::Encode(const char* text, size_t length, std::string& out) {
  for (size_t i = 0; i < length; ++i) Feed(static_cast<unsigned char>(text[i]), out);
}

void UTF16Encoder::Feed(unsigned char byte, std::string& out) {
  if (pendingNeeded_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
      if (++pendingLength_ == pendingNeeded_) {
        pendingNeeded_ = 0;
        EmitCodePoint(codePoint_, out);
      }
      return;
    }
    pendingNeeded_ = 0;
    EmitCodePoint(kReplacement, out);  // a broken sequence
  }
  if (byte < 0x80) {
    EmitCodePoint(byte, out);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    Start(byte & 0x1F, 2);
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    Start(byte & 0x0F, 3);
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    Start(byte & 0x07, 4);
  } else {
    EmitCodePoint(kReplacement, out);
  }
}

void UTF16Encoder::Start(uint32_t bits, int needed) {
  codePoint_ = bits;
  pendingLength_ = 1;
  pendingNeeded_ = needed;
}

bool DocumentSink::WriteRaw(FILE* stream, const void* bytes, size_t length) {
  if (length == 0) return true;
  return std::fwrite(bytes, 1, length, stream) == length;
}

bool DocumentSink::Write(FILE* stream, const char* text, size_t length) {
  if (!utf16_) return WriteRaw(stream, text, length);
  std::string units;
  encoder_.Encode(text, length, units);
  return WriteRaw(stream, units.data(), units.size());
}

bool DocumentSink::Declaration(FILE* stream, bool utf16) {
  utf16_ = utf16;
  encoder_.Reset();
  if (utf16) {
    static const unsigned char kByteOrderMark[2] = {0xFE, 0xFF};
    if (!WriteRaw(stream, kByteOrderMark, 2)) return false;
    return Write(stream, "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\" ?>\n");
  }
  return Write(stream, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n");
}

}  // namespace kolm::xml
