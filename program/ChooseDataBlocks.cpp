// Packed little-endian blocks of the analysis settings; the raw groups keep
// the padding bytes of the records they were laid out from, written as 0.
#include "program/ChooseDataBlocks.h"

namespace {

// Writes, measures and reads back nested records: a choose block holds two settings blocks, and
// each of those holds ten sweeps. Every record has a writer, a byte count and a reader that must
// change together, since the reader takes fields strictly in the writer's order. The byte counts
// start from a fixed base and add only what varies. Readers stop at the first failed read and
// leave the fields read so far overwritten.
void writePadding(BlockWriter& writer, int bytes) {
  for (int i = 0; i < bytes; ++i)
    writer.writeByte(0);
}

// The bytes may hold anything; only running out of data fails.
bool skip(BlockReader& reader, int bytes) {
  unsigned char ignored = 0;
  for (int i = 0; i < bytes; ++i)
    if (!reader.readByte(ignored))
      return false;
  return true;
}

bool readFlag(BlockReader& reader, bool& flag) {
  unsigned char byte = 0;
  if (!reader.readByte(byte))
    return false;
  flag = byte != 0;
  return true;
}

// Includes the 4-byte length, so an empty text takes 4 bytes. The base sizes already count those,
// hence the subtractions of 16 and 4 in the size functions.
int textBytes(const YString& text) { return static_cast<int>(BlockWriter::stringBytes(text)); }

// The sweep records in block order: the snapshot times travel last.
template <class Settings, class F>
void forEachSweep(Settings& s, F&& f) {
  // Writer, byte count and reader share this list, so they cannot differ in order. Another entry
  // also raises kSettingsBlockBaseBytes by kSweepBlockBaseBytes.
  for (auto* sweep : {&s.tranSteps, &s.acSweep, &s.acSteps, &s.dcSweep, &s.dcSteps, &s.noiseSweep,
                      &s.noiseSteps, &s.tfSweep, &s.tfSteps, &s.tranSweep})
    f(*sweep);
}

template <class Settings, class F>
void forEachText(Settings& s, F&& f) {
  for (auto* text : {&s.noiseOutput, &s.noiseReference, &s.noiseSource, &s.tfOutput, &s.tfReference, &s.tfSource})
    f(*text);
}

// The reserved fields: never read, written with the values they start with.
constexpr int32_t kSweepReservedFirst = 0;
constexpr int32_t kSweepReservedSecond = 1;

} // namespace

// The fields up to the value count take 76 bytes and those after the values at least 25, together
// the 101 of kSweepBlockBaseBytes.
void writeSweepBlock(BlockWriter& w, const SweepSettings& s) {
  w.writeInt32(s.mode);
  w.writeInt32(s.kind);
  for (double value : {s.start, s.stop, s.steps, s.stepSize, s.frequency})
    w.writeDouble(value);
  w.writeByte(s.single ? 1 : 0);
  w.writeByte(s.mcLog ? 1 : 0);
  writePadding(w, 2);
  w.writeInt32(s.numCores);
  // Unsigned numbers travel as int32 and are cast back on reading: 3000000000 goes out as
  // -1294967296 and returns intact.
  w.writeInt32(static_cast<int32_t>(s.runStart));
  w.writeInt32(static_cast<int32_t>(s.runCount));
  w.writeInt32(kSweepReservedFirst);
  w.writeInt32(kSweepReservedSecond);
  w.writeInt32(static_cast<int32_t>(s.values.size()));
  for (double value : s.values)
    w.writeDouble(value);
  w.writeString(s.device);
  w.writeString(s.param);
  w.writeDouble(s.span);
  w.writeByte(0);
  w.writeString(s.sensId);
  w.writeString(s.outFile);
}

// Two values and the device "V1", with the other texts empty, give 101 + 16 + 18 - 16 = 119.
int sweepBlockBytes(const SweepSettings& s) {
  return kSweepBlockBaseBytes + 8 * static_cast<int>(s.values.size()) + textBytes(s.device) + textBytes(s.param) +
         textBytes(s.sensId) + textBytes(s.outFile) - 16;
}

