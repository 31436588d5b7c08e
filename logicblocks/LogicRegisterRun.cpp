// Registers of a logic-block definition at run time.
#include "logicblocks/LogicRegisterRun.h"

#include <algorithm>

namespace {

// The bounds are handled apart because shifting by 32 is undefined. A width of 4 gives 15, a width
// of 0 or less gives 0.
std::uint32_t widthMask(int width) { return width >= 32 ? ~0u : (width <= 0 ? 0u : (1u << width) - 1u); }

// An unset slot, or an index outside the run's user or device values, takes the fallback without a
// message.
double resolveSlot(const QualifierValue& q, double fallback, const LogicRunContext& run) {
  switch (q.source) {
  case QV_CONSTANT:
    return q.value;
  case QV_USER:
    return q.index >= 0 && q.index < run.userCount ? run.userValues[q.index] : fallback;
  case QV_DEVICE:
    return q.index >= 0 && q.index < run.deviceCount ? run.deviceValues[q.index] : fallback;
  default:
    return fallback;
  }
}

// The format must hold "%s" twice, first for the register and then for the instance; a missing one
// makes replace throw.
std::string registerMessage(const char* format, const LogicRegister& reg, const LogicRunContext& run) {
  std::string message = format;
  message.replace(message.find("%s"), 2, reg.name);
  message.replace(message.find("%s"), 2, run.instanceName);
  return message;
}

void warn(const char* format, const LogicRegister& reg, const LogicRunContext& run) {
  if (run.host)
    run.host->warning(registerMessage(format, reg, run));
}

// The flag limits the warning to one per register, since the same statement may overrun at every
// evaluation. Callers must drop the access when this returns false.
bool inRange(LogicRegister& reg, std::uint32_t index, const LogicRunContext& run) {
  if (index < reg.size)
    return true;
  if (!reg.overrunReported) {
    reg.overrunReported = true;
    warn("Array overrun for register '%s' in instance '%s'", reg, run);
  }
  return false;
}

void readonlyWarning(LogicRegister& reg, const LogicRunContext& run) {
  if (!reg.readonlyReported) {
    reg.readonlyReported = true;
    warn("Attempt to write readonly register '%s' in instance '%s'", reg, run);
  }
}

// The value the element is heading for. Without delay nextValues is empty, so the current value
// stands in. A reference is returned so that callers can alter a pending change without moving its
// time.
std::uint32_t& nextOf(LogicRegister& reg, std::uint32_t p) { return reg.hasDelay() ? reg.nextValues[p] : reg.values[p]; }

std::size_t slotsPerElement(const LogicRegister& reg) { return reg.rBitwise ? static_cast<std::size_t>(reg.rWidth) : 1; }
bool clocked(const LogicRegister& reg) { return reg.kind == REG_EDGE || reg.kind == REG_LEVEL; }

// Must run before the element is changed. Only the first call per element after
// logicRegisterBeginEvaluation makes a record, so the record holds the state from before the
// evaluation's first change.
void saveHistory(LogicRegister& reg, std::uint32_t p, double time) {
  if (reg.saved[p])
    return;
  reg.saved[p] = 1;
  reg.savedList.push_back(p);
  RegisterHistoryRecord record;
  // Records that were accepted or rolled back are used again, which can spare the allocation of
  // their change times.
  if (!reg.freeRecords.empty()) {
    record = std::move(reg.freeRecords.back());
    reg.freeRecords.pop_back();
  }
  record.index = p;
  record.time = time;
  record.value = reg.values[p];
  record.changeTimes.clear();
  if (reg.hasDelay()) {
    record.nextValue = reg.nextValues[p];
    const std::size_t n = slotsPerElement(reg);
    record.changeTimes.assign(reg.changeTimes.begin() + static_cast<std::ptrdiff_t>(p * n),
                              reg.changeTimes.begin() + static_cast<std::ptrdiff_t>((p + 1) * n));
    if (clocked(reg))
      record.latched = reg.latched[p] != 0;
  }
  reg.history.push_back(std::move(record));
}

// Sets the value an element will take after the delay, or at once when the register has none. The
// delay is raised to at least digMinTime.
void schedule(LogicRegister& reg, std::uint32_t p, std::uint32_t v, double delay, const LogicRunContext& run) {
  if (!reg.hasDelay()) {
    reg.values[p] = v;
    return;
  }
  const double at = run.time + std::max(delay, run.digMinTime);
  if (reg.rBitwise) {
    // Only bits that differ from the pending value get the new time; the rest keep theirs. With
    // 0101 pending and 0110 written, bits 0 and 1 are timed anew while bit 2 keeps its earlier
    // time. This has to be computed before nextValues is overwritten.
    const std::uint32_t differ = reg.nextValues[p] ^ v;
    for (int i = 0; i < reg.rWidth; ++i)
      if (differ & (1u << i))
        reg.changeTimes[p * static_cast<std::size_t>(reg.rWidth) + static_cast<std::size_t>(i)] = at;
  } else {
    reg.changeTimes[p] = at;
  }
  reg.nextValues[p] = v;
  if (run.host)
    run.host->callAt(at);
}

// Without a host the clock reads as 0, so no edge is seen and no level register opens.
std::uint32_t clockBits(const LogicPort& clock, const LogicRunContext& run, bool previous) {
  if (!run.host)
    return 0;
  return previous ? run.host->previousInputBits(clock.word, clock.firstPin, clock.lastPin)
                  : run.host->inputBits(clock.word, clock.firstPin, clock.lastPin);
}

// Makes the changes of element p that are due at the present time current.
void makeDue(LogicRegister& reg, std::uint32_t p, const LogicRunContext& run) {
  if (!reg.hasDelay())
    return;
  std::uint32_t value = reg.values[p];
  // Each bit becomes current at its own time: with 00 current, 11 pending and only bit 0 due, the
  // value is 01.
  if (reg.rBitwise) {
    for (int i = 0; i < reg.rWidth; ++i)
      if (reg.changeTimes[p * static_cast<std::size_t>(reg.rWidth) + static_cast<std::size_t>(i)] <= run.time)
        value = (value & ~(1u << i)) | (reg.nextValues[p] & (1u << i));
  } else if (run.time >= reg.changeTimes[p]) {
    value = reg.nextValues[p];
  }
  if (value != reg.values[p]) {
    // Recorded, so that a roll-back before this time takes the change back.
    saveHistory(reg, p, run.time);
    reg.values[p] = value;
  }
}

} // namespace

