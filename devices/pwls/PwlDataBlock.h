// The protocol through which a PWLS waveform's tree of data blocks hands out
// its points one at a time, can rewind, and can mark and return to a position.
#pragma once

// One point as it travels through the protocol. On entry to getNextPoint the
// time holds the time of the point fetched before it.
struct PwlPoint {
  double time = 0.0;
  double value = 0.0;
  bool relativeTime = false;  // written "+dt": an offset from the reference time
  bool relativeValue = false; // written "+v": carried only, the value is used as written
};

// Answers of exactValue.
enum PwlExactCode {
  pwlExactValue = 0,      // the value was written
  pwlExactNotStarted = 1, // a waveform block not started since its rewind
  pwlExactEnded = 5,      // the block has ended
  pwlExactNone = 6,       // no exact value: the caller interpolates
};

class PwlDataBlock {
public:
  PwlDataBlock() = default;
  virtual ~PwlDataBlock() = default;
  PwlDataBlock(const PwlDataBlock&) = delete;
  PwlDataBlock& operator=(const PwlDataBlock&) = delete;

  // Fills the point and returns true, or false when the block has no further
  // point; refTime is the time of the point delivered last, in local time.
  virtual bool getNextPoint(PwlPoint& point, double refTime) = 0;
  virtual bool isFinished() const = 0;
  virtual void rewind() = 0;
  // One saved state per block; a new mark replaces the old one.
  virtual void mark() = 0;
  virtual void restore() = 0;
  // Whether rewind, mark and restore must reach the block.
  virtual bool hasState() const = 0;
  virtual int exactValue(double t, double* value);
  // Whether the point delivered last comes from a pulse-family waveform.
  virtual bool isPulseType() const;
};
