#pragma once

#include "Array.h"
#include "WideString.h"

namespace palvorenth::launcher {

// Windows passes a process one command-line string; the split into arguments is a convention
// of the C runtime, which the launcher has to do itself and undo again for the child.
class CommandLine {
public:
    // Splits like the current Microsoft C runtime: the program name ends at the first blank or tab
    // outside quotes and knows no escapes; for the arguments, 2n backslashes before a quote give n
    // backslashes and a quote that opens or closes quoting, 2n+1 give n backslashes and a literal
    // quote, and "" inside quotes gives one literal quote.
    static Array<WideString> parse(const char16_t *commandLine);

    // Appends one argument so that parse() gives it back unchanged: quoted when it is empty or
    // holds a blank or tab, quotes escaped, backslashes doubled where they precede a quote.
    static void appendQuoted(WideString &out, const WideString &argument);

    // Quotes every argument and joins them with single blanks.
    static WideString build(const Array<WideString> &arguments);
};

} // namespace palvorenth::launcher
