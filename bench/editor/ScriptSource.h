/*
 * Builds a repeatable JavaScript text from a five-line pattern in which the condition and the log
 * call use the value declared just above them.
 */
#pragma once
// A long script of ordinary code for the editor's benchmarks.

#include <string>

inline std::string benchmarkScript(int lines) {
    std::string text;
    for (int i = 0; text.size() < size_t(lines) * 40 && i < lines; ++i) {
        switch (i % 5) {
        case 0: text += "// Section " + std::to_string(i) + ": fetch and log\n"; break;
        case 1: text += "let value" + std::to_string(i) + " = await new Request(\"https://x/" + std::to_string(i) + "\").loadString()\n"; break;
        case 2: text += "if (value" + std::to_string(i - 1) + ".length > 3) {\n"; break;
        case 3: text += "  log(`item ${value" + std::to_string(i - 2) + "}`, 42, [1, 2])\n"; break;
        default: text += "}\n"; break;
        }
    }
    return text;
}