bool readSweepBlock(BlockReader& r, SweepSettings& s) {
  int32_t mode = 0, kind = 0, cores = 0, runStart = 0, runCount = 0, reserved = 0;
  if (!r.readInt32(mode) || !r.readInt32(kind))
    return false;
  s.mode = mode;
  s.kind = kind;
  for (double* value : {&s.start, &s.stop, &s.steps, &s.stepSize, &s.frequency})
    if (!r.readDouble(*value))
      return false;
  // The chain stops at the first failure and keeps the block's order; both reserved numbers land
  // in one variable that is then dropped.
  if (!readFlag(r, s.single) || !readFlag(r, s.mcLog) || !skip(r, 2) || !r.readInt32(cores) ||
      !r.readInt32(runStart) || !r.readInt32(runCount) || !r.readInt32(reserved) || !r.readInt32(reserved))
    return false;
  s.numCores = cores;
  s.runStart = static_cast<std::uint32_t>(runStart);
  s.runCount = static_cast<std::uint32_t>(runCount);
  int32_t count = 0;
  if (!r.readCount(count, sizeof(double)))
    return false;
  if (count > 0) {
    s.values.resize(static_cast<std::size_t>(count));
    for (double& value : s.values)
      if (!r.readDouble(value))
        return false;
  }
  double span = 0.0;
  unsigned char flag = 0;
  if (!r.readString(s.device) || !r.readString(s.param) || !r.readDouble(span) || !r.readByte(flag) ||
      !r.readString(s.sensId) || !r.readString(s.outFile))
    return false;
  s.span = span;
  return true;
}

void writeSettingsBlock(BlockWriter& w, const AnalysisSettings& s) {
  // Holds the place of the third double; the reader takes it into a local and drops it.
  constexpr double kReserved = 0.0;
  for (double value : {s.tstop, s.tmax, kReserved, s.tstep, s.tstart, s.fast, s.rtnStep, s.rtnStart, s.rtnStop})
    w.writeDouble(value);
  w.writeByte(s.rtnPresent ? 1 : 0);
  w.writeByte(s.rtnEnabled ? 1 : 0);
  w.writeByte(s.uic ? 1 : 0);
  writePadding(w, 1);
  w.writeInt32(static_cast<int32_t>(s.rtnMode));
  w.writeInt32(s.snapMode);
  // Brings the fixed group to 88 bytes, a multiple of 8.
  writePadding(w, 4);
  forEachSweep(s, [&](const SweepSettings& sweep) { writeSweepBlock(w, sweep); });
  forEachText(s, [&](const YString& text) { w.writeString(text); });
  w.writeInt32(s.tfCurrentOutput ? 1 : 0);
  // One byte per kind in each of four rows: a further kind makes the block 4 bytes longer, and
  // kSettingsBlockBaseBytes has to follow.
  for (const bool* row : {s.enabled, s.present, s.stepsEnabled, s.stepsPresent})
    for (int k = 0; k < SettingsKindCount; ++k)
      w.writeByte(row[k] ? 1 : 0);
}

// The base already covers ten empty sweeps and six empty texts, so only the excess is added: three
// values in one sweep and a three-letter noiseOutput give 1154 + 24 + 3 = 1181.
int settingsBlockBytes(const AnalysisSettings& s) {
  int bytes = kSettingsBlockBaseBytes;
  forEachSweep(s, [&](const SweepSettings& sweep) { bytes += sweepBlockBytes(sweep) - kSweepBlockBaseBytes; });
  forEachText(s, [&](const YString& text) { bytes += textBytes(text) - 4; });
  return bytes;
}

bool readSettingsBlock(BlockReader& r, AnalysisSettings& s) {
  double reserved = 0.0;
  for (double* value : {&s.tstop, &s.tmax, &reserved, &s.tstep, &s.tstart, &s.fast, &s.rtnStep, &s.rtnStart,
                        &s.rtnStop})
    if (!r.readDouble(*value))
      return false;
  int32_t rtnMode = 0, snapMode = 0, current = 0;
  if (!readFlag(r, s.rtnPresent) || !readFlag(r, s.rtnEnabled) || !readFlag(r, s.uic) || !skip(r, 1) ||
      !r.readInt32(rtnMode) || !r.readInt32(snapMode) || !skip(r, 4))
    return false;
  s.rtnMode = static_cast<std::uint32_t>(rtnMode);
  s.snapMode = snapMode;
  // The callbacks cannot leave the loop, so this flag carries a failure on; the && keeps later
  // records from being read after it.
  bool whole = true;
  forEachSweep(s, [&](SweepSettings& sweep) { whole = whole && readSweepBlock(r, sweep); });
  forEachText(s, [&](YString& text) { whole = whole && r.readString(text); });
  if (!whole || !r.readInt32(current))
    return false;
  s.tfCurrentOutput = current != 0;
  for (bool* row : {s.enabled, s.present, s.stepsEnabled, s.stepsPresent})
    for (int k = 0; k < SettingsKindCount; ++k)
      if (!readFlag(r, row[k]))
        return false;
  return true;
}

