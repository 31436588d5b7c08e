// Boxes drawn with characters around titles in list files.
#pragma once

#include <cstdio>

// A line of '*' as wide as the box.
void sp_PrintBoxEdge(FILE* file, int width);
// An empty line between the two sides of the box.
void sp_PrintSides(FILE* file, int width);
// The text centred between the two sides (cut when it does not fit).
void sp_PrintLineCentred(FILE* file, const char* text, int width);
// Edge, empty side line, centred text, empty side line, edge.
void sp_PrintBoxedText(FILE* file, const char* text, int width);
