// Comparing texts without regard to case, the way names and keywords match.
#pragma once

#include <string>

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool same_nocase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (ascii_lower(*a) != ascii_lower(*b)) return false;
    }
    return *a == *b;
}

// The text with its ASCII letters in lower case, as a key for names that
// match without regard to case.
inline std::string lower_case(std::string text) {
    for (char& c : text) c = ascii_lower(c);
    return text;
}
