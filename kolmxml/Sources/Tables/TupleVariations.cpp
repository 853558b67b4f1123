// The packed numbers and deltas of tuple variation data, and the tuple lines both dumps write.
#include "TupleVariations.h"

#include <cmath>
#include <cstdio>

#include "TableDumper.h"

namespace kolmxml {
namespace {

// Converts tuple variation data between its packed bytes and plain vectors, and formats tuple
// headers as XML text for a dumper. A count read by ReadPackedNumberCount goes on to
// UnpackPackedNumbers, and the caller's offset carries the position from one call to the next. The
// packing functions build the same run layout that the unpacking functions take apart. No state is
// kept between calls: results leave through reference parameters, return values or the dumper.
constexpr uint8_t kNumbersAreWords = 0x80;
constexpr uint8_t kNumberRunMask = 0x7F;
constexpr uint8_t kDeltasAreZero = 0x80;
constexpr uint8_t kDeltasAreWords = 0x40;
constexpr uint8_t kDeltaRunMask = 0x3F;

}  // namespace

bool ReadPackedNumberCount(kolm::ByteView data, size_t& offset, uint32_t& count) {
  uint8_t first = 0;
  if (!data.U8(offset, first)) return false;
  if ((first & kNumbersAreWords) == 0) {
    count = first;
    offset += 1;
    return true;
  }
  uint8_t second = 0;
  // The offset moves only after both bytes are read, so a failed call leaves it at the first byte
  // of the count.
  if (!data.U8(offset + 1, second)) return false;
  // Bytes 0x81 0x2C give (1 << 8) | 0x2C = 300; the largest count this form can hold is 0x7FFF.
  count = (uint32_t(first & kNumberRunMask) << 8) | second;
  offset += 2;
  return true;
}

bool UnpackPackedNumbers(kolm::ByteView data, size_t& offset, uint32_t count,
                         std::vector<uint16_t>& numbers) {
  numbers.clear();
  numbers.reserve(count);
  uint16_t number = 0;
  while (numbers.size() < count) {
    uint8_t control = 0;
    // The offset moves on even when this read fails, so after a false result neither the offset
    // nor the partly filled vector should be used.
    if (!data.U8(offset++, control)) return false;
    // The low bits hold the length less one: 0x00 is a run of one number and 0x7F a run of 128, so
    // a run is never empty and the loop always advances.
    uint32_t run = (control & kNumberRunMask) + 1u;
    // The loop condition keeps the size below count, so this subtraction cannot wrap.
    if (run > count - numbers.size()) return false;
    bool words = (control & kNumbersAreWords) != 0;
    for (uint32_t i = 0; i < run; ++i) {
      uint16_t difference = 0;
      if (words) {
        if (!data.U16(offset, difference)) return false;
        offset += 2;
      } else {
        uint8_t byte = 0;
        if (!data.U8(offset, byte)) return false;
        difference = byte;
        offset += 1;
      }
      // The sum lives outside the outer loop, so differences carry on from one run into the next.
      // The cast wraps it: 5 plus a difference of 0xFFFE gives 3.
      number = static_cast<uint16_t>(number + difference);
      numbers.push_back(number);
    }
  }
  return true;
}

bool UnpackPackedDeltas(kolm::ByteView data, size_t& offset, uint32_t count,
                        std::vector<int16_t>& deltas, bool traceRuns) {
  deltas.clear();
  deltas.reserve(count);
  while (deltas.size() < count) {
    uint8_t control = 0;
    if (!data.U8(offset++, control)) return false;
    uint32_t run = (control & kDeltaRunMask) + 1u;
    if (traceRuns) std::fprintf(stderr, "\ttRunCount == %u\n", run);
    if (run > count - deltas.size()) return false;
    for (uint32_t i = 0; i < run; ++i) {
      int16_t delta = 0;
      // Tested before the word flag, so a control byte with both top bits set is a zero run: 0xC1
      // yields two zeros and takes no data bytes.
      if ((control & kDeltasAreZero) != 0) {
        delta = 0;
      } else if ((control & kDeltasAreWords) != 0) {
        if (!data.S16(offset, delta)) return false;
        offset += 2;
      } else {
        uint8_t byte = 0;
        if (!data.U8(offset, byte)) return false;
        // The signed cast extends the sign, so byte 0xFE becomes -2 and not 254.
        delta = static_cast<int8_t>(byte);
        offset += 1;
      }
      deltas.push_back(delta);
    }
  }
  return true;
}

std::vector<uint8_t> PackNumbers(const std::vector<uint16_t>& numbers) {
  constexpr size_t kMaxNumberRun = 128;
  std::vector<uint8_t> packed;
  size_t count = numbers.size();
  if (count < 0x80) {
    packed.push_back(static_cast<uint8_t>(count));
  } else {
    packed.push_back(static_cast<uint8_t>(kNumbersAreWords | (count >> 8)));
    packed.push_back(static_cast<uint8_t>(count));
  }
  std::vector<uint16_t> differences(count);
  uint16_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    // A falling number wraps to a large difference: 3 after 5 is stored as 65534, which takes two
    // bytes, and the reader's wrapping sum brings back 3.
    differences[i] = static_cast<uint16_t>(numbers[i] - previous);
    previous = numbers[i];
  }
  // A run ends where the width changes or at 128 entries. Numbers 1, 2, 300, 301 have differences
  // 1, 1, 298, 1 and so become 01 01 01, then 80 01 2A, then 00 01, in hex after the count byte
  // 04.
  for (size_t i = 0; i < count;) {
    bool words = differences[i] > 0xFF;
    size_t run = 1;
    while (i + run < count && run < kMaxNumberRun && (differences[i + run] > 0xFF) == words) ++run;
    packed.push_back(static_cast<uint8_t>((words ? kNumbersAreWords : 0) | (run - 1)));
    for (size_t k = i; k < i + run; ++k) {
      if (words) packed.push_back(static_cast<uint8_t>(differences[k] >> 8));
      packed.push_back(static_cast<uint8_t>(differences[k]));
    }
    i += run;
  }
  return packed;
}

