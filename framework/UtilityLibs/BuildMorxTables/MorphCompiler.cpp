// The Morph Input File compiler's entries and last stages: a name record for every feature and
// setting, the 'feat' table built from the feature analysis, and 'morx' and 'feat' stored in the
// font.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "BuildMorxTables/MorxEmitter.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmCompilers.h"
#include "KolmFont.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "Morph/MorphParserInternal.h"
#include "PlatformFiles.h"

// Compiles a Morph Input File into a font's 'morx', 'feat' and 'name' data. AddMorphFromMIF reads
// the file and hands its text to AddMorphFromMIFData, which carries one PMFContext through the
// stages: analysis, 'morx', pairing check, names, 'feat', storing. The order matters, because
// MakeNameTable writes name codes into the analysis entries and MakeFeatTable turns them back into
// name IDs. A failure stays in the USNBlock, which the stages defined here test before doing
// anything, and changes to the font collect in one flag that both entry points return.
KOLM_SOURCE_FILE("UtilityLibs/BuildMorxTables/MorphCompiler");

using namespace kolm::morx;

namespace {

constexpr uint32_t kFeatVersion = 0x00010000;
constexpr uint16_t kFeatExclusive = 0x8000;
// The name ID of a setting without a name. MakeFeatTable also reaches it by arithmetic: a setting
// code of 0 minus 1 wraps to 0xFFFF in 16 bits.
constexpr uint16_t kNoName = 0xFFFF;
constexpr uint16_t kFirstFontSpecificName = 256;
constexpr uint16_t kAllTypographicFeatures = 0;  // feature type of the whole-font switch

// Name records are Macintosh (1), Roman (0), English (0); the calls take each value plus 1.
constexpr uint32_t kMacintoshCode = 2, kRomanCode = 1, kEnglishCode = 1;

// One feature record of a 'feat' table with its settings (selector, name ID).
struct FeatRecord {
  uint16_t type = 0;
  uint16_t flags = 0;
  uint16_t nameID = 0;
  std::vector<std::pair<uint16_t, uint16_t>> settings;
};

// The records of a font's 'feat' table as far as its bytes hold them.
std::vector<FeatRecord> ReadFeatRecords(kolm::ByteView feat) {
  // A record cut short by the end of the data ends the reading, while a cut setting array ends
  // only that record's settings. What was read before the cut is kept in both cases.
  std::vector<FeatRecord> records;
  uint16_t count = 0;
  if (!feat.U16(4, count)) return records;
  for (uint32_t i = 0; i < count; ++i) {
    // The header and a record take 12 bytes each, so record 2 starts at byte 36.
    const size_t at = 12 + 12 * size_t(i);
    FeatRecord r;
    uint16_t settings = 0;
    uint32_t offset = 0;
    if (!feat.U16(at, r.type) || !feat.U16(at + 2, settings) || !feat.U32(at + 4, offset) ||
        !feat.U16(at + 8, r.flags) || !feat.U16(at + 10, r.nameID))
      break;
    // The offset counts from the start of the table, not from the record, and a setting takes 4
    // bytes.
    for (uint32_t s = 0; s < settings; ++s) {
      uint16_t selector = 0, name = 0;
      if (!feat.U16(size_t(offset) + 4 * s, selector) || !feat.U16(size_t(offset) + 4 * s + 2, name))
        break;
      r.settings.push_back({selector, name});
    }
    records.push_back(std::move(r));
  }
  return records;
}

// The 'name' side of one compilation: free IDs from 256 on, and the records an earlier
// compilation left that may be used again.
class NameMaker {
 public:
  NameMaker(PMFContext* c, const std::vector<FeatRecord>& oldFeat, USNBlock* usn) : c_(c) {
    for (const FeatRecord& r : oldFeat) {
      reusable_.insert(r.nameID);
      for (const auto& s : r.settings) reusable_.insert(s.second);
    }
    // 0xFFFF marks a missing name, so it must not be offered as an ID to share.
    reusable_.erase(kNoName);
    // NextFree looks above its argument, so passing 255 makes 256 the first ID tried.
    next_ = NextFree(kFirstFontSpecificName - 1, usn);
  }