namespace {

// The 8 value bytes: a double, an int32 and 4 zero bytes, or a flag byte and 7 zero bytes.
void writeOption(BlockWriter& w, const OptionData& option) {
  switch (option.type) {
  case OptionData::Real:
    w.writeDouble(option.value.real);
    break;
  case OptionData::Integer:
    w.writeInt32(option.value.integer);
    writePadding(w, 4);
    break;
  case OptionData::Flag:
    w.writeByte(option.value.flag ? 1 : 0);
    writePadding(w, 7);
    break;
  default:
    // An unknown type still fills the 8 value bytes, so every option has the same fixed part.
    writePadding(w, 8);
    break;
  }
  w.writeInt32(option.type);
  writePadding(w, 4);
  w.writeString(option.name);
  w.writeString(option.text);
}

bool readOption(BlockReader& r, OptionData& option) {
  // The value comes before its type, so its bytes are held back until the type tells how to decode
  // them.
  unsigned char value[8] = {};
  for (unsigned char& byte : value)
    if (!r.readByte(byte))
      return false;
  int32_t type = 0;
  if (!r.readInt32(type) || !skip(r, 4) || !r.readString(option.name) || !r.readString(option.text))
    return false;
  option.type = type;
  // An option of unknown type does not fail the read; it keeps its type with this cleared value.
  option.value = {};
  BlockReader valueReader(value, sizeof value);
  if (type == OptionData::Real) {
    valueReader.readDouble(option.value.real);
  } else if (type == OptionData::Integer) {
    int32_t integer = 0;
    valueReader.readInt32(integer);
    option.value.integer = integer;
  } else if (type == OptionData::Flag) {
    option.value.flag = value[0] != 0;
  }
  return true;
}

// 8 value bytes, 4 for the type and 4 of padding. The reader's minimum per option adds 8 for the
// lengths of the two texts.
constexpr int kOptionRawBytes = 16;
constexpr int32_t kChooseReserved = 0;

} // namespace

void writeChooseBlock(BlockWriter& w, const ChooseSettings& s) {
  // Counts this number, its padding and the five doubles: 4 + 4 + 40 = 48.
  w.writeInt32(kChooseHeaderBytes);
  writePadding(w, 4);
  for (double value : {s.relTol, s.absTol, s.vnTol, s.temp, s.icRes})
    w.writeDouble(value);
  writeSettingsBlock(w, s.settings);
  writeSettingsBlock(w, s.otherSettings);
  w.writeInt32(static_cast<int32_t>(s.options.size()));
  for (const OptionData& option : s.options)
    writeOption(w, option);
  w.writeInt32(kChooseReserved);
  w.writeString(s.paramLog);
  w.writeString(s.hdlTimeResolution);
  w.writeString(s.hdlIniFile);
}

int chooseBlockBytes(const ChooseSettings& s) {
  // The last 4 is the option count; the 4 in the return is the reserved number after the options.
  int bytes = kChooseHeaderBytes + settingsBlockBytes(s.settings) + settingsBlockBytes(s.otherSettings) + 4;
  for (const OptionData& option : s.options)
    bytes += kOptionRawBytes + textBytes(option.name) + textBytes(option.text);
  return bytes + 4 + textBytes(s.paramLog) + textBytes(s.hdlTimeResolution) + textBytes(s.hdlIniFile);
}

bool readChooseBlock(BlockReader& r, ChooseSettings& s) {
  int32_t header = 0, reserved = 0, count = 0;
  if (!r.readInt32(header) || !skip(r, 4))
    return false;
  for (double* value : {&s.relTol, &s.absTol, &s.vnTol, &s.temp, &s.icRes})
    if (!r.readDouble(*value))
      return false;
  if (!readSettingsBlock(r, s.settings) || !readSettingsBlock(r, s.otherSettings) ||
      !r.readCount(count, kOptionRawBytes + 8))
    return false;
  // Cleared only once the count is read; a failure further on leaves the options read so far, the
  // last perhaps half filled.
  s.options.clear();
  for (int32_t i = 0; i < count; ++i)
    if (!readOption(r, s.options.emplace_back()))
      return false;
  return r.readInt32(reserved) && r.readString(s.paramLog) && r.readString(s.hdlTimeResolution) &&
         r.readString(s.hdlIniFile);
}
