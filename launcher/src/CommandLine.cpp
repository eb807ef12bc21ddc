/*
 * Splits a Windows command line into arguments and joins arguments back into one line, so that the
 * launcher can hand its own on to the child. parse() takes the program name by simpler rules, then
 * scans the rest once from left to right. build() passes each argument through appendQuoted(),
 * which writes the escapes that parse() removes, so a rule changed in one needs its counterpart in
 * the other.
 */
#include "CommandLine.h"

namespace palvorenth::launcher {

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

void appendBackslashes(WideString &out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        out.append(u'\\');
    }
}

} // namespace

Array<WideString> CommandLine::parse(const char16_t *commandLine) {
    Array<WideString> arguments;
    const char16_t *p = commandLine;
    if (p == nullptr || *p == 0) {
        return arguments;
    }

    WideString program;
    bool quoted = false;
    while (*p != 0 && (quoted || !isBlank(*p))) {
        if (*p == u'"') {
            quoted = !quoted;
        } else {
            program.append(*p);
        }
        ++p;
    }
    // Pushed even when empty, as with a leading blank, so real arguments start at index 1.
    arguments.push(static_cast<WideString &&>(program));

    for (;;) {
        while (isBlank(*p)) {
            ++p;
        }
        if (*p == 0) {
            break;
        }
        WideString argument;
        quoted = false;
        for (;;) {
            // Backslashes are counted first because what follows decides their meaning: they are
            // halved before a quote and kept otherwise. For a\\\"b the count is 3, which gives one
            // backslash and a literal quote.
            size_t backslashes = 0;
            while (*p == u'\\') {
                ++p;
                ++backslashes;
            }
            bool literal = true;
            if (*p == u'"') {
                if (backslashes % 2 == 0) {
                    if (quoted && p[1] == u'"') {
                        ++p; // "" inside quotes: one literal quote, quoting goes on
                    } else {
                        literal = false;
                        quoted = !quoted;
                    }
                }
                backslashes /= 2;
            }
            appendBackslashes(argument, backslashes);
            // Tested after the backslashes are written, so trailing ones are kept. An unclosed
            // quote runs to the end of the string.
            if (*p == 0 || (!quoted && isBlank(*p))) {
                break;
            }
            if (literal) {
                argument.append(*p);
            }
            ++p;
        }
        arguments.push(static_cast<WideString &&>(argument));
    }
    return arguments;
}

void CommandLine::appendQuoted(WideString &out, const WideString &argument) {
    if (argument.isEmpty()) {
        out.append(u"\"\"");
        return;
    }
    bool hasBlank = false;
    bool needsEscapes = false;
    for (size_t i = 0; i < argument.length(); ++i) {
        if (isBlank(argument[i])) {
            hasBlank = true;
        } else if (argument[i] == u'"' || argument[i] == u'\\') {
            needsEscapes = true;
        }
    }
    if (!hasBlank && !needsEscapes) {
        out.append(argument);
        return;
    }
    if (hasBlank) {
        out.append(u'"');
    }
    // Backslashes are written as they come, so a quote adds only what is still needed: in a\"b one
    // is already out, two more follow, and a\\\"b parses back to the original.
    size_t backslashes = 0;
    for (size_t i = 0; i < argument.length(); ++i) {
        const char16_t c = argument[i];
        if (c == u'\\') {
            ++backslashes;
        } else if (c == u'"') {
            // The backslashes before a quote are doubled, and one more escapes the quote itself.
            appendBackslashes(out, backslashes + 1);
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        out.append(c);
    }
    if (hasBlank) {
        // Trailing backslashes would otherwise escape the closing quote.
        appendBackslashes(out, backslashes);
        out.append(u'"');
    }
}

WideString CommandLine::build(const Array<WideString> &arguments) {
    WideString line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            line.append(u' ');
        }
        appendQuoted(line, arguments[i]);
    }
    return line;
}

} // namespace palvorenth::launcher