  // The ID of a Macintosh Roman English record holding the text: one the old 'feat' named, or a
  // new one at the next free ID.
  uint16_t AddName(const std::string& text, USNBlock* usn) {
    if (KOLM_FAILED(usn)) return 0;
    // The set runs in ascending order, so the lowest ID with equal text wins. IDs made by this
    // compilation do not join the set.
    for (uint16_t id : reusable_)
      if (HasText(id, text, usn)) return id;
    // NextFree's 0x10000 ends up here. Only a new record needs a free ID, so a text matched above
    // still gets its ID when none is left.
    if (next_ > 0xFFFF) {
      KOLM_FAIL_EXTRA(usn, kErrNameIndexTooLarge, text);
      return 0;
    }
    const uint16_t id = uint16_t(next_);
    *c_->result |= KolmSetFontName(c_->font, uint32_t(id) + 1, kMacintoshCode, kRomanCode,
                                   kEnglishCode, uint32_t(text.size()), text.data(), nullptr, usn);
    if (KOLM_FAILED(usn)) return 0;
    next_ = NextFree(id, usn);
    return id;
  }

 private:
  // GetNextFreeNameTableIndex: the first ID above from without a Macintosh Roman English record;
  // past 65535 when none is left.
  uint32_t NextFree(uint32_t from, USNBlock* usn) {
    // An index of 0 means that no such record exists. On a failure the ID under test is returned,
    // but the next AddName stops on the failed usn before using it.
    for (uint32_t id = from + 1; id <= 0xFFFF; ++id) {
      uint32_t index = 0;
      KolmFindFontName(c_->font, id + 1, kMacintoshCode, kRomanCode, kEnglishCode, nullptr, &index,
                       usn);
      if (KOLM_FAILED(usn) || index == 0) return id;
    }
    return 0x10000;
  }

  bool HasText(uint16_t id, const std::string& text, USNBlock* usn) {
    uint32_t index = 0;
    // The first call has no buffer and yields only the length. A different length settles the
    // matter, otherwise the second call fills a string of exactly that size.
    uint32_t length = KolmFindFontName(c_->font, uint32_t(id) + 1, kMacintoshCode, kRomanCode,
                                       kEnglishCode, nullptr, &index, usn);
    if (KOLM_FAILED(usn) || index == 0 || length != text.size()) return false;
    std::string stored(length, '\0');
    KolmFindFontName(c_->font, uint32_t(id) + 1, kMacintoshCode, kRomanCode, kEnglishCode,
                     stored.data(), nullptr, usn);
    return !KOLM_FAILED(usn) && stored == text;
  }

  PMFContext* c_;
  std::set<uint16_t> reusable_;
  // Wider than an ID so that it can hold 0x10000, the sign that no ID is free.
  uint32_t next_ = kFirstFontSpecificName;
};

std::string TextAt(PMFContext* c, uint32_t offset, USNBlock* usn) {
  AnalysisReader reader(c, offset, usn);
  return reader.Text();
}

bool SameSetting(const FeatureAnalysisEntry& a, const FeatureAnalysisEntry& b) {
  return a.featureType == b.featureType && a.selector == b.selector;
}

// The presence test has its own error block, so a failure there counts as no table, while a
// failure to fetch the table reaches the caller. The records are copies, so the table's memory can
// be released before they are used.
std::vector<FeatRecord> OldFeatRecords(PMFContext* c, USNBlock* usn) {
  uint32_t length = 0;
  kolm::ScratchUSN attempt;
  if (!KolmFontHasTable(c->font, kolm::tag::feat, &attempt)) return {};
  KmemPtr feat = KolmGetFontTablePtr(c->font, kolm::tag::feat, &length, usn);
  if (!feat) return {};
  std::vector<FeatRecord> records = ReadFeatRecords(kolm::ByteView(feat, length));
  kolm::ScratchUSN scratch;
  KmemDisposePtr(feat, &scratch);
  return records;
}

// The whole-font switch (feature type 0) of the old table, when it has one with a name.
const FeatRecord* AllFeaturesRecord(const std::vector<FeatRecord>& records) {
  // A name ID of 0 is passed over because MakeFeatTable takes an allFeaturesName of 0 to mean that
  // no switch record is wanted.
  for (const FeatRecord& r : records)
    if (r.type == kAllTypographicFeatures && r.nameID != 0) return &r;
  return nullptr;
}

bool HasTable(PMFContext* c, KolmFourCharCode tag, USNBlock* usn) {
  return KolmFontHasTable(c->font, tag, usn) != 0;
}

void Store(PMFContext* c, KolmFourCharCode tag, KmemHandle table, USNBlock* usn) {
  if (KOLM_FAILED(usn) || !table) return;
  kolm::ScratchUSN scratch;
  uint32_t size = KmemGetHandleSize(table, &scratch);
  *c->result |= KolmSetFontTable(c->font, 0, tag, size, *table, nullptr, usn);
}

}  // namespace

