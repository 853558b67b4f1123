// The shaping document: fonts by PostScript name, layouts, the glyph table, the feature list
// from 'feat', the property-list file and the Trace command.
#include "SBDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "GlyphNames.h"
#include "Kolm.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "SafeFiles.h"
#include "TextEncodings.h"

namespace shapebench {

namespace {

USNBlock Cleared() {
  USNBlock usn;
  ClearUSN(&usn);
  return usn;
}

std::string Utf8(std::u16string_view text) {
  std::string out;
  return kolm::platform::UTF16ToUTF8(text.data(), text.size(), out) ? out : std::string();
}

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string Utf16(const std::string& text) {
  std::u16string out;
  return kolm::platform::UTF8ToUTF16(text.data(), text.size(), out) ? out : Ascii(text);
}

// The text with the end mark the tracer takes.
std::vector<uint16_t> TracerText(std::u16string_view text) {
  std::vector<uint16_t> units(text.begin(), text.end());
  units.push_back(kTextEnd);
  return units;
}

// 'feat' feature flags: the settings exclude each other; the low byte names the default setting.
constexpr uint16_t kExclusiveSettings = 0x8000;
constexpr uint16_t kDefaultSettingGiven = 0x4000;
constexpr uint16_t kDefaultSettingIndex = 0x00FF;
constexpr size_t kFeatHeaderSize = 12;  // version, feature count, reserved
constexpr size_t kFeatRecordSize = 12;  // type, setting count, offset, flags, name ID

}  // namespace

std::vector<SBFeature> FeaturesOfFont(KmemHandle font, uint32_t fontID, std::string* fault) {
  std::vector<SBFeature> list;
  auto damaged = [&](std::string why) {
    if (fault) *fault = std::move(why);
    return list;
  };
  if (fault) fault->clear();
  USNBlock usn = Cleared();
  if (!KolmFontHasTable(font, kolm::tag::feat, &usn)) return list;
  uint32_t length = 0;
  KmemPtr table = KolmGetFontTablePtr(font, kolm::tag::feat, &length, &usn);
  if (!table) {
    char text[256] = {};
    KolmErrorCodeToString(sizeof text, text, &usn);
    return damaged(std::string("the table cannot be read (") + (*text ? text : "error " + std::to_string(usn.code)) + ")");
  }
  const std::vector<uint8_t> bytes(static_cast<uint8_t*>(table), static_cast<uint8_t*>(table) + length);
  KmemDisposePtr(table, &usn);
  usn = Cleared();
  std::vector<KolmFeaturePair> defaults(KolmGetFontDefaultFeatures(font, nullptr, &usn));
  if (!defaults.empty()) KolmGetFontDefaultFeatures(font, defaults.data(), &usn);
  auto isDefault = [&](uint16_t type, uint16_t selector) {
    return std::any_of(defaults.begin(), defaults.end(), [&](const KolmFeaturePair& p) {
      return p.featureType == type && p.selector == selector;
    });
  };

  const kolm::ByteView feat(bytes.data(), bytes.size());
  const std::string size = std::to_string(bytes.size()) + " bytes";
  kolm::Cursor header(feat, 4);
  const uint16_t count = header.U16();
  if (!header.ok() || bytes.size() < kFeatHeaderSize)
    return damaged("the table is " + size + " long, shorter than its 12-byte header");
  for (uint16_t i = 0; i < count; ++i) {
    kolm::Cursor record(feat, kFeatHeaderSize + size_t(i) * kFeatRecordSize);
    const uint16_t type = record.U16();
    const uint16_t settings = record.U16();
    const uint32_t offset = record.U32();
    const uint16_t flags = record.U16();
    const int16_t nameID = record.S16();
    if (!record.ok())
      return damaged("the record of feature " + std::to_string(i + 1) + " of " + std::to_string(count) +
                     " runs past the table's end (" + size + ")");
    const bool exclusive = (flags & kExclusiveSettings) != 0;
    const std::string typeName = NameTableEntry(font, nameID);
    const size_t first = list.size();
    kolm::Cursor setting(feat, offset);
    for (uint16_t s = 0; s < settings; ++s) {
      const uint16_t selector = setting.U16();
      const int16_t settingName = setting.S16();
      if (!setting.ok())
        return damaged("the settings of feature type " + std::to_string(type) + " (" + std::to_string(settings) +
                       " from offset " + std::to_string(offset) + ") run past the table's end (" + size + ")");
      SBFeature f;
      f.font = fontID;
      f.feature = type;
      f.featureName = typeName;
      f.selector = selector;
      f.selectorName = NameTableEntry(font, settingName);
      f.isDefault = f.isOn = isDefault(type, selector);
      f.isExclusive = exclusive;
      list.push_back(std::move(f));
    }
    // An exclusive type always has one setting in force: the one 'feat' names, else its first.
    if (exclusive && list.size() > first &&
        std::none_of(list.begin() + long(first), list.end(), [](const SBFeature& f) { return f.isDefault; })) {
      size_t index = (flags & kDefaultSettingGiven) ? (flags & kDefaultSettingIndex) : 0;
      if (index >= list.size() - first) index = 0;
      list[first + index].isDefault = list[first + index].isOn = true;
    }
  }
  return list;
}

// ---- fonts ----

InstalledFrameworkFont::InstalledFrameworkFont(uint32_t fontID) {
  USNBlock usn = Cleared();
  if (fontID) font_ = KolmNewFontFromFontObjectID(fontID, 1, &usn);
}

InstalledFrameworkFont::~InstalledFrameworkFont() {
  USNBlock usn = Cleared();
  if (font_) KolmDisposeFont(font_, 0, &usn);
}

namespace {

// The bytes of the first record of the name ID on the platform and encoding (framework codes,
// the table's values plus 1), at most 256 of them; empty when there is none.
std::vector<uint8_t> NameRecordBytes(KmemHandle font, int32_t nameID, uint32_t platform, uint32_t encoding) {
  constexpr uint32_t kAnyLanguage = 0;
  USNBlock usn = Cleared();
  const uint32_t length =
      KolmFindFontName(font, uint32_t(nameID) + 1, platform, encoding, kAnyLanguage, nullptr, nullptr, &usn);
  if (!length || usn.code) return {};
  std::vector<uint8_t> bytes(length);
  KolmFindFontName(font, uint32_t(nameID) + 1, platform, encoding, kAnyLanguage, bytes.data(), nullptr, &usn);
  if (usn.code) return {};
  bytes.resize(std::min<size_t>(bytes.size(), 256));
  return bytes;
}

}  // namespace

std::string NameTableEntry(KmemHandle font, int32_t nameID) {
  if (!font || nameID < 0 || nameID > 0xFFFF) return {};
  constexpr uint32_t kMacintosh = 2, kRoman = 1, kWindows = 4, kUnicodeBMP = 2;
  std::u16string units;
  std::vector<uint8_t> bytes = NameRecordBytes(font, nameID, kMacintosh, kRoman);
  if (!bytes.empty()) {
    if (!kolm::platform::MacScriptToUTF16(0, bytes.data(), bytes.size(), units)) return {};
    return Utf8(units);
  }
  // Fonts made for other systems often name their features on the Windows platform only.
  bytes = NameRecordBytes(font, nameID, kWindows, kUnicodeBMP);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) units.push_back(char16_t((bytes[i] << 8) | bytes[i + 1]));
  return Utf8(units);
}

