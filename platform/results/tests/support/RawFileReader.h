// Reads a binary raw data file back: the header's fields and variables and
// every point's values, for comparing with what a run wrote.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Parses a raw file's text header line by line, then reads the block of doubles that follows it
// into one series per variable. The header steers the rest: the counts size the variable list and
// the arrays, and the flags decide whether each value is one double or a pair. Callers fill a
// RawFileContents through readRawFile and then look series up by name.
struct RawVariable {
  std::string name;
  std::string type;
};

struct RawFileContents {
  std::string title;
  std::string plotName;
  std::string flags;
  std::vector<RawVariable> variables;
  // values[variable][point]; a complex file holds the real parts here and
  // the imaginary parts in `imaginary`.
  std::vector<std::vector<double>> values;
  // Empty for a real file, so check the flags before indexing it.
  std::vector<std::vector<double>> imaginary;

  // Matches the exact name, case included, and gives the first match or -1.
  int find(const std::string& name) const;
  // Gives the real parts only, as a reference into `values`, and throws std::out_of_range for an
  // unknown name.
  const std::vector<double>& operator[](const std::string& name) const;
};


inline int RawFileContents::find(const std::string& name) const {
  for (std::size_t i = 0; i < variables.size(); ++i)
    if (variables[i].name == name)
      return static_cast<int>(i);
  return -1;
}

inline const std::vector<double>& RawFileContents::operator[](const std::string& name) const {
  const int index = find(name);
  if (index < 0)
    throw std::out_of_range("no variable " + name);
  return values[static_cast<std::size_t>(index)];
}

// False when the file is missing or not a binary raw file.
inline bool readRawFile(const std::string& path, RawFileContents& out) {
  // Binary mode keeps newline translation from altering bytes in the data block.
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return false;
  std::string line;
  std::size_t variableCount = 0, pointCount = 0;
  // Matches only at the start of the line and leaves `value` untouched otherwise: "Flags: complex"
  // yields "complex".
  const auto field = [&line](const char* key, std::string& value) {
    const std::string prefix = std::string(key) + ": ";
    if (line.rfind(prefix, 0) != 0)
      return false;
    value = line.substr(prefix.size());
    return true;
  };
  std::string number;
  while (std::getline(file, line)) {
    if (field("Title", out.title) || field("Plotname", out.plotName) || field("Flags", out.flags))
      continue;
    if (field("No. Variables", number))
      variableCount = std::strtoul(number.c_str(), nullptr, 10);
    else if (field("No. Points", number))
      pointCount = std::strtoul(number.c_str(), nullptr, 10);
    else if (line == "Variables:") {
      // The count is tested before getline, so no line beyond the list is consumed.
      for (std::size_t i = 0; i < variableCount && std::getline(file, line); ++i) {
        std::istringstream words(line);
        std::size_t index;
        RawVariable variable;
        words >> index >> variable.name >> variable.type;
        out.variables.push_back(variable);
      }
    } else if (line == "Binary:") {
      const bool complex = out.flags.find("complex") != std::string::npos;
      out.values.assign(variableCount, std::vector<double>(pointCount));
      out.imaginary.assign(complex ? variableCount : 0, std::vector<double>(pointCount));
      // The file stores all variables of one point together, so reading runs point by point while
      // the arrays are indexed by variable first.
      for (std::size_t p = 0; p < pointCount; ++p)
        for (std::size_t v = 0; v < variableCount; ++v) {
          double parts[2] = {0.0, 0.0};
          file.read(reinterpret_cast<char*>(parts), static_cast<std::streamsize>(sizeof(double) * (complex ? 2 : 1)));
          out.values[v][p] = parts[0];
          if (complex)
            out.imaginary[v][p] = parts[1];
        }
      // A short read sets the stream's fail state, so a truncated data block returns false.
      return static_cast<bool>(file);
    }
  }
  return false;
}
