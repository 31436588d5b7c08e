// The result sink of runs whose results stay in this process: every
// operation goes to the in-process result store.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "runcontrol/NewSimData.h"

class LocalSimData : public NewSimData {
public:
  int endSegment(int vectorIndex) override;
  int addGroupDivision(const DivisionData& division) override;
  int makeGroup(const YString& title, const YString& analysisName, std::uint32_t runNumber, YString* groupName,
                const AnalysisInfo& info) override;
  int setCurrentGroup(const YString& name) override;
  int initialiseSimulationGroup(const YString& dataFile, int deleteMode, YString* resultName,
                                bool dataInMemory) override;
  int makeVector(const VectorDefinition* definitions, int count, int* statuses) override;
  void reserveVectors(std::size_t dataVectors, std::size_t aliasVectors, NameIndex spareIndex) override;
  int makeAliasVector(const VectorDefinition& definition) override;
  void makeAliasVectors(const VectorDefinition* definitions, std::size_t count) override;
  int addBlock(int vectorIndex, const double* values, std::size_t count) override;
  int addPoints(const double* points, std::size_t pointCount, std::size_t pointWidth, const PointColumn* columns,
                std::size_t columnCount) override;
  // Full blocks arrive here, not through addPoints: a sink derived from this
  // one that watches the points overrides both.
  bool adoptsPointBlocks() const override { return true; }
  int adoptPoints(std::unique_ptr<double[]> points, std::size_t pointCount, std::size_t pointWidth,
                  const PointColumn* columns, std::size_t columnCount) override;
  // The bound columns are laid out in the store once, for every block that
  // names them.
  void bindPointColumns(const PointColumn* columns, std::size_t columnCount, std::size_t pointWidth) override;
  void unbindPointColumns(const PointColumn* columns) override;
  std::unique_ptr<double[]> reuseBlock(std::size_t values) override;
  int dataSent(bool final) override;
  // The user options "MaxVectorBufferSize" and "TotalVectorBufferSize".
  int getBufferSizes(std::int64_t sizes[2]) override;
  // Graphs are shown by a front end: nothing to do here.
  int defineExpressionVector(const YString& expression, const NameValuePair* properties, int count,
                             bool isExpression, const YString& contextPath, bool fromGraphLine) override;
  int addPostProcess(const YString& text) override;
  DataMessageTranceiver* takeTransceiver() override { return nullptr; }
  int appendGroup(const YString& dataFile) override;
  int linkDataFile(const YString& dataFile) override;
  int appendLinkedDataFiles() override;

private:
  // Once the store has deleted the group whose vectors the sink made, the
  // sink lets those vectors go: their operations answer a bad index and
  // makeVector may make new ones.
  void dropVectorsOfDeletedGroup();
  void forgetVectors();
  // Links the data files named before the sink had a group to its group.
  void linkPendingDataFiles();
  // The store's vector index of each definition of the last makeVector; -1 for none.
  int storeIndex(int vectorIndex) const;
  // The columns by store index: `columns` themselves when every definition's
  // vector has the definition's index, else a copy in storeColumns_; null
  // when one has no vector.
  const PointColumn* mapColumns(const PointColumn* columns, std::size_t columnCount);
  // The store's layout for blocks that name the bound columns; null for others.
  const std::shared_ptr<const PointLayout>* boundLayout(const PointColumn* columns, std::size_t columnCount,
                                                        std::size_t pointWidth) const;

  YString groupName_;
  std::vector<int> vectors_;
  // Every vector of the last makeVector has its definition's index: a new
  // group's do, and their columns need no copy (a large run has millions).
  // Then vectors_ is let go and only their count kept.
  bool sameIndexes_ = false;
  std::size_t sameCount_ = 0;
  std::vector<PointColumn> storeColumns_; // the last block's columns by store index
  // The columns a writer bound, and their layout in the current group's
  // store: null when the columns name none of its vectors, or the group
  // changed since.
  const PointColumn* boundColumns_ = nullptr;
  std::size_t boundCount_ = 0;
  std::size_t boundWidth_ = 0;
  std::shared_ptr<const PointLayout> boundLayout_;
  bool vectorsMade_ = false;
  // Set by the store when the group of the vectors made is deleted; shared
  // with the store's notice, which may come after the sink has gone.
  std::shared_ptr<std::atomic<bool>> groupDeleted_;
  std::vector<YString> pendingDataFiles_;
};