std::vector<std::string> InstalledPostScriptNames() {
  std::set<std::string> names;
  for (const kolm::platform::InstalledFont& f : kolm::platform::ListInstalledFonts()) {
    if (auto face = kolm::platform::LayoutFont::Open(f.path, f.faceIndex, 12)) {
      std::string name = face->PostScriptName();
      if (!name.empty()) names.insert(std::move(name));
    }
  }
  return {names.begin(), names.end()};
}

SBFontChoice DefaultDocumentFont(double applicationPointSize) {
  SBFontChoice choice;
  choice.pointSize = 2 * applicationPointSize;
  uint32_t id = 0;
  kolm::platform::InstalledFont font;
  if (kolm::platform::DefaultInstalledFontID(id) && kolm::platform::FindInstalledFont(id, font)) {
    if (auto face = kolm::platform::LayoutFont::Open(font.path, font.faceIndex, 12))
      choice.postScriptName = face->PostScriptName();
  }
  return choice;
}

bool IsNilGlyph(uint32_t glyph) {
  return glyph == kDeletedGlyph || glyph == kNoGlyph || glyph == kMinusOneGlyph;
}

// ---- SBFeature ----

PlistValue SBFeature::featureAsDictionary() const {
  PlistValue d = PlistValue::Dictionary();
  d.Set("Default", PlistValue::Boolean(isDefault));
  d.Set("Exclusive", PlistValue::Boolean(isExclusive));
  d.Set("Feature", PlistValue::Integer(feature));
  d.Set("Feature Name", PlistValue::String(featureName));
  d.Set("On", PlistValue::Boolean(isOn));
  d.Set("Selector", PlistValue::Integer(selector));
  d.Set("Selector Name", PlistValue::String(selectorName));
  return d;
}

