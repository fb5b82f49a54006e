#pragma once
#include <string>
#include "Foundation/NSValues.h"

// The system log of this platform: free-text lines on standard error.
void NSLog(const std::string& line);
// A trace line (what a screen did, sizes, tags): written only at the "debug" level. A line that
// carries a service's result or a person's data goes through NSLogValue, which masks it.
void NSLogDebug(const std::string& line);
// Whether debug lines are written: the setting "log.level" is "debug" (it is "info" by default).
bool NSLogWritesDebug();
// "jsonDict is %@" style lines: the value is printed with secrets and personal data masked.
// The value takes the place of "%@" in `prefix`, or follows it when there is none. Whole values
// (a service's full results) are debug lines: below that level nothing of the value is read.
void NSLogValue(const std::string& prefix, const Json& value);
// The masked copy of a value: passwords, tokens, secrets, card numbers and holders, customer names,
// phones and addresses become "***", at any depth, also inside JSON texts held as values.
Json redacted(const Json& value);
// Tests capture the log (nullptr restores standard error). The sink may be called from any thread.
void setLogSink(void (*sink)(const std::string&));