// Turns the qualifiers into the numbers used at run time. It must come before
// logicRegisterAllocate, which sizes its arrays by the delays, the width and the bitwise flag
// found here.
void logicRegisterResolve(LogicRegister& reg, const LogicRunContext& run) {
  // The init qualifier concerns element 0 only. Going through a signed 64-bit integer lets a
  // negative value wrap, so -1 becomes 4294967295; a direct conversion to unsigned would be
  // undefined.
  if (reg.size > 0)
    reg.initValues[0] = static_cast<std::uint32_t>(
        static_cast<std::int64_t>(resolveSlot(reg.init, static_cast<double>(reg.initValues[0]), run)));
  const double width = resolveSlot(reg.width, 32, run);
  // A register holds at most a 32-bit word: a wider one is refused (the run
  // ends on the error) and read as 32 bits until then.
  if (width > 32 && run.host)
    run.host->error(registerMessage("Register '%s' in instance '%s' is wider than 32 bits", reg, run));
  reg.rWidth = std::clamp(static_cast<int>(std::min(width, 32.0)), 0, 32);
  const bool noBitwise = reg.kind == REG_LOCAL || reg.kind == REG_STATIC || reg.kind == REG_EDGE ||
                         reg.kind == REG_READONLY || reg.rWidth == 1;
  // Unless the qualifier says otherwise, a single element is timed bit by bit and an array element
  // as a whole. One bit needs no separate timing, so width 1 is excluded above.
  reg.rBitwise = !noBitwise && static_cast<int>(resolveSlot(reg.bitwise, reg.size == 1 ? 1 : 0, run)) != 0;
  // Kinds without a case below keep zero delays, so hasDelay() is false and their writes act
  // directly on the values.
  reg.rDelay = reg.rMinclock = reg.rHold = reg.rSetup = reg.rAsyncdelay = 0.0;
  switch (reg.kind) {
  case REG_EDGE:
    reg.rDelay = resolveSlot(reg.delay, run.regDelay, run);
    reg.rMinclock = resolveSlot(reg.minclock, run.minClock, run);
    reg.rHold = resolveSlot(reg.hold, run.holdTime, run);
    // Falls back to the register's own delay, so rDelay has to be resolved first.
    reg.rAsyncdelay = resolveSlot(reg.asyncdelay, reg.rDelay, run);
    // A pending change becomes current once the delay has passed, so a longer minimum clock could
    // not be enforced; it is cut to the delay, as is the hold time below.
    if (reg.rMinclock > reg.rDelay) {
      reg.rMinclock = reg.rDelay;
      warn("Min clock is larger than delay for register '%s' in instance '%s'", reg, run);
    }
    if (reg.rHold > reg.rDelay) {
      reg.rHold = reg.rDelay;
      warn("Hold time is larger than delay for register '%s' in instance '%s'", reg, run);
    }
    break;
  case REG_LEVEL:
    reg.rSetup = resolveSlot(reg.setup, run.setupTime, run);
    reg.rDelay = resolveSlot(reg.delay, run.regDelay, run);
    reg.rAsyncdelay = resolveSlot(reg.asyncdelay, reg.rDelay, run);
    if (reg.rSetup > reg.rDelay) {
      reg.rSetup = reg.rDelay;
      warn("Setup time is larger than delay for register '%s' in instance '%s'", reg, run);
    }
    break;
  case REG_COMB:
    reg.rDelay = resolveSlot(reg.delay, run.regDelay, run);
    break;
  default:
    break;
  }
}

