// The two answers that commands with a usage text share: a malformed argument
// vector and a lone "?".
#pragma once

class MessageHandler;
class WordArray;

// Reports "Bad arguments" for a negative word count and the usage for a
// single word "?"; true when it answered (the command then returns 1).
bool answerUsage(const WordArray& words, const char* command, const char* usage, MessageHandler& handler);
// The "Bad arguments" error alone, for commands that find their words wanting.
void reportBadArguments(const char* command, const char* usage, MessageHandler& handler);
