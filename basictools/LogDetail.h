#pragma once
// Detail lines of a log record, streamed after its headline.

// "\n[LOG] ## <name> = <value>" (booleans as 1 or 0).
#define VLOG_VAR(name, value) "\n[LOG] ## ", (name), " = ", (value)