SBFeature SBFeature::featureWithDictionary(const PlistValue& d) {
  SBFeature f;
  auto text = [&](const char* key) {
    const PlistValue* v = d.Find(key);
    return v && v->kind == PlistValue::Kind::kString ? v->text : std::string();
  };
  // Feature types and selectors are 16-bit values; anything else in a file is not one.
  auto number = [&](const char* key) {
    const PlistValue* v = d.Find(key);
    const double n = v ? v->Number(0) : 0;
    return n >= 0 && n <= 0xFFFF ? int32_t(n) : 0;
  };
  auto flag = [&](const char* key) {
    const PlistValue* v = d.Find(key);
    return v && v->kind == PlistValue::Kind::kBoolean && v->boolean;
  };
  kolm::platform::InstalledFont font;
  const std::string fontName = text("Font Name");
  if (!fontName.empty() && kolm::platform::FindInstalledFontByPostScriptName(fontName, font))
    f.font = font.id;
  f.feature = number("Feature");
  f.featureName = text("Feature Name");
  f.selector = number("Selector");
  f.selectorName = text("Selector Name");
  f.isOn = flag("On");
  f.isDefault = flag("Default");
  f.isExclusive = flag("Exclusive");
  return f;
}

// ---- SBFeatureController ----

const std::vector<SBFeature>& SBFeatureController::features() {
  if (!built_) {
    // A font that is not installed has no settings to offer; the default font standing in for
    // it has its own, which are not the document's.
    KmemHandle font = document_.fontMissing() ? nullptr : document_.frameworkFont();
    std::string fault;
    list_ = font ? FeaturesOfFont(font, document_.fontID(), &fault) : std::vector<SBFeature>();
    damage_.clear();
    kolm::platform::InstalledFont installed;
    if (!fault.empty() && document_.installedFont(installed))
      damage_ = "The 'feat' table of \u201C" + installed.path + "\u201D cannot be read whole: " + fault +
                ". Only the settings before the damage are listed.";
    built_ = true;
  }
  return list_;
}

PlistValue SBFeatureController::featuresAsArray() {
  PlistValue array = PlistValue::Array();
  for (const SBFeature& f : features()) array.items.push_back(f.featureAsDictionary());
  return array;
}

void SBFeatureController::resetFromArray(const PlistValue* array) {
  list_.clear();
  damage_.clear();
  built_ = array != nullptr;
  if (array) {
    for (const PlistValue& item : array->items)
      if (item.kind == PlistValue::Kind::kDictionary) list_.push_back(SBFeature::featureWithDictionary(item));
  }
  document_.synchGlyphs();
}

void SBFeatureController::setFeatures(std::vector<SBFeature> features) {
  list_ = std::move(features);
  damage_.clear();
  built_ = true;
}

void SBFeatureController::toggleFeature(size_t row) {
  features();
  if (row >= list_.size()) return;
  const SBFeature chosen = list_[row];
  for (size_t i = 0; i < list_.size(); ++i) {
    SBFeature& f = list_[i];
    if (f.feature != chosen.feature) continue;
    if (chosen.isExclusive)
      f.isOn = chosen.isOn ? f.isDefault : i == row;
    else if (f.selector == chosen.selector)
      f.isOn = !f.isOn;
  }
  document_.synchGlyphs();
}

