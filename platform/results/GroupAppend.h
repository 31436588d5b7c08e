// Result groups read from data files, and the points of one group appended
// to another: at once, or later from the data files linked to the group.
//
// Appending matches vectors by name, letter case ignored: every data vector
// of the target takes the values of the source's vector of that name. A
// source vector named like an alias vector or string value of the target is
// left out (the alias is evaluated from the appended values; a data file
// holds aliases as vectors of their own). Any other difference (a vector
// that only one group has, source vectors of different lengths, complex
// values with imaginary parts for a real vector) refuses the append with
// VEC_NOT_MATCHING and nothing is appended. A real value appended to a
// complex vector takes a zero imaginary part. The target's data file, once
// the group is complete, is written again with the appended points.
#pragma once

#include "platform/support/MessageHandler.h"
#include "platform/support/YString.h"

// Makes a group from the data file, named after its analysis and left not
// current; its name comes back in `groupName`. False, with the reason given
// to `handler`, when the file cannot be read, is not a data file, or its
// variables cannot be vectors of one group (two of one name).
bool vec_OpenGroup(const YString& dataFile, YString* groupName, MessageHandler& handler);
// Appends every point of group `source` to group `target`.
int vec_AppendGroup(const YString& target, const YString& source, MessageHandler& handler);
// Remembers the data file for vec_AppendLinkedDatafiles; a file linked
// already is linked once.
int vec_LinkDatafile(const YString& group, const YString& dataFile);
// Appends the points of every linked data file, in the order linked, and
// then forgets the links. All files are read and checked first: when one
// fails (VEC_CANNOT_READ, VEC_NOT_MATCHING) nothing is appended and the links
// stay.
int vec_AppendLinkedDatafiles(const YString& group, MessageHandler& handler);
