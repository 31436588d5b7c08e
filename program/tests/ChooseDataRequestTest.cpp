// The analysis settings request: its block is as long as it says and reads
// back whole, a cut block never reads, and a front end gets the settings of
// the lines it sends, computed afresh, with bad blocks answered empty.
#include <gtest/gtest.h>

#include <cstring>

#include "program/ChooseDataBlocks.h"
#include "program/ChooseDataRequest.h"
#include "program/tests/FakeFrontEnd.h"

namespace choose_data_request_test {

std::vector<unsigned char> blockOf(const CopyDataObject& object) {
  BlockWriter writer;
  object.writeBlock(writer);
  return writer.bytes();
}

int32_t int32At(const std::vector<unsigned char>& block, std::size_t at) {
  int32_t value = 0;
  BlockReader reader(block.data() + at, block.size() - at);
  reader.readInt32(value);
  return value;
}

// A request with every kind of field filled.
FillChooseData fullRequest() {
  FillChooseData request;
  request.lines = {{YString(".tran 1u 1m"), YString("kept"), true, false}, {YString(".ac dec 5 1 1k"), YString(), false, true}};
  ChooseSettings& s = *request.settings;
  s.relTol = 1e-4;
  s.icRes = 7.0;
  s.settings.tstop = 1e-3;
  s.settings.uic = true;
  s.settings.rtnMode = 3;
  s.settings.snapMode = 2;
  s.settings.acSweep.values = {1.0, 2.0, 3.0};
  s.settings.dcSweep.device = YString("V1");
  s.settings.dcSweep.runStart = 4;
  s.settings.noiseOutput = YString("out");
  s.settings.tfCurrentOutput = true;
  s.settings.enabled[SettingsAc] = true;
  s.settings.stepsPresent[SettingsTf] = true;
  s.otherSettings.tranSweep.values = {5e-4};
  s.otherSettings.tfSteps.outFile = YString("mc.log");
  OptionData real, integer, flag, text;
  real.type = OptionData::Real, real.value.real = 2.5, real.name = YString("RELTOL");
  integer.type = OptionData::Integer, integer.value.integer = -200, integer.name = YString("ITL1");
  flag.type = OptionData::Flag, flag.value.flag = true, flag.name = YString("NOWARNINGS");
  text.type = OptionData::Text, text.name = YString("METHOD"), text.text = YString("gear");
  for (const OptionData& o : {real, integer, flag, text})
    s.options.push_back(o);
  s.paramLog = YString("params.log");
  s.hdlTimeResolution = YString("1fs");
  return request;
}

TEST(ChooseDataRequest, TheBlockIsAsLongAsItSaysAndReadsBackWhole) {
  const FillChooseData empty;
  const std::vector<unsigned char> emptyBlock = blockOf(empty);
  // No lines, two default settings sets, no options, three empty texts.
  EXPECT_EQ(emptyBlock.size(), 4u + 2 * kSettingsBlockBaseBytes + 52 + 16);
  EXPECT_EQ(static_cast<int>(emptyBlock.size()), empty.getBlockBytes());
  EXPECT_EQ(int32At(emptyBlock, 4), kChooseHeaderBytes);

  const FillChooseData full = fullRequest();
  const std::vector<unsigned char> block = blockOf(full);
  EXPECT_EQ(static_cast<int>(block.size()), full.getBlockBytes());
  FillChooseData copy;
  BlockReader reader(block.data(), block.size());
  ASSERT_TRUE(copy.readBlock(reader, nullptr));
  EXPECT_EQ(reader.remaining(), 0u);
  EXPECT_EQ(blockOf(copy), block);
  ASSERT_EQ(copy.settings->options.size(), 4u);
  EXPECT_EQ(copy.settings->options[0].value.real, 2.5);
  EXPECT_EQ(copy.settings->options[1].value.integer, -200);
  EXPECT_TRUE(copy.settings->options[2].value.flag);
  EXPECT_STREQ(copy.settings->options[3].text.c_str(), "gear");
  EXPECT_STREQ(copy.lines[0].second.c_str(), "kept");
  EXPECT_TRUE(copy.lines[1].stepsDisabled);

  // Every cut of the block fails to read; none reads past its end.
  for (std::size_t cut = 0; cut < block.size(); ++cut) {
    FillChooseData target;
    BlockReader cutReader(block.data(), cut);
    EXPECT_FALSE(target.readBlock(cutReader, nullptr)) << cut;
  }
}

TEST(ChooseDataRequest, FieldsStandWhereTheLayoutPutsThem) {
  FillChooseData request;
  request.settings->settings.tranSweep.mode = 7;
  request.settings->settings.tranSweep.numCores = 3;
  request.settings->settings.snapMode = 2;
  request.settings->settings.stepsPresent[SettingsTf] = true;
  const std::vector<unsigned char> block = blockOf(request);
  const std::size_t settingsAt = 4 + kChooseHeaderBytes;
  EXPECT_EQ(int32At(block, settingsAt + 80), 2);
  // The snapshot times travel after the nine other sweep records.
  const std::size_t snapshotAt = settingsAt + 88 + 9 * kSweepBlockBaseBytes;
  EXPECT_EQ(int32At(block, snapshotAt), 7);
  EXPECT_EQ(int32At(block, snapshotAt + 52), 3);
  // Its two reserved words.
  EXPECT_EQ(int32At(block, snapshotAt + 64), 0);
  EXPECT_EQ(int32At(block, snapshotAt + 68), 1);
  // The last row byte of the set: has multi-step, transfer function.
  const std::size_t rowsAt = settingsAt + kSettingsBlockBaseBytes - 28;
  EXPECT_EQ(block[rowsAt + 3 * 7 + SettingsTf], 1);
  EXPECT_EQ(block[rowsAt + 3 * 7 + SettingsNoise], 0);
}

TEST(ChooseDataRequest, AFrontEndGetsTheSettingsOfItsLines) {
  fake_front_end::FakeFrontEnd frontEnd({"/gui", "2"});
  ASSERT_EQ(frontEnd.command("_OptionsInitialised"), 1);

  FillChooseData request;
  request.lines = {{YString(".tran 1u 1m"), YString("first"), true, false},
                   {YString(".tran 2u 2m"), YString("second"), true, false},
                   {YString(".ac dec 10 1 4k"), YString(), false, false},
                   {YString(".ac dec 20 1 1k"), YString(), true, false},
                   {YString(".options reltol=1e-4"), YString(), true, false}};
  // What the request carries in its settings does not count.
  request.settings->settings.tstop = 99.0;
  request.settings->relTol = 5.0;
  std::vector<unsigned char> answer;
  ASSERT_TRUE(frontEnd.request(kChooseDataRequestId, blockOf(request), answer));
  FillChooseData got;
  BlockReader reader(answer.data(), answer.size());
  ASSERT_TRUE(got.readBlock(reader, nullptr)) << answer.size();
  ASSERT_EQ(got.lines.size(), 5u);
  EXPECT_STREQ(got.lines[1].second.c_str(), "second");
  const ChooseSettings& s = *got.settings;
  EXPECT_DOUBLE_EQ(s.relTol, 1e-3);
  EXPECT_DOUBLE_EQ(s.settings.tstop, 1e-3);
  EXPECT_DOUBLE_EQ(s.otherSettings.tstop, 2e-3);
  EXPECT_TRUE(s.settings.enabled[SettingsTran] && s.otherSettings.enabled[SettingsTran]);
  // The enabled AC line overwrote the disabled one in the first set.
  EXPECT_DOUBLE_EQ(s.settings.acSweep.stop, 1e3);
  EXPECT_EQ(s.settings.acSweep.steps, 20.0);
  EXPECT_TRUE(s.settings.enabled[SettingsAc]);
  EXPECT_FALSE(s.otherSettings.present[SettingsAc]);
  ASSERT_EQ(s.options.size(), 1u);
  EXPECT_EQ(s.options[0].type, OptionData::Real);
  EXPECT_DOUBLE_EQ(s.options[0].value.real, 1e-4);
  EXPECT_STREQ(s.hdlTimeResolution.c_str(), "1fs");

  // Bad blocks get an empty answer, and the next request is served.
  std::vector<unsigned char> block = blockOf(request);
  std::vector<unsigned char> lyingCount = block;
  lyingCount[0] = 0xff, lyingCount[1] = 0xff, lyingCount[2] = 0xff, lyingCount[3] = 0x7f;
  const std::vector<std::vector<unsigned char>> bad = {
      {}, std::vector<unsigned char>(block.begin(), block.begin() + 40),
      std::vector<unsigned char>(block.begin(), block.end() - 1), lyingCount};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.size());
    ASSERT_TRUE(frontEnd.request(kChooseDataRequestId, b, answer));
    EXPECT_TRUE(answer.empty());
  }
  ASSERT_TRUE(frontEnd.request(kChooseDataRequestId, block, answer));
  EXPECT_EQ(answer.size(), static_cast<std::size_t>(got.getBlockBytes()));
  EXPECT_EQ(frontEnd.closeAndWait(), 0);
}

} // namespace choose_data_request_test