// Name codes are name IDs plus 1, which leaves 0 for "no name": ID 256 is kept as 257, the text
// "NULL" as 0. An entry compares itself only with the one before it, so entries of one feature
// type share a looked-up name only as neighbours.
void MakeNameTable(PMFContext* c, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  const bool hadFeat = HasTable(c, kolm::tag::feat, usn);
  const std::vector<FeatRecord> oldFeat = OldFeatRecords(c, usn);
  if (KOLM_FAILED(usn)) return;
  NameMaker names(c, oldFeat, usn);
  // AddSpecialNames. A recompilation keeps the whole-font switch the font already had.
  if (!hadFeat) {
    c->allFeaturesName = names.AddName("All Typographic Features", usn);
    c->allOnName = names.AddName("All Features", usn);
  } else if (const FeatRecord* all = AllFeaturesRecord(oldFeat)) {
    c->allFeaturesName = all->nameID;
    // Stands unless the old record has a setting with selector 0, whose name then replaces it.
    c->allOnName = kNoName;
    for (const auto& [selector, name] : all->settings)
      if (selector == 0) c->allOnName = name;
  }
  const FeatureAnalysisEntry* begin = c->featureAnalysis;
  const FeatureAnalysisEntry* end = begin + c->subtableCount;
  if (std::any_of(begin, end, [](const FeatureAnalysisEntry& e) { return e.exclusive; }))
    c->noChangeName = names.AddName("No Change", usn);
  for (uint32_t i = 0; i < c->subtableCount && !KOLM_FAILED(usn); ++i) {
    FeatureAnalysisEntry& e = c->featureAnalysis[i];
    const FeatureAnalysisEntry* before = i > 0 ? &c->featureAnalysis[i - 1] : nullptr;
    if (before && before->featureType == e.featureType) {
      e.featureNameCode = before->featureNameCode;
    } else {
      std::string name = TextAt(c, e.nameOffset, usn);
      // A feature type that the old 'feat' names keeps that ID even if the input now gives another
      // text. "NULL" is tested first and drops the name all the same.
      auto old = std::find_if(oldFeat.begin(), oldFeat.end(), [&](const FeatRecord& r) {
        return r.type == e.featureType && r.nameID != 0;
      });
      if (name == "NULL") e.featureNameCode = 0;
      else if (old != oldFeat.end()) e.featureNameCode = uint16_t(old->nameID + 1);
      else e.featureNameCode = uint16_t(names.AddName(name, usn) + 1);
    }
    if (before && SameSetting(*before, e)) {
      e.settingNameCode = before->settingNameCode;
    } else {
      // Unlike feature names, setting names are matched by text and not by the old selector, so a
      // changed text does not keep its former ID.
      std::string setting = TextAt(c, e.settingOffset, usn);
      e.settingNameCode = setting == "NULL" ? 0 : uint16_t(names.AddName(setting, usn) + 1);
    }
  }
}