// Starts the run-time state afresh. Pending values equal the current ones, so the zero change
// times, though already due, alter nothing.
void logicRegisterAllocate(LogicRegister& reg) {
  reg.allocated = true;
  reg.values = reg.initValues;
  reg.values.resize(reg.size);
  if (reg.hasDelay()) {
    reg.nextValues = reg.values;
    reg.changeTimes.assign(reg.size * slotsPerElement(reg), 0.0);
  } else {
    reg.nextValues.clear();
    reg.changeTimes.clear();
  }
  reg.latched.assign(reg.size, 0);
  reg.asserted.assign(reg.size, 0);
  reg.saved.assign(reg.size, 0);
  reg.assertedList.clear();
  reg.savedList.clear();
  reg.history.clear();
  reg.freeRecords.clear();
}

// Not a pure read: for delayed kinds it first makes due changes current, which may add a history
// record. An index out of range reads as 0.
std::uint32_t logicRegisterRead(LogicRegister& reg, std::uint32_t p, const LogicRunContext& run) {
  if (!inRange(reg, p, run))
    return 0;
  switch (reg.kind) {
  case REG_LOCAL:
  case REG_STATIC:
  case REG_READONLY:
    return reg.values[p];
  case REG_NONE:
    return 0;
  default:
    makeDue(reg, p, run);
    return reg.values[p];
  }
}