std::vector<uint8_t> PackDeltas(const std::vector<int16_t>& deltas) {
  constexpr size_t kMaxDeltaRun = 64;
  enum class Kind { kZero, kByte, kWord };
  auto kindOf = [](int16_t delta) {
    if (delta == 0) return Kind::kZero;
    return delta >= -128 && delta <= 127 ? Kind::kByte : Kind::kWord;
  };
  std::vector<uint8_t> packed;
  for (size_t i = 0; i < deltas.size();) {
    Kind kind = kindOf(deltas[i]);
    // Deltas 0, 0, 5, -300 become the hex bytes 81, then 00 05, then 40 FE D4: one control byte
    // for each run, followed by its data.
    size_t run = 1;
    while (i + run < deltas.size() && run < kMaxDeltaRun && kindOf(deltas[i + run]) == kind) ++run;
    uint8_t flag = kind == Kind::kZero ? kDeltasAreZero : kind == Kind::kWord ? kDeltasAreWords : 0;
    packed.push_back(static_cast<uint8_t>(flag | (run - 1)));
    // The kind test keeps the loop from running for zeros, whose control byte stands alone.
    for (size_t k = i; k < i + run && kind != Kind::kZero; ++k) {
      if (kind == Kind::kWord) packed.push_back(static_cast<uint8_t>(uint16_t(deltas[k]) >> 8));
      packed.push_back(static_cast<uint8_t>(deltas[k]));
    }
    i += run;
  }
  return packed;
}

bool ReadTupleHeader(kolm::ByteView data, size_t offset, uint32_t axisCount, TupleHeader& header) {
  kolm::Cursor in(data, offset);
  header.dataSize = in.U16();
  header.tupleIndex = in.U16();
  auto readCoordinates = [&](std::vector<int16_t>& coordinates) {
    coordinates.resize(axisCount);
    for (int16_t& coordinate : coordinates) coordinate = in.S16();
  };
  // Cleared first so that a header reused for several tuples does not keep the coordinates of the
  // one before.
  header.peak.clear();
  header.regionStart.clear();
  header.regionEnd.clear();
  if ((header.tupleIndex & kTupleEmbeddedPeak) != 0) readCoordinates(header.peak);
  if ((header.tupleIndex & kTupleIntermediateRegion) != 0) {
    readCoordinates(header.regionStart);
    readCoordinates(header.regionEnd);
  }
  // With two axes, an embedded peak and a region this is 4 + 3 * 4 = 16 bytes. The reads above are
  // not tested one by one, so the header counts only when the result is true.
  header.length = in.position() - offset;
  return in.ok();
}

std::string VersionText(KolmFixed version) {
  // lround takes halves away from zero, so 0x00018000 (1.5) prints as "2.0".
  return std::to_string(std::lround(version / 65536.0)) + ".0";
}

std::string F2Dot14Text(int16_t value) {
  char text[32];
  // 16384 prints as "1.000000" and -8192 as "-0.500000".
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(static_cast<float>(value) / 16384.0f));
  return text;
}

void OutputTupleCoordinates(TTableDumper& dumper, const std::vector<int16_t>& peak,
                            const TupleHeader& header) {
  for (uint32_t axis = 0; axis < peak.size(); ++axis) {
    if (peak[axis] == 0) continue;
    dumper.OutputASCIIString("\t\t\t<tupleCoordinate");
    dumper.OutputAxisRef(axis);
    dumper.OutputASCIIString((" value=\"" + F2Dot14Text(peak[axis]) + "\" />\n").c_str());
  }
  // The loop below indexes both region vectors by the axes of peak, so when present they must be
  // at least as long as peak.
  if (header.regionStart.empty()) return;
  for (uint32_t axis = 0; axis < peak.size(); ++axis) {
    if (peak[axis] == 0) continue;
    dumper.OutputASCIIString("\t\t\t<intermediateCoordinate");
    dumper.OutputAxisRef(axis);
    dumper.OutputASCIIString((" from=\"" + F2Dot14Text(header.regionStart[axis]) + "\" to=\"" +
                              F2Dot14Text(header.regionEnd[axis]) + "\"/>\n")
                                 .c_str());
  }
}

std::string TupleFlagAttributes(const TupleHeader& header, const char* privateNumbersName) {
  auto flag = [&](uint16_t bit) { return (header.tupleIndex & bit) != 0 ? "TRUE" : "false"; };
  // A tupleIndex of 0xA003 gives index 3, an embedded peak, no region and private numbers.
  return " index=\"" + std::to_string(header.tupleIndex & kTupleIndexMask) +
         "\" embeddedTupleCoordinates=\"" + flag(kTupleEmbeddedPeak) + "\" intermediateTuple=\"" +
         flag(kTupleIntermediateRegion) + "\" " + privateNumbersName + "=\"" +
         flag(kTuplePrivatePointNumbers) + "\"";
}

}  // namespace kolmxml
