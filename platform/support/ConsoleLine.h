// Progress text placed at a column of the console's current line.
#pragma once

// On a terminal the line is composed in place and redrawn after a carriage
// return; otherwise (pipes, files) the text is written as a line of its own,
// indented to its column.
void sp_WriteConsoleLine(const char* text, int column);
