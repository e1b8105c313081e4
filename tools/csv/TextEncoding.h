#ifndef ZANSVM_TOOLS_TEXTENCODING_H
#define ZANSVM_TOOLS_TEXTENCODING_H

#include <cstddef>
#include <string>
#include <string_view>

// The encodings the tool reads text in, and the checks that keep text the
// library cannot write (as XML in a PMML document) out of a model.
class TextEncoding {
public:
    enum class Encoding { Utf8, Latin1 };

    // "utf8" or "latin1"; false for any other name.
    static bool FromName(const std::string& name, Encoding& encoding);

    // ISO-8859-1 bytes as UTF-8: every byte is the code point of its value.
    static std::string Latin1ToUtf8(std::string_view text);
    // Text in the given encoding as UTF-8.
    static std::string ToUtf8(std::string text, Encoding encoding);

    // Offset of the first byte of text that XML cannot hold: a NUL or
    // another control character but tab, LF and CR, a byte that is not part
    // of a well-formed UTF-8 sequence (overlong forms, surrogates and code
    // points above U+10FFFF are not), or the non-characters U+FFFE and
    // U+FFFF. npos when the text is clean.
    static std::size_t FindUnwritable(std::string_view text);
};

#endif
