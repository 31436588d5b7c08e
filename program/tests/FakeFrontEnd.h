// A front end for tests: starts the program in a front-end start mode,
// connects to its channel, sends commands and requests, and keeps every
// message that arrives.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/support/MessageBlock.h"
#include "platform/support/SharedBlockPool.h"
#include "platform/support/SimFeDataTransceiver.h"

namespace fake_front_end {

// Waits up to `limit` for a program this process reaps as subreaper (its
// parent, a front end, has gone) to end, then stops reaping; a program still
// running then is killed. True with its wait status when it ended in time.
inline bool waitForOrphanedProgram(pid_t pid, int* status, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pid_t ended = 0;
  while (ended != pid && std::chrono::steady_clock::now() < deadline) {
    ended = waitpid(pid, status, WNOHANG);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  if (ended == pid)
    return true;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

inline std::string uniqueIdent() {
  static int count = 0;
  return "T" + std::to_string(getpid()) + "-" + std::to_string(++count);
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct RawData {
  std::vector<std::string> names;
  std::vector<std::vector<double>> values; // real and imaginary pairs in a complex file
  bool complex = false;
};

// The variables and values of a real binary data file.
inline RawData readRaw(const std::string& path) {
  const std::string data = readFile(path);
  RawData raw;
  const std::size_t variablesAt = data.find("Variables:\n");
  const std::size_t binaryAt = data.find("Binary:\n");
  if (variablesAt == std::string::npos || binaryAt == std::string::npos)
    return raw;
  std::istringstream lines(data.substr(variablesAt + 11, binaryAt - variablesAt - 11));
  std::string index, name, type;
  while (lines >> index >> name >> type)
    raw.names.push_back(name);
  raw.values.resize(raw.names.size());
  // A complex file gives every variable a real and an imaginary part.
  raw.complex = data.find("Flags: complex") < variablesAt;
  const std::size_t width = raw.complex ? 2 : 1;
  const std::size_t count = raw.names.size();
  const std::size_t doubles = (data.size() - binaryAt - 8) / 8;
  for (std::size_t i = 0; count && i < doubles; ++i) {
    double value;
    std::memcpy(&value, data.data() + binaryAt + 8 + 8 * i, 8);
    raw.values[i / width % count].push_back(value);
  }
  return raw;
}

// The values of the variable of that name (any case); none when it is missing.
inline std::vector<double> valuesOf(const RawData& raw, const std::string& name) {
  for (std::size_t i = 0; i < raw.names.size(); ++i)
    if (strcasecmp(raw.names[i].c_str(), name.c_str()) == 0)
      return raw.values[i];
  return {};
}

// A channel end that keeps every message, answers included.
class Recorder : public SimFeDataTransceiver {
public:
  using SimFeDataTransceiver::SimFeDataTransceiver;
  void receiveMessage(const unsigned char* message, std::size_t bytes) override {
    messages.emplace_back(message, message + bytes);
  }
  void processExited() override { peerGone = true; }

  std::vector<std::vector<unsigned char>> messages;
  bool peerGone = false;
};

inline std::vector<unsigned char> commandMessage(const std::string& text, const std::string& folder,
                                                 const std::string& mode) {
  BlockWriter writer;
  writer.writeString(YString(text));
  writer.writeString(YString(folder));
  writer.writeString(YString(mode));
  return UserDataMessage::make(0, writer.bytes().data(), writer.bytes().size());
}

// The program started with the arguments, its output kept in files.
class SimProcess {
public:
  explicit SimProcess(const std::vector<std::string>& arguments) {
    outputPath_ = ::testing::TempDir() + "fe-" + uniqueIdent() + ".out";
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(out, 2);
      std::vector<char*> argv{const_cast<char*>(SIM_PROGRAM_PATH)};
      for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      // The status window of /gui 0 is made offscreen: the tests have no display.
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      execv(SIM_PROGRAM_PATH, argv.data());
      _exit(127);
    }
  }
  ~SimProcess() {
    if (pid_ > 0 && exitCode_ == kRunning) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::remove(outputPath_.c_str());
  }
  // The exit code, or -2 when the program did not end within the time.
  int waitForExit(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int status = 0;
      if (exitCode_ == kRunning && waitpid(pid_, &status, WNOHANG) == pid_)
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (exitCode_ != kRunning || std::chrono::steady_clock::now() >= deadline)
        return exitCode_;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string output() const { return readFile(outputPath_); }
  pid_t pid() const { return pid_; }

  static constexpr int kRunning = -2;

private:
  pid_t pid_ = -1;
  int exitCode_ = kRunning;
  std::string outputPath_;
};

// The front end's end of one result-data link: it answers every message,
// copies the values out of the shared blocks and frees them.
struct DataLink {
  DataLink(const std::string& simName, const std::string& feName, pid_t simPid)
      : end(YString(feName), YString(simName)) {
    end.setAcceptedPeer(simPid);
    end.setUntagged();
    end.listen();
  }

  void answer(int16_t type, const BlockWriter& payload) {
    // A front end at fault may cut its answers of a type short.
    const auto cut = cutAnswers.find(type);
    const std::size_t bytes = cut == cutAnswers.end() ? payload.bytes().size()
                                                      : std::min(cut->second, payload.bytes().size());
    const auto message = UserDataMessage::makeUntagged(type, payload.bytes().data(), bytes);
    end.sendMessage(message.data(), message.size());
  }

  void status(int32_t code) {
    BlockWriter w;
    w.writeInt32(code);
    answer(30, w);
  }

  void handle(const std::vector<unsigned char>& m) {
    BlockReader r(m.data() + UserDataMessage::kLinkHeaderBytes, m.size() - UserDataMessage::kLinkHeaderBytes);
    BlockWriter w;
    switch (UserDataMessage::type(m.data())) {
    case 1:
      w.writeString(YString("tran1"));
      w.writeInt32(0);
      answer(3, w);
      break;
    case 4: {
      YString poolName;
      r.readString(poolName);
      pool = std::make_unique<SharedBlockPool>(poolName);
      if (pool->valid())
        pools.emplace_back(pool->blockCount(), pool->blockBytes());
      status(pool->valid() ? 0 : 10);
      break;
    }
    case 5:
      pool.reset();
      status(0);
      break;
    case 6: {
      int32_t count = 0;
      r.readInt32(count);
      appendedTo.assign(static_cast<std::size_t>(std::max(count, 0)), -1);
      bool appends = false;
      for (int32_t i = 0; i < count; ++i) {
        YString name, text;
        int32_t physType, kind, reference, bufferSize;
        unsigned char flags[4];
        r.readString(name);
        r.readString(text);
        r.readInt32(physType);
        r.readInt32(kind);
        r.readInt32(reference);
        for (unsigned char& f : flags)
          r.readByte(f);
        r.readInt32(bufferSize);
        // A definition that appends to a vector of that name takes its values there.
        if (const auto at = std::find(names.begin(), names.end(), name.c_str()); flags[1] && at != names.end()) {
          appendedTo[static_cast<std::size_t>(i)] = static_cast<int32_t>(at - names.begin());
          appends = true;
          continue;
        }
        appendedTo[static_cast<std::size_t>(i)] = static_cast<int32_t>(names.size());
        names.emplace_back(name.c_str());
        complex.push_back(kind == 1);
        physTypes.push_back(physType);
        references.push_back(reference);
        ownReferences.push_back(flags[0] != 0);
      }
      if (!appends)
        appendedTo.clear();
      values.resize(names.size());
      w.writeInt32(0);
      w.writeInt32(count + extraCodes);
      for (int32_t i = 0; i < count + extraCodes; ++i)
        w.writeInt32(0);
      answer(7, w);
      break;
    }
    case 8: {
      YString name;
      r.readString(name);
      aliases.emplace_back(name.c_str());
      status(0);
      break;
    }
    case 9: {
      YString file;
      int32_t deleteMode = 0;
      unsigned char inMemory = 0;
      r.readString(file);
      r.readInt32(deleteMode);
      r.readByte(inMemory);
      dataInMemory.push_back(inMemory);
      w.writeString(YString(resultName));
      answer(10, w);
      break;
    }
    case 12: {
      // A vector is complete: it takes no more values.
      int32_t vector = -1;
      r.readInt32(vector);
      completed.emplace_back(vector, vector >= 0 && static_cast<std::size_t>(vector) < values.size()
                                         ? values[static_cast<std::size_t>(vector)].size()
                                         : 0);
      status(0);
      break;
    }
    case 13: {
      Graph graph;
      YString group, expression, context;
      int32_t count = 0;
      unsigned char isExpression = 0, fromGraphLine = 0;
      r.readString(group);
      r.readString(expression);
      r.readInt32(count);
      for (int32_t i = 0; i < count; ++i) {
        YString name, value;
        r.readString(name);
        r.readString(value);
        graph.properties.emplace_back(name.str(), value.str());
      }
      r.readByte(isExpression);
      r.readByte(fromGraphLine);
      r.readString(context);
      graph.expression = expression.str();
      graph.isExpression = isExpression;
      graph.fromGraphLine = fromGraphLine;
      graph.context = context.str();
      graphs.push_back(graph);
      status(0);
      break;
    }
    case 11: {
      int32_t vector = -1;
      int64_t block = -1, bytes = 0;
      r.readInt32(vector);
      r.readInt64(block);
      r.readInt64(bytes);
      ++blockMessages;
      status(takeBlock(vector, block, bytes));
      break;
    }
    case 19:
      ++segmentEnds;
      status(0);
      break;
    case 21: {
      // A batch of block registrations and segment ends, in the order made.
      YString group;
      int32_t count = 0;
      r.readString(group);
      r.readInt32(count);
      int32_t code = 0;
      for (int32_t i = 0; i < count; ++i) {
        int32_t kind = -1, vector = -1;
        int64_t block = -1, bytes = 0;
        r.readInt32(kind);
        r.readInt32(vector);
        r.readInt64(block);
        r.readInt64(bytes);
        const int32_t entryCode = kind == 0 ? takeBlock(vector, block, bytes) : (++segmentEnds, 0);
        code = code != 0 ? code : entryCode;
      }
      ++batches;
      status(code);
      break;
    }
    case 14:
      finished.push_back(readProbeInfo(r));
      status(0);
      break;
    case 15:
      if (exitAtUpdate)
        _exit(0);
      updated.push_back(readProbeInfo(r));
      updates.push_back(values);
      if (updates.size() <= static_cast<std::size_t>(slowUpdateAnswers))
        std::this_thread::sleep_for(std::chrono::milliseconds(updateAnswerDelayMs));
      status(0);
      break;
    case 16:
      ++probeStarts;
      std::this_thread::sleep_for(std::chrono::milliseconds(startAnswerDelayMs));
      status(0);
      break;
    case 17:
      w.writeInt32(0);
      w.writeInt32(probeCount);
      w.writeInt32(static_cast<int32_t>(probeNames.size()));
      for (const std::string& name : probeNames)
        w.writeString(YString(name));
      answer(18, w);
      break;
    case 24:
      ended = true;
      break;
    case 25:
    case 27: {
      YString file;
      r.readString(file);
      dataFileMessages.emplace_back(UserDataMessage::type(m.data()), file.str());
      status(dataFileStatus);
      break;
    }
    case 26:
      dataFileMessages.emplace_back(26, "");
      status(dataFileStatus);
      break;
    case 31: {
      int32_t state = -1;
      YString group;
      r.readInt32(state);
      r.readString(group);
      runStates.emplace_back(state, group.str());
      status(0);
      break;
    }
    default:
      status(0);
      break;
    }
  }

  // The group and the analysis record of a probe update or of a group's end.
  struct ProbeInfo {
    std::string group, analysis, reference, stepKind;
  };
  static ProbeInfo readProbeInfo(BlockReader& r) {
    YString group, analysis, reference, stepKind;
    double start = 0, stop = 0;
    unsigned char flag = 0;
    r.readString(group);
    r.readDouble(start);
    r.readDouble(stop);
    for (int i = 0; i < 3; ++i)
      r.readByte(flag);
    r.readString(analysis);
    r.readString(reference);
    r.readString(stepKind);
    return {group.c_str(), analysis.c_str(), reference.c_str(), stepKind.c_str()};
  }

  // Copies a registered block's values out and frees the block; the status.
  int32_t takeBlock(int32_t vector, int64_t block, int64_t bytes) {
    if (vector >= 0 && static_cast<std::size_t>(vector) < appendedTo.size())
      vector = appendedTo[static_cast<std::size_t>(vector)];
    if (!pool || vector < 0 || static_cast<std::size_t>(vector) >= values.size() || !pool->data(block) ||
        pool->state(block) != SharedBlockPool::kFilled || bytes < 0 ||
        static_cast<std::size_t>(bytes) > pool->blockBytes())
      return 11;
    const auto* data = reinterpret_cast<const double*>(pool->data(block));
    blockBytes.resize(values.size());
    blockBytes[vector].push_back(bytes);
    values[vector].insert(values[vector].end(), data, data + bytes / 8);
    pool->release(block);
    return 0;
  }

  // Answers what has arrived; true when something did.
  bool service() {
    end.waitForMessage(0);
    bool any = false;
    while (handled < end.messages.size()) {
      handle(end.messages[handled++]);
      any = true;
    }
    return any;
  }

  // A graph the program asked the front end to show.
  struct Graph {
    std::string expression, context;
    std::vector<std::pair<std::string, std::string>> properties;
    bool isExpression = false, fromGraphLine = false;
  };

  Recorder end;
  std::unique_ptr<SharedBlockPool> pool;
  std::vector<std::pair<std::size_t, std::size_t>> pools; // each pool taken: its blocks and their bytes
  std::vector<std::vector<int64_t>> blockBytes;            // per vector: the bytes of each block registered
  std::vector<Graph> graphs;
  std::vector<unsigned char> dataInMemory; // per group initialised: the data stay in memory
  std::string resultName;                  // the name given to each group's results
  // Vectors told complete, each with the count of its values at that time.
  std::vector<std::pair<int32_t, std::size_t>> completed;
  std::vector<std::string> names;
  // Per definition of the last making, when one of them appends to a vector
  // made before: the vector that takes its values; empty when none appends.
  std::vector<int32_t> appendedTo;
  std::vector<std::string> aliases;
  std::vector<std::vector<double>> values;
  std::vector<char> complex;  // per vector: its values are pairs
  // Per definition: its physical type, the definition of its x values (-1
  // none) and whether it carries the x values of one vector alone.
  std::vector<int32_t> physTypes;
  std::vector<int32_t> references;
  std::vector<bool> ownReferences;
  std::vector<std::pair<int32_t, std::string>> runStates; // paused (0) or resumed (1), and the group
  // Groups appended from data files (25), linked data files appended (26),
  // data files linked (27), each with its data file; and the status they get.
  std::vector<std::pair<int16_t, std::string>> dataFileMessages;
  int32_t dataFileStatus = 0;
  std::map<int16_t, std::size_t> cutAnswers; // answers of a type cut to that many bytes
  int32_t extraCodes = 0;                     // codes beyond the vectors in the answer to their making
  std::size_t handled = 0;
  int segmentEnds = 0;
  int blockMessages = 0; // registrations one by one
  int batches = 0;       // batches of registrations and segment ends
  bool ended = false;
  // The viewer: the vectors it probes and its probe count; what it saw at
  // each update (every vector's values so far) and at each group's end.
  std::vector<std::string> probeNames;
  int32_t probeCount = 0;
  int probeStarts = 0;
  std::vector<ProbeInfo> updated;
  std::vector<std::vector<std::vector<double>>> updates;
  std::vector<ProbeInfo> finished;
  // How long the start of the probes and the first updates wait for their
  // answers, and a viewer whose process ends at the first update without
  // answering it.
  int startAnswerDelayMs = 0;
  int slowUpdateAnswers = 0;
  int updateAnswerDelayMs = 0;
  bool exitAtUpdate = false;
};

class FakeFrontEnd {
public:
  // Starts the program with the mode switches and an ident of its own, and connects.
  explicit FakeFrontEnd(std::vector<std::string> switches, bool connectNow = true) : ident_(uniqueIdent()) {
    switches.push_back("/ident");
    switches.push_back(ident_);
    sim = std::make_unique<SimProcess>(switches);
    channel = std::make_unique<Recorder>(YString("SIMFE_TRANSCEIVER_FE" + ident_),
                                         YString("SIMFE_TRANSCEIVER_SIM" + ident_));
    if (connectNow)
      channel->connect(10000);
  }

  bool send(const std::vector<unsigned char>& message) { return channel->sendMessage(message.data(), message.size()); }

  // Waits for the first kept message of the type from `from` on; its index, or -1.
  int waitForType(int type, std::size_t from = 0, int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      answerRequests();
      for (std::size_t i = from; i < channel->messages.size(); ++i)
        if (UserDataMessage::type(channel->messages[i].data()) == type)
          return static_cast<int>(i);
      if (channel->peerGone || std::chrono::steady_clock::now() >= deadline)
        return -1;
      channel->waitForMessage(links.empty() ? 20 : 1);
      serviceLinks();
    }
  }

  // Answers the program's requests whose identifiers have an answer block.
  void answerRequests() {
    for (; answered_ < channel->messages.size(); ++answered_) {
      const auto& m = channel->messages[answered_];
      const int16_t type = UserDataMessage::type(m.data());
      const int32_t tag = UserDataMessage::tag(m.data());
      const auto found = servedAnswers.find(type);
      if (type <= 2 || tag <= 0 || found == servedAnswers.end())
        continue;
      ++requestsServed[type];
      send(UserDataMessage::make(type, found->second.data(), found->second.size(), -tag));
    }
  }

  // Opens the data links the program asks for and answers their messages.
  void serviceLinks() {
    for (; scanned_ < channel->messages.size(); ++scanned_) {
      const auto& m = channel->messages[scanned_];
      if (UserDataMessage::type(m.data()) != 0)
        continue;
      BlockReader r(m.data() + UserDataMessage::kHeaderBytes, m.size() - UserDataMessage::kHeaderBytes);
      YString text;
      r.readString(text);
      std::istringstream words(text.c_str());
      std::string command, action, simName, feName;
      words >> command >> action >> simName >> feName;
      if (command == "CreateRemoteSimData" && action == "create") {
        links.push_back(std::make_unique<DataLink>(simName, feName, sim->pid()));
        if (prepareLink)
          prepareLink(*links.back());
        links.back()->cutAnswers = cutLinkAnswers;
        links.back()->extraCodes = extraLinkCodes;
      }
    }
    bool any = true;
    for (int pass = 0; any && pass < 1000; ++pass) {
      any = false;
      for (auto& link : links)
        any = link->service() || any;
    }
  }

  // Sends a command and waits for its reply; the reply's status, or -1 without one.
  int command(const std::string& text, const std::string& mode = "") {
    const std::size_t from = channel->messages.size();
    if (!send(commandMessage(text, ::testing::TempDir(), mode)))
      return -1;
    const int at = waitForType(2, from);
    return at < 0 ? -1 : replyStatus(channel->messages[at]);
  }

  // Sends a request block under the identifier and waits for its answer;
  // the answer's payload (empty for a request that was not served), or
  // false when no answer came.
  bool request(int16_t id, const std::vector<unsigned char>& block, std::vector<unsigned char>& answer) {
    const int32_t serial = ++lastSerial_;
    const std::size_t from = channel->messages.size();
    if (!send(UserDataMessage::make(id, block.data(), block.size(), serial)))
      return false;
    for (std::size_t at = from;;) {
      const int found = waitForType(id, at);
      if (found < 0)
        return false;
      const auto& m = channel->messages[found];
      if (UserDataMessage::tag(m.data()) == -serial) {
        answer.assign(m.begin() + UserDataMessage::kHeaderBytes, m.end());
        return true;
      }
      at = static_cast<std::size_t>(found) + 1;
    }
  }

  // The statuses of the next `count` command replies from message `from`
  // on, answering the data links meanwhile; fewer when they do not come in time.
  std::vector<int> replyStatuses(std::size_t from, std::size_t count) {
    std::vector<int> statuses;
    while (statuses.size() < count) {
      const int at = waitForType(2, from);
      if (at < 0)
        break;
      statuses.push_back(replyStatus(channel->messages[static_cast<std::size_t>(at)]));
      from = static_cast<std::size_t>(at) + 1;
    }
    return statuses;
  }

  static int replyStatus(const std::vector<unsigned char>& reply) {
    BlockReader reader(reply.data() + UserDataMessage::kHeaderBytes, reply.size() - UserDataMessage::kHeaderBytes);
    int32_t status = -1;
    reader.readInt32(status);
    return status;
  }

  // The texts of the type-1 messages joined, for failure reports.
  std::string allTexts() const {
    std::string all;
    for (const std::string& t : texts())
      all += t;
    return all;
  }

  // The texts of the type-1 messages, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const auto& m : channel->messages)
      if (UserDataMessage::type(m.data()) == 1)
        result.emplace_back(reinterpret_cast<const char*>(m.data()) + UserDataMessage::kHeaderBytes);
    return result;
  }

  // Closes the channel as a front end that ends would, and waits for the program.
  int closeAndWait(int timeoutMs = 20000) {
    channel.reset();
    return sim->waitForExit(timeoutMs);
  }

  const std::string& ident() const { return ident_; }

  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<Recorder> channel;
  std::vector<std::unique_ptr<DataLink>> links;
  // The answers to the program's requests by identifier, and how many were
  // given; result printing (13) and script runs (20) are answered empty, as
  // a front end that has done them, and the variables (15) with none.
  std::map<int16_t, std::vector<unsigned char>> servedAnswers{{13, {}}, {15, {0, 0, 0, 0}}, {20, {}}};
  std::map<int16_t, int> requestsServed;
  // Sets up each data link as it opens (its viewer's probes, for one).
  std::function<void(DataLink&)> prepareLink;
  // How the data links answer: see DataLink's fields of the same names.
  std::map<int16_t, std::size_t> cutLinkAnswers;
  int32_t extraLinkCodes = 0;

private:
  std::string ident_;
  std::size_t scanned_ = 0;
  int32_t lastSerial_ = 0;
  std::size_t answered_ = 0;
};

} // namespace fake_front_end