void MakeFeatTable(PMFContext* c, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  std::vector<FeatRecord> records;
  if (c->allFeaturesName != 0) {
    FeatRecord all;
    all.type = kAllTypographicFeatures;
    all.nameID = c->allFeaturesName;
    all.settings.push_back({0, c->allOnName});
    records.push_back(all);
  }
  const uint32_t count = c->subtableCount;
  const FeatureAnalysisEntry* entries = c->featureAnalysis;
  // Marks entries that must add no setting of their own: a repeat of the setting just before, as
  // when two subtables serve one setting, and features named "INVISIBLE". Later the mark also
  // covers entries already gathered into a record.
  std::vector<bool> done(count, false);
  for (uint32_t i = 0; i < count && !KOLM_FAILED(usn); ++i)
    done[i] = (i > 0 && SameSetting(entries[i - 1], entries[i])) ||
              TextAt(c, entries[i].nameOffset, usn) == "INVISIBLE";
  for (uint32_t i = 0; i < count; ++i) {
    const FeatureAnalysisEntry& e = entries[i];
    if (done[i] || e.featureNameCode == 0) continue;
    FeatRecord r;
    r.type = e.featureType;
    r.flags = e.exclusive ? kFeatExclusive : 0;
    r.nameID = uint16_t(e.featureNameCode - 1);
    // Pushed before the other settings, so the stable sort below keeps it ahead of any other
    // setting with selector 0.
    if (e.exclusive && e.firstOfGroup) r.settings.push_back({0, c->noChangeName});
    for (uint32_t j = i; j < count; ++j) {
      if (done[j] || entries[j].featureType != e.featureType) continue;
      done[j] = true;
      r.settings.push_back({entries[j].selector, uint16_t(entries[j].settingNameCode - 1)});
    }
    std::stable_sort(r.settings.begin(), r.settings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    records.push_back(std::move(r));
  }
  if (KOLM_FAILED(usn)) return;
  // The setting arrays follow the records in the order the records were made.
  uint64_t size = 12 + 12 * uint64_t(records.size());
  std::vector<uint32_t> offsets;
  // Two records with 1 and 3 settings give a start of 12 + 24 = 36, offsets 36 and 40, and a total
  // size of 52.
  for (const FeatRecord& r : records) {
    offsets.push_back(uint32_t(size));
    size += 4 * uint64_t(r.settings.size());
  }
  // The size only grows, so testing the final value also covers the offsets narrowed to 32 bits
  // above.
  if (records.size() > 0xFFFF || size > UINT32_MAX) {
    KOLM_FAIL(usn, kErrArrayBounds);
    return;
  }
  std::vector<size_t> order(records.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices rather than records, so that records and offsets stay matched by creation order.
  // Being stable, it leaves the whole-font switch ahead of another record of type 0.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return records[a].type < records[b].type; });
  KmemHandle feat = KmemNewHandle(uint32_t(size), usn);
  if (!feat) return;
  uint8_t* out = *feat;
  kolm::StoreU32(out, kFeatVersion);
  kolm::StoreU16(out + 4, uint16_t(records.size()));
  kolm::StoreU16(out + 6, 0);
  kolm::StoreU32(out + 8, 0);
  for (size_t k = 0; k < order.size(); ++k) {
    const FeatRecord& r = records[order[k]];
    uint8_t* rec = out + 12 + 12 * k;
    kolm::StoreU16(rec, r.type);
    kolm::StoreU16(rec + 2, uint16_t(r.settings.size()));
    kolm::StoreU32(rec + 4, offsets[order[k]]);
    kolm::StoreU16(rec + 8, r.flags);
    kolm::StoreU16(rec + 10, r.nameID);
  }
  for (size_t i = 0; i < records.size(); ++i)
    for (size_t s = 0; s < records[i].settings.size(); ++s) {
      kolm::StoreU16(out + offsets[i] + 4 * s, records[i].settings[s].first);
      kolm::StoreU16(out + offsets[i] + 4 * s + 2, records[i].settings[s].second);
    }
  if (c->featTable) {
    kolm::ScratchUSN scratch;
    KmemDisposeHandle(c->featTable, &scratch);
  }
  c->featTable = feat;
}

// Having both tables or neither passes; a font with just one of them is refused.
bool CheckMorphPairing(PMFContext* c, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  const bool morx = HasTable(c, kolm::tag::morx, usn);
  const bool feat = HasTable(c, kolm::tag::feat, usn);
  if (KOLM_FAILED(usn)) return false;
  if (morx == feat) return true;
  KOLM_FAIL(usn, kErrMorphWithoutFeat);
  return false;
}

void EmitFinal(PMFContext* c, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  if (!CheckMorphPairing(c, usn)) return;
  Store(c, kolm::tag::morx, c->morxTable, usn);
  Store(c, kolm::tag::feat, c->featTable, usn);
  // Reached only after the pairing check passes. The handles are released even if storing failed,
  // and cleared so that the context keeps no pointer to released memory.
  kolm::ScratchUSN scratch;
  if (c->morxTable) KmemDisposeHandle(c->morxTable, &scratch);
  if (c->featTable) KmemDisposeHandle(c->featTable, &scratch);
  c->morxTable = nullptr;
  c->featTable = nullptr;
}

namespace {

// Adds a place to the failure's extra text, after what it holds.
void AddPlace(USNBlock* usn, const std::string& place) {
  std::string extra(kolm::Str255View(usn->extraText));
  kolm::SetStr255(usn->extraText, extra.empty() ? place : extra + ", " + place);
}

// The line of the text (from 1) in which a failed parse stopped: the line of the last text read.
// Comments are cleared by then and every line end is a carriage return.
void AddFailedLine(const PMFContext* c, USNBlock* usn) {
  if (!KOLM_FAILED(usn) || !c->cursor || c->cursor < c->text) return;
  const char* end = c->cursor;
  while (end > c->text && end[-1] == '\r') --end;
  AddPlace(usn, "line " + std::to_string(1 + std::count(static_cast<const char*>(c->text), end, '\r')));
}

}  // namespace

extern "C" {

uint8_t AddMorphFromMIFData(KmemHandle font, KolmFontMapData* fontMap, char* text,
                            uint8_t smallestLookups, USNBlock* usn) {
  uint8_t changed = 0;
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  if (!font || !fontMap || !text) {
    KOLM_FAIL(usn, kErrInternal);
    return 0;
  }
  using kolm::morph::Trace;
  // No length is passed, so the text must end in a zero byte. It is changed in place, and the
  // context has to be made from the cleared text.
  ClearComments(text, usn);
  PMFContext* c = NewPMFContext(font, fontMap, text, usn);
  if (!c) return 0;
  // Points at a local variable, so the context must not outlive this call.
  c->result = &changed;
  auto step = [&](void (*stage)(PMFContext*, USNBlock*), const char* done) {
    stage(c, usn);
    if (!KOLM_FAILED(usn)) Trace(usn, "%s", done);
  };
  BuildAnalysis(c, usn);
  // Called directly after the analysis, so a failure in a later stage gets no line number.
  AddFailedLine(c, usn);
  c->smallestLookups = smallestLookups;
  c->lookupFormat = 8;
  if (!KOLM_FAILED(usn)) Trace(usn, "Analysis built\n");
  step(MakeMorxTable, "'morx' built\n");
  // The pairing is checked before any name is written, so that a refused font stays as it was.
  CheckMorphPairing(c, usn);
  step(MakeNameTable, "'name' updated\n");
  step(MakeFeatTable, "'feat' built\n");
  EmitFinal(c, usn);
  // The context is disposed of after a failure too, with a separate error block that leaves the
  // caller's failure intact. The result can be nonzero even then, since names go into the font
  // before 'feat' is built.
  kolm::ScratchUSN scratch;
  DisposePMFContext(c, &scratch);
  return changed;
}

uint8_t AddMorphFromMIF(KmemHandle font, KolmFontMapData* fontMap, const KolmFSSpec* file,
                        uint8_t smallestLookups, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  if (!file) {
    KOLM_FAIL(usn, kErrFileSystem);
    return 0;
  }
  int fd = ::open(file->path, O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // The reference names one file: a folder or a device is no Morph Input File.
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      uint64_t(info.st_size) >= UINT32_MAX) {
    if (fd >= 0) ::close(fd);
    KOLM_FAIL_EXTRA(usn, kErrFileSystem, file->path);
    return 0;
  }
  // The size limit above keeps length + 1, the room for the closing zero byte, from wrapping to 0.
  const uint32_t length = uint32_t(info.st_size);
  auto* text = reinterpret_cast<char*>(KmemNewPtr(length + 1, usn));
  if (!text) {
    ::close(fd);
    return 0;
  }
  const bool read = kolm::platform::ReadExact(fd, text, length);
  // The close comes first in the condition so that it also runs when the read failed.
  if (::close(fd) != 0 || !read) {
    kolm::ScratchUSN scratch;
    KmemDisposePtr(text, &scratch);
    KOLM_FAIL_EXTRA(usn, kErrFileSystem, file->path);
    return 0;
  }
  text[length] = '\0';
  kolm::morph::Trace(usn, "MIF is %d bytes long\n", int(length));
  uint8_t changed = AddMorphFromMIFData(font, fontMap, text, smallestLookups, usn);
  if (KOLM_FAILED(usn)) AddPlace(usn, std::string("in ") + file->path);
  kolm::ScratchUSN scratch;
  KmemDisposePtr(text, &scratch);
  return changed;
}

}  // extern "C"