namespace {
FeaturePair Pair(const SBFeature& f, bool off) {
  return {uint16_t(f.feature), uint16_t(f.selector + (off ? 1 : 0))};
}
}  // namespace

std::vector<FeaturePair> SBFeatureController::fillFeatureArray() {
  std::vector<FeaturePair> pairs;
  for (const SBFeature& f : features()) {
    if (f.isExclusive) {
      if (f.isOn && !f.isDefault) pairs.push_back(Pair(f, false));
    } else if (f.isOn != f.isDefault) {
      pairs.push_back(Pair(f, !f.isOn));
    }
  }
  return pairs;
}

// ---- SBDocument ----

SBDocument::SBDocument(SBFontChoice defaultFont)
    : defaultFont_(std::move(defaultFont)), font_(defaultFont_), laidOutString_(string_) {
  findFont();
}

void SBDocument::findFont() {
  using kolm::platform::FindInstalledFontByPostScriptName;
  fontInstalled_ = !font_.postScriptName.empty() &&
                   FindInstalledFontByPostScriptName(font_.postScriptName, installed_);
  layoutInstalled_ = fontInstalled_;
  layoutFont_ = installed_;
  shownFontName_ = fontInstalled_ ? font_.postScriptName : std::string();
  if (!fontInstalled_ && !defaultFont_.postScriptName.empty() &&
      FindInstalledFontByPostScriptName(defaultFont_.postScriptName, layoutFont_)) {
    layoutInstalled_ = true;
    shownFontName_ = defaultFont_.postScriptName;
  }
  morphFont_.reset();
  faces_.clear();
  glyphNameTable_.reset();
  frameworkFont_ = std::make_unique<InstalledFrameworkFont>(layoutInstalled_ ? layoutFont_.id : 0);
}

std::shared_ptr<kolm::platform::LayoutFont> SBDocument::face(int32_t pointSize) {
  if (!layoutInstalled_) return nullptr;
  std::shared_ptr<kolm::platform::LayoutFont>& face = faces_[pointSize];
  if (!face) face = kolm::platform::LayoutFont::Open(layoutFont_.path, layoutFont_.faceIndex, pointSize);
  return face;
}

const MorphFont& SBDocument::morphFont() {
  if (!morphFont_) morphFont_ = std::make_unique<MorphFont>(frameworkFont());
  return *morphFont_;
}

void SBDocument::setFont(SBFontChoice font) {
  // Kept as given: a name that is not installed, no name, or a size the text cannot be laid out
  // at stays the document's (fontNotice says what is shown meanwhile), saved again as it came.
  font_ = std::move(font);
  findFont();
  features_.resetFromArray(nullptr);
}

bool IsUsablePointSize(double pointSize) { return pointSize >= 1 && pointSize <= kMaxPointSize; }

int32_t SBDocument::layoutPointSize() const {
  const double size = IsUsablePointSize(font_.pointSize) ? font_.pointSize : defaultFont_.pointSize;
  return std::max<int32_t>(1, IsUsablePointSize(size) ? int32_t(size) : 1);
}

