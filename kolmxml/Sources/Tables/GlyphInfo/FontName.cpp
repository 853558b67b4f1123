// References to 'name' table entries in the 'Zapf' model.
#include "GlyphInfo/FontName.h"

#include "FontNames.h"
#include "KolmXmlSettings.h"

namespace kolmxml::zapf {
namespace {

constexpr char kSourceFile[] = "Sources/FontName";

// The labels of the name IDs with a standard meaning (index = name ID); null for none.
const char* const kNameLabels[] = {
    nullptr,        "Family",      "Style",           "Unique",     "Full",
    "Version",      "Postscript",  "Trademark",       "Manufacturer", "Designer",
    "Description",  "VendorURL",   "DesignerURL",     "License",    "LicenseURL",
    nullptr,        "PreferredFamily", "PreferredSubfamily", "CompatibleFull", "SampleText",
};

}  // namespace

uint16_t ReadNameRefID(const xmlNode* element, USNBlock* usn) {
  return Get16BitAttribute(element, "nameRefID", usn);
}

TFontName::TFontName(KmemHandle font, const xmlNode* element, USNBlock* usn)
    : TXMLParser(font), fNameID(0) {
  NodeStatus status(usn);
  if (!CheckNode(element, kSourceFile, __LINE__, &status)) return;
  fNameID = ReadNameRefID(element, &status);
}

bool TFontName::WriteXML(XMLWriter& writer, uint32_t level) const {
  if (fNameID < 1) return true;
  std::string line = "<fontName nameRefID=\"" + std::to_string(fNameID) + "\"";
  if (static_cast<size_t>(fNameID) < std::size(kNameLabels) && kNameLabels[fNameID] != nullptr) {
    line += std::string(" nameString=\"") + kNameLabels[fNameID] + "\"";
  }
  line += " />";
  if (gIncludeNameEntries && fFont != nullptr) {
    USNBlock lookup;
    ClearUSN(&lookup);
    // Name codes count from 1; 0 for platform, script and language is any.
    std::string text = kolm::tools::FindFontNameUTF8(fFont, static_cast<uint32_t>(fNameID) + 1, 0, 0, 0, &lookup);
    if (lookup.code != 0) return writer.FrameworkFailure(lookup);
    line += "\t<!--" + CommentText(text) + " -->";
  }
  return writer.Write(level, line + "\n");
}

void TFontName::Flatten(KmemHandle, FTBHandle builder, USNBlock* usn) const {
  KOLMXML_STEP(usn);
  FTBAppendShort(builder, static_cast<uint16_t>(fNameID), usn);
  BuilderFailed(usn);
}

}  // namespace kolmxml::zapf
