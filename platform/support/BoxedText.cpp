// Character boxes around titles.
#include "platform/support/BoxedText.h"

#include <cstring>
#include <string>

void sp_PrintBoxEdge(FILE* file, int width) {
  if (file)
    std::fprintf(file, "%s\n", std::string(static_cast<std::size_t>(width > 0 ? width : 0), '*').c_str());
}

void sp_PrintSides(FILE* file, int width) { sp_PrintLineCentred(file, "", width); }

void sp_PrintLineCentred(FILE* file, const char* text, int width) {
  if (!file)
    return;
  // A width of two or less leaves no inside, and the line is just its two sides.
  const std::size_t inner = width > 2 ? static_cast<std::size_t>(width - 2) : 0;
  std::string body(text ? text : "");
  if (body.size() > inner)
    body.resize(inner);
  // An odd space goes to the right: "abc" in width 10 has 8 inside, so 2 blanks before it and 3
  // after.
  const std::size_t left = (inner - body.size()) / 2;
  const std::string line = "*" + std::string(left, ' ') + body + std::string(inner - left - body.size(), ' ') + "*";
  std::fprintf(file, "%s\n", line.c_str());
}

// Needs no check of its own for a null file, since each helper returns without writing.
void sp_PrintBoxedText(FILE* file, const char* text, int width) {
  sp_PrintBoxEdge(file, width);
  sp_PrintSides(file, width);
  sp_PrintLineCentred(file, text, width);
  sp_PrintSides(file, width);
  sp_PrintBoxEdge(file, width);
}