// Writes from ordinary statements. The value is cut to the register's width first, so that the
// comparisons below see only bits the register can hold.
void logicRegisterWrite(LogicRegister& reg, std::uint32_t p, std::uint32_t v, const LogicRunContext& run) {
  if (!inRange(reg, p, run))
    return;
  v &= widthMask(reg.rWidth);
  std::uint32_t& next = nextOf(reg, p);
  switch (reg.kind) {
  case REG_LOCAL:
    reg.values[p] = v;
    return;
  case REG_STATIC:
    if (v != reg.values[p]) {
      saveHistory(reg, p, run.time);
      reg.values[p] = v;
    }
    return;
  case REG_READONLY:
    readonlyWarning(reg, run);
    return;
  case REG_COMB:
    // Compared with the pending value, not the current one. Evaluating the same result again
    // therefore does not push the change further into the future.
    if (v != next) {
      saveHistory(reg, p, run.time);
      schedule(reg, p, v, reg.rDelay, run);
    }
    return;
  case REG_EDGE: {
    if (!reg.clock)
      return;
    const std::uint32_t now = clockBits(*reg.clock, run, false), before = clockBits(*reg.clock, run, true);
    // A rising edge: all clock pins were 0 before and at least one is set now.
    if (now != 0 && before == 0) {
      // An equal value is still scheduled when a delayed element is not latched, because latched
      // marks a value taken from the clock, which the checks below rely on.
      if (v == next && (reg.rDelay == 0.0 || reg.latched[p]))
        return;
      saveHistory(reg, p, run.time);
      schedule(reg, p, v, reg.rDelay, run);
      reg.latched[p] = 1;
      return;
    }
    // Away from the edge, only a clocked change that is still pending can be altered.
    if (!reg.latched[p] || next == reg.values[p])
      return;
    // The change time is the edge time plus the delay. With an edge at 10 and a delay of 5 it is
    // 15, so at time 12 this gives 12 - 15 + 5 = 2.
    const double since = run.time - reg.changeTimes[p] + reg.rDelay; // time since the edge
    // The clock fell too early: the pending change is cancelled by heading for the current value
    // again.
    if (reg.rMinclock != 0.0 && since < reg.rMinclock && now == 0 && before == 1) {
      saveHistory(reg, p, run.time);
      next = reg.values[p];
    } else if (reg.rHold != 0.0 && v != next && since < reg.rHold) {
      // Within the hold time new input affects only the bits that were about to change. With 0011
      // current, 0110 pending and 1011 written, bits 0 and 2 are changing and the result is 0011;
      // bit 3 of the input is ignored.
      const std::uint32_t changing = reg.values[p] ^ next;
      const std::uint32_t w = (next & ~changing) | (v & changing);
      if (w != next) {
        saveHistory(reg, p, run.time);
        next = w;
      }
    }
    return;
  }
  case REG_LEVEL: {
    if (!reg.clock)
      return;
    const std::uint32_t now = clockBits(*reg.clock, run, false), before = clockBits(*reg.clock, run, true);
    // While the clock is on, the register follows its input.
    if (now != 0) {
      if (v != next) {
        saveHistory(reg, p, run.time);
        schedule(reg, p, v, reg.rDelay, run);
        reg.latched[p] = 1;
      }
      return;
    }
    // The setup check applies only when the clock has just gone off and a clocked change is
    // pending.
    if (reg.rSetup == 0.0 || next == reg.values[p] || !reg.latched[p] || before == 0)
      return;
    // Changes due after this were written less than the setup time before closing. Closing at 20
    // with delay 5 and setup 2 gives 23: a write at 17, due at 22, stays, while one at 19, due at
    // 24, is cancelled.
    const double deadline = run.time + reg.rDelay - reg.rSetup;
    if (!reg.rBitwise) {
      if (reg.changeTimes[p] > deadline) {
        saveHistory(reg, p, run.time);
        next = reg.values[p];
      }
      return;
    }
    std::uint32_t late = 0;
    for (int i = 0; i < reg.rWidth; ++i)
      if (reg.changeTimes[p * static_cast<std::size_t>(reg.rWidth) + static_cast<std::size_t>(i)] > deadline)
        late |= 1u << i;
    if (!late)
      return;
    // Late bits go back to their current value and the others stay pending: 00 current, 11 pending
    // and bit 1 late gives 01.
    const std::uint32_t w = (reg.values[p] & late) | (next & ~late);
    if (w != next) {
      saveHistory(reg, p, run.time);
      next = w;
    }
    return;
  }
  default:
    return;
  }
}

// Writes from asynchronous statements, which need no clock and use their own delay. Only edge and
// level registers accept them.
void logicRegisterWriteAsync(LogicRegister& reg, std::uint32_t p, std::uint32_t v, const LogicRunContext& run) {
  if (!inRange(reg, p, run))
    return;
  v &= widthMask(reg.rWidth);
  if (reg.kind == REG_READONLY) {
    readonlyWarning(reg, run);
    return;
  }
  if (!clocked(reg))
    return;
  // Clearing latched keeps the minimum clock, hold and setup checks from altering this change
  // later.
  if (v != nextOf(reg, p)) {
    saveHistory(reg, p, run.time);
    schedule(reg, p, v, reg.rAsyncdelay, run);
    reg.latched[p] = 0;
  }
  // Set even when the value is unchanged, so that logicRegisterIsAsserted reports the condition
  // until logicRegisterEndAsync.
  if (!reg.asserted[p]) {
    reg.asserted[p] = 1;
    reg.assertedList.push_back(p);
  }
}