namespace {

// A number as the document file writes it, shortest first.
std::string NumberText(double value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

}  // namespace

std::string SBDocument::fontNotice() {
  std::string notice;
  auto add = [&](const std::string& sentence) { notice += (notice.empty() ? "" : " ") + sentence; };
  const std::string shown = shownFontName_.empty() ? std::string("No installed font can show the text.")
                                                   : "The text is shown in " + shownFontName_ + ".";
  if (font_.postScriptName.empty()) {
    add("The document names no font. " + shown +
        " The document is saved without a font until you choose one.");
  } else if (!fontInstalled_) {
    add("The font \u201C" + font_.postScriptName + "\u201D is not installed. " + shown +
        " The document keeps its font and size until you choose another font.");
  }
  const std::string size = std::to_string(layoutPointSize());
  if (std::isnan(font_.pointSize)) {
    add("The document gives no point size. The text is shown at " + size +
        " points; the document is saved without one until you choose a size.");
  } else if (!IsUsablePointSize(font_.pointSize)) {
    const std::string value = NumberText(font_.pointSize);
    add("The point size " + value + " is outside 1 to " + NumberText(kMaxPointSize) + ". The text is shown at " +
        size + " points; the document keeps " + value + " until you choose another size.");
  }
  if (layoutInstalled_ && frameworkFont() && morphFont().characterMapStatus().code != 0) {
    const std::string& damage = morphFont().characterMapDamage();
    add((damage.empty() ? std::string("The font's Unicode character map cannot be read") : damage) +
        ". Nothing is drawn or traced in this font.");
  }
  return notice;
}

void SBDocument::setString(std::u16string string) {
  string_ = std::move(string);
  synchGlyphs();
}

void SBDocument::setStringWithoutLayout(std::u16string string) {
  string_ = std::move(string);
  layoutPending_ = true;
}

bool SBDocument::installedFont(kolm::platform::InstalledFont& font) const {
  if (layoutInstalled_) font = layoutFont_;
  return layoutInstalled_;
}

uint32_t SBDocument::fontID() const { return fontInstalled_ ? installed_.id : 0; }

LaidOutRun SBDocument::layOut(int32_t pointSize) { return layOut(string_, pointSize); }

namespace {

// The scalar value that starts at offset i of the text; a lone surrogate stands for itself.
uint32_t ScalarAt(std::u16string_view text, size_t i) {
  const uint32_t c = text[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
    return 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  return c;
}

// The text's scalar values.
std::vector<uint32_t> Scalars(std::u16string_view text) {
  std::vector<uint32_t> scalars;
  for (size_t i = 0; i < text.size(); i += scalars.back() > 0xFFFF ? 2 : 1) scalars.push_back(ScalarAt(text, i));
  return scalars;
}

}  // namespace

LaidOutRun SBDocument::layOut(std::u16string_view text, int32_t pointSize) {
  LaidOutRun run;
  if (text.empty() || !layoutInstalled_) return run;
  run.face = face(pointSize);
  KmemHandle font = frameworkFont();
  // A character map that cannot be read gives no glyphs: the tracer takes none from it either.
  if (font && morphFont().characterMapStatus().code != 0) return run;
  USNBlock usn = Cleared();
  const bool morph = font && (KolmFontHasTable(font, kolm::tag::morx, &usn) ||
                              KolmFontHasTable(font, kolm::tag::mort, &usn));
  if (morph) {
    // HarfBuzz takes no raw (type, selector) pairs: the tracer's engine runs the tables.
    const std::vector<FeaturePair> pairs = features_.fillFeatureArray();
    const std::vector<uint16_t> units = TracerText(text);
    usn = Cleared();
    const std::vector<GlyphRecord> records =
        RunMetamorphosis(morphFont(), uint32_t(pairs.size()), pairs.data(), units.data(), &usn);
    if (usn.code) return run;
    const MorphFont& map = morphFont();
    const uint16_t space = map.NominalGlyph(' ');
    for (const GlyphRecord& r : records) {
      uint16_t glyph = r.glyph;
      // A default-ignorable character's own glyph becomes the space glyph, which draws nothing,
      // and takes no room; without a space glyph it is deleted (as HarfBuzz hides them).
      const uint32_t c = r.charOffset < text.size() ? ScalarAt(text, r.charOffset) : 0;
      const bool hidden = glyph != kDeletedGlyph && !(r.flags & (kInsertedGlyph | kInsertedKashidaLike)) &&
                          kolm::platform::IsDefaultIgnorable(c) && glyph == map.NominalGlyph(c);
      if (hidden) glyph = space ? space : kDeletedGlyph;
      run.glyphs.push_back({glyph, run.advance, r.cluster, 0});
      if (!hidden && glyph != kDeletedGlyph && run.face) run.advance += run.face->GlyphAdvance(glyph);
    }
  } else if (run.face) {
    const kolm::platform::ShapedRun shaped = run.face->Shape(text);
    for (const kolm::platform::ShapedGlyph& g : shaped.glyphs) {
      run.glyphs.push_back({g.glyph, g.penX + g.xOffset, g.cluster, g.yOffset});
    }
    run.advance = shaped.advance;
  }
  return run;
}

LaidOutRun SBDocument::layOutWithFallback(std::u16string_view text, int32_t pointSize) {
  LaidOutRun run = layOut(text, pointSize);
  if (frameworkFont() && morphFont().characterMapStatus().code != 0) return run;
  for (uint32_t c : Scalars(text)) {
    if (kolm::platform::IsDefaultIgnorable(c)) continue;
    if (run.face && run.face->NominalGlyph(c) != 0) continue;
    kolm::platform::InstalledFont other;
    if (!kolm::platform::InstalledFontForCharacter(c, other)) continue;
    LaidOutRun fallback;
    fallback.face = kolm::platform::LayoutFont::Open(other.path, other.faceIndex, pointSize);
    if (!fallback.face) continue;
    const kolm::platform::ShapedRun shaped = fallback.face->Shape(text);
    for (const kolm::platform::ShapedGlyph& g : shaped.glyphs) {
      fallback.glyphs.push_back({g.glyph, g.penX + g.xOffset, g.cluster, g.yOffset});
    }
    fallback.advance = shaped.advance;
    return fallback;
  }
  return run;
}

void SBDocument::synchGlyphs() {
  laidOutString_ = string_;
  layoutPending_ = false;
  ++layoutGeneration_;
  const LaidOutRun run = layOut(layoutPointSize());
  glyphs_.clear();
  glyphNames_.clear();
  rowCharacters_.clear();
  std::vector<uint32_t> starts;
  for (const PlacedGlyph& g : run.glyphs) {
    glyphs_.push_back(g.glyph);
    starts.push_back(g.cluster);
  }
  // A cluster's characters run to the next cluster's first. They go on the cluster's first row
  // with a glyph, whichever way the text runs (a ligature's row, not that of a component the
  // tables deleted), or on its first row when all its glyphs were deleted.
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::map<uint32_t, size_t> clusterRow;
  for (size_t row = 0; row < run.glyphs.size(); ++row) {
    const auto [at, added] = clusterRow.emplace(run.glyphs[row].cluster, row);
    if (!added && IsNilGlyph(run.glyphs[at->second].glyph) && !IsNilGlyph(run.glyphs[row].glyph)) at->second = row;
  }
  // The room the drawn columns need: the font's height, grown to the glyphs' ink; the widest
  // glyph; the widest cluster, by the advances of its glyphs.
  extents_ = {};
  std::map<uint32_t, int32_t> clusterWidth;
  if (run.face) {
    extents_.ascent = run.face->Ascent();
    extents_.descent = run.face->Descent();
    // Each glyph at each height once: a mark raised over others reaches higher than alone.
    std::set<std::pair<uint32_t, int32_t>> inked;
    for (size_t row = 0; row < run.glyphs.size(); ++row) {
      const PlacedGlyph& g = run.glyphs[row];
      const int32_t next = row + 1 < run.glyphs.size() ? run.glyphs[row + 1].x : run.advance;
      clusterWidth[g.cluster] += std::max(0, next - g.x);
      if (IsNilGlyph(g.glyph) || !inked.insert({g.glyph, g.y}).second) continue;
      const kolm::platform::InkBounds ink = run.face->GlyphInk(g.glyph);
      if (ink.empty) continue;
      extents_.ascent = std::max(extents_.ascent, ink.top + g.y);
      extents_.descent = std::max(extents_.descent, -(ink.bottom + g.y));
      extents_.glyphWidth = std::max(extents_.glyphWidth, ink.right - ink.left);
    }
  }
  for (const auto& [cluster, width] : clusterWidth) extents_.charactersWidth = std::max(extents_.charactersWidth, width);
  // The "CodePoint" text of a row is six or seven characters a code ("U+0041", "U+1F600"), one
  // blank between: the row with the most is the widest.
  size_t widest = 0;
  widestCodePointRow_ = 0;
  for (size_t row = 0; row < run.glyphs.size(); ++row) {
    const uint32_t cluster = run.glyphs[row].cluster;
    const auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
    const size_t start = std::min<size_t>(cluster, laidOutString_.size());
    const size_t end = next == starts.end() ? laidOutString_.size() : std::min<size_t>(*next, laidOutString_.size());
    rowCharacters_.emplace_back(start, clusterRow[cluster] == row ? end : start);
    size_t length = 0;
    for (size_t i = start; i < rowCharacters_.back().second; ++i) {
      const bool pair = ScalarAt(laidOutString_, i) > 0xFFFF;
      length += (length ? 1 : 0) + (pair ? 7 : 6);
      i += pair ? 1 : 0;
    }
    if (length > widest) {
      widest = length;
      widestCodePointRow_ = row;
    }
  }
  if (!glyphs_.empty()) {
    KmemHandle font = frameworkFont();
    // One copy of 'post', its names indexed once for the font rather than for each glyph.
    if (!glyphNameTable_) {
      glyphNameTable_ = std::make_unique<kolm::tools::FontGlyphNames>();
      glyphNameTable_->Reset(font);
    }
    kolm::tools::FontGlyphNames& names = *glyphNameTable_;
    for (uint32_t glyph : glyphs_) {
      std::string name;
      USNBlock usn = Cleared();
      if (font && !IsNilGlyph(glyph) && glyph <= 0xFFFF) names.Name(uint16_t(glyph), name, &usn);
      glyphNames_.push_back(usn.code ? std::string() : name);
    }
  }
  if (onChange) onChange();
}

size_t SBDocument::glyphRowCount() const { return glyphs_.empty() ? laidOutString_.size() : glyphs_.size(); }

std::u16string SBDocument::glyphRowCharacters(size_t row) const {
  if (glyphs_.empty()) return row < laidOutString_.size() ? std::u16string(1, laidOutString_[row]) : std::u16string();
  if (row >= rowCharacters_.size()) return {};
  const auto [start, end] = rowCharacters_[row];
  return laidOutString_.substr(start, end - start);
}

std::u16string SBDocument::glyphTableText(size_t row, GlyphColumn column) const {
  const bool glyph = row < glyphs_.size();
  char text[32];
  switch (column) {
    case GlyphColumn::kUnicode:
      return glyphRowCharacters(row);
    case GlyphColumn::kCodePoint: {
      std::u16string codes;
      for (uint32_t c : Scalars(glyphRowCharacters(row))) {
        std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
        if (!codes.empty()) codes += u' ';
        codes += Ascii(text);
      }
      return codes;
    }
    case GlyphColumn::kGID:
      if (!glyph) return {};
      if (IsNilGlyph(glyphs_[row])) return u"\u2205";
      return Ascii(std::to_string(glyphs_[row]));
    case GlyphColumn::kGlyph:
      return glyph ? Ascii(std::to_string(glyphs_[row])) : std::u16string();
    case GlyphColumn::kName:
      return glyph && row < glyphNames_.size() ? Utf16(glyphNames_[row]) : std::u16string();
    case GlyphColumn::kNumber:
      return row < glyphRowCount() ? Ascii(std::to_string(row)) : std::u16string();
  }
  return {};
}

bool SBDocument::dataRepresentation(std::string& data, std::string& error) {
  std::string text;
  // A string with a lone surrogate has no UTF-8 form: it cannot be stored.
  if (!kolm::platform::UTF16ToUTF8(string_.data(), string_.size(), text)) {
    error = "The sample text holds a character a document cannot carry.";
    return false;
  }
  PlistValue root = PlistValue::Dictionary();
  root.Set("Features", features_.featuresAsArray());
  // A font or size the file did not give stays out, as it came.
  if (!font_.postScriptName.empty()) root.Set("Font", PlistValue::String(font_.postScriptName));
  if (!std::isnan(font_.pointSize)) root.Set("Point size", PlistValue::Real(font_.pointSize));
  root.Set("String", PlistValue::String(text));
  return WritePropertyList(root, data, error);
}

bool SBDocument::loadDataRepresentation(const std::string& data, std::string& error) {
  PlistValue root;
  if (!ReadPropertyList(data, root, error)) return false;
  if (root.kind != PlistValue::Kind::kDictionary) {
    error = "its property list does not hold a document";
    return false;
  }
  // A font or size that is missing, not installed or out of range is kept (fontNotice names it);
  // one that is not a name or a number at all is no document's.
  SBFontChoice font{std::string(), kNoPointSize};
  if (const PlistValue* name = root.Find("Font")) {
    if (name->kind != PlistValue::Kind::kString) {
      error = "its font (\"Font\") is not a string";
      return false;
    }
    font.postScriptName = name->text;
  }
  if (const PlistValue* size = root.Find("Point size")) {
    if (!size->IsNumber() || !std::isfinite(size->Number(0))) {
      error = "its point size (\"Point size\") is not a number";
      return false;
    }
    font.pointSize = size->Number(0);
  }
  setFont(font);
  const PlistValue* text = root.Find("String");
  setString(text && text->kind == PlistValue::Kind::kString ? Utf16(text->text) : std::u16string());
  const PlistValue* features = root.Find("Features");
  features_.resetFromArray(features && features->kind == PlistValue::Kind::kArray ? features : nullptr);
  return true;
}

bool SBDocument::writeToFile(const std::string& path, std::string& error) {
  std::string data;
  if (!dataRepresentation(data, error)) return false;
  // A file the user may not write stays as it is, although its folder would let a new file take
  // its place.
  if (kolm::platform::IsWriteProtected(path)) {
    error = "The document was not saved: \u201C" + path +
            "\u201D is write-protected. Save it under another name with Save As\u2026";
    errno = EACCES;
    return false;
  }
  // The file this document came from is replaced only as it was read or last saved.
  const kolm::platform::FileState* expected = path == filePath_ ? &fileState_ : nullptr;
  if (!kolm::platform::WriteFileAtomically(path, data.data(), data.size(), expected)) {
    error = errno == ESTALE ? "The document was not saved: its file changed since it was opened."
                            : "The document could not be saved: " + std::string(std::strerror(errno)) + ".";
    return false;
  }
  filePath_ = path;
  fileState_ = kolm::platform::StateOf(path);
  return true;
}

bool SBDocument::readFromFile(const std::string& path, std::string& error) {
  auto refuse = [&](const std::string& why) {
    error = "The document \u201C" + path + "\u201D could not be opened: " + why + ".";
    return false;
  };
  // Only a regular file is read. Looked at before it is opened, to name what it is, and again once
  // open (without waiting for a writer, as a FIFO would), in case another took its place.
  auto kind = [](mode_t mode) -> const char* {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a FIFO (a named pipe), not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    return "it is a device, not a file";
  };
  struct stat before;
  if (stat(path.c_str(), &before) != 0) return refuse(std::strerror(errno));
  if (const char* what = kind(before.st_mode)) return refuse(what);
  const kolm::platform::FileState state = kolm::platform::StateOf(path);
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(std::strerror(errno));
  std::string data;
  struct stat opened;
  const char* what = fstat(fd, &opened) != 0 ? std::strerror(errno) : kind(opened.st_mode);
  char buffer[65536];
  while (!what) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) data.append(buffer, size_t(got));
    else if (got == 0) break;
    else if (errno != EINTR) what = std::strerror(errno);
  }
  close(fd);
  if (what) return refuse(what);
  std::string reason;
  if (!loadDataRepresentation(data, reason)) return refuse(reason);
  filePath_ = path;
  fileState_ = state;
  return true;
}

void SBDocument::trace(std::ostream& out) {
  KmemHandle font = frameworkFont();
  if (!font || fontMissing()) return;
  const std::vector<FeaturePair> pairs = features_.fillFeatureArray();
  const std::vector<uint16_t> text = TracerText(string_);
  USNBlock usn = Cleared();
  TraceMetamorphosis(morphFont(), uint32_t(pairs.size()), pairs.data(), text.data(), out, &usn);
}

}  // namespace shapebench
