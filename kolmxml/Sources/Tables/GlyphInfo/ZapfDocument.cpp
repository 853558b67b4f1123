// Dump and fuse of the 'Zapf' table through the glyph-info model. The fuse stores nothing when
// any part of the "ZapfTable" element fails to read.
#include "GlyphInfo/ZapfDocument.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "GlyphInfo/ZapfTable.h"
#include "KolmTags.h"
#include "KolmXmlMemory.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"
#include "WalkTableDocument.h"

namespace {

using namespace kolmxml::zapf;
using kolmxml::ToolCode;

constexpr char kSourceFile[] = "Sources/ProcessZAPF";

// Under -v: the new table as lines of four 32-bit words; a short last line shows only the words
// the table has.
void ShowTableBytes(const std::vector<uint8_t>& table) {
  if (!gVerbose) return;
  std::fprintf(stderr, "\n\n##### Dump of table contents (%zu bytes)\n", table.size());
  for (size_t line = 0; line < table.size(); line += 16) {
    std::fprintf(stderr, "\t0x%08zX\t|\t", line);
    for (size_t word = line; word < line + 16 && word + 4 <= table.size(); word += 4) {
      uint32_t value = 0;
      if (!kolm::ByteView(table.data(), table.size()).U32(word, value)) break;
      std::fprintf(stderr, word == line ? "%08X" : " %08X", value);
    }
    std::fputc('\n', stderr);
  }
  std::fputs("\n\n##### End of table contents dump\n", stderr);
}

void FuseZapfElement(KmemHandle font, const xmlNode* element, int, USNBlock* usn) {
  if (usn->code != 0) return;
  TZapfTable model(font, element, usn);
  if (usn->code != 0) return;  // reported by the model; a partial table is never stored
  if (gVerbose) model.PrintXML(0, stderr);
  KOLMXML_STEP(usn);
  FTBHandle builder = NewFTBHandle(1024, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  model.Flatten(font, builder, usn);
  std::vector<uint8_t> table;
  if (usn->code == 0) {
    table.resize((*builder)->currentLength);
    if (!table.empty()) std::memcpy(table.data(), *(*builder)->data, table.size());
  }
  USNBlock scratch;
  ClearUSN(&scratch);
  DisposeFTBHandle(builder, &scratch);
  if (usn->code != 0) return;
  ShowTableBytes(table);
  KOLMXML_STEP(usn);
  KolmSetFontTable(font, 0, kolm::tag::Zapf, static_cast<uint32_t>(table.size()), table.data(), nullptr,
                   usn);
  kolmxml::FrameworkCallFailed(usn);
}

const kolmxml::TableRegistration kRegistration(kolm::tag::Zapf, ProcessZAPFDump, ProcessZAPFFuse);

}  // namespace

void ProcessZAPFDump(KmemHandle font, USNBlock* usn) {
  if (!kolmxml::BeginTableDocument(ZapfDTD(), usn)) return;
  KOLMXML_STEP(usn);
  uint32_t length = 0;
  kolmxml::FrameworkPtr table(KolmGetFontTablePtr(font, kolm::tag::Zapf, &length, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (!table) {
    kolmxml::FailAndReport(usn, ToolCode::kTableMissing, kSourceFile, __LINE__);
    return;
  }
  TZapfTable model(font);
  uint32_t consumed = 0;
  model.Resurrect(kolm::ByteView(table.get(), length), consumed, usn);
  if (usn->code != 0) {
    kolmxml::ReportIfFailed(usn);
    return;
  }
  model.OutputXML(0, usn);
}

void ProcessZAPFFuse(KmemHandle font, USNBlock* usn) {
  FuseTableDocument(font, "ZapfTable", FuseZapfElement, usn);
}