// Writes at time zero take effect at once, without delay. A level register needs its clock on or
// an asynchronous write; an edge register takes only asynchronous writes.
void logicRegisterWriteAtZero(LogicRegister& reg, std::uint32_t p, std::uint32_t v, bool isAsync,
                              const LogicRunContext& run) {
  if (!inRange(reg, p, run))
    return;
  v &= widthMask(reg.rWidth);
  bool take = false;
  switch (reg.kind) {
  case REG_LOCAL:
    reg.values[p] = v;
    return;
  case REG_READONLY:
    readonlyWarning(reg, run);
    return;
  case REG_STATIC:
  case REG_COMB:
    take = true;
    break;
  case REG_LEVEL:
    take = isAsync || (reg.clock && clockBits(*reg.clock, run, false) != 0);
    break;
  case REG_EDGE:
    take = isAsync;
    break;
  default:
    break;
  }
  if (take && v != reg.values[p]) {
    saveHistory(reg, p, 0.0);
    reg.values[p] = v;
    // The pending value follows too, or a later read would bring the old one back. Without delay
    // this is the same element.
    nextOf(reg, p) = v;
  }
}

bool logicRegisterIsAsserted(const LogicRegister& reg, std::uint32_t p) { return p < reg.size && reg.asserted[p]; }

// Call before each evaluation; flags left set would keep saveHistory from recording new changes.
// The list avoids a pass over the whole array.
void logicRegisterBeginEvaluation(LogicRegister& reg) {
  for (std::uint32_t p : reg.savedList)
    reg.saved[p] = 0;
  reg.savedList.clear();
}

void logicRegisterEndAsync(LogicRegister& reg) {
  for (std::uint32_t p : reg.assertedList)
    reg.asserted[p] = 0;
  reg.assertedList.clear();
}

// Gives up the chance to roll back past this point and keeps the records for reuse.
void logicRegisterAccept(LogicRegister& reg) {
  for (RegisterHistoryRecord& record : reg.history)
    reg.freeRecords.push_back(std::move(record));
  reg.history.clear();
}

// Restores the state as it was at `time` and tells whether anything was restored. The saved flags
// serve here as marks for elements already restored, hence the clearing before and after.
bool logicRegisterRollBack(LogicRegister& reg, double time) {
  logicRegisterBeginEvaluation(reg);
  bool rolled = false;
  std::vector<RegisterHistoryRecord> kept;
  for (RegisterHistoryRecord& record : reg.history) {
    if (record.time <= time) {
      kept.push_back(std::move(record));
      continue;
    }
    const std::uint32_t p = record.index;
    // History is oldest first, so the first record after `time` holds the wanted state. With
    // records at 1, 3 and 5 and a roll-back to 2, the one at 3 is restored and the one at 5 only
    // recycled.
    if (!reg.saved[p]) {
      reg.saved[p] = 1;
      reg.savedList.push_back(p);
      reg.values[p] = record.value;
      if (reg.hasDelay() && (clocked(reg) || reg.kind == REG_COMB)) {
        reg.nextValues[p] = record.nextValue;
        std::copy(record.changeTimes.begin(), record.changeTimes.end(),
                  reg.changeTimes.begin() + static_cast<std::ptrdiff_t>(p * slotsPerElement(reg)));
        if (clocked(reg))
          reg.latched[p] = record.latched;
      }
      rolled = true;
    }
    reg.freeRecords.push_back(std::move(record));
  }
  reg.history = std::move(kept);
  logicRegisterBeginEvaluation(reg);
  return rolled;
}

void logicRegisterTrace(LogicRegister& reg, std::FILE* file, std::uint32_t p, const LogicRunContext& run) {
  // The range is tested here so that tracing never causes the overrun warning of
  // logicRegisterRead.
  if (!file || p >= reg.size)
    return;
  const std::uint32_t value = logicRegisterRead(reg, p, run);
  if (reg.size == 1)
    std::fprintf(file, "\t%u", value);
  else
    std::fprintf(file, "\t%u[%u]", value, p);
}
