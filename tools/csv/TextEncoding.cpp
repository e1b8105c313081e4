/*
 * Turns input text into UTF-8 and finds the first place where text cannot go into XML. FromName
 * picks the encoding that ToUtf8 then applies; FindUnwritable works on its own and changes
 * nothing. No state is kept between calls.
 */
#include "tools/csv/TextEncoding.h"

bool TextEncoding::FromName(const std::string& name, Encoding& encoding) {
    if (name == "utf8") {
        encoding = Encoding::Utf8;
        return true;
    }
    if (name == "latin1") {
        encoding = Encoding::Latin1;
        return true;
    }
    return false;
}

std::string TextEncoding::Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            // Values 0x80 to 0xFF take two bytes: the top two bits go into the lead byte and the
            // low six into the next, so 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string TextEncoding::ToUtf8(std::string text, Encoding encoding) {
    return encoding == Encoding::Latin1 ? Latin1ToUtf8(text) : text;
}

std::size_t TextEncoding::FindUnwritable(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return i;
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        // 0xC0 and 0xC1 could only start overlong forms, so they fall to the last branch, as do
        // stray continuation bytes and 0xF5 upwards.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text is reported at its lead byte; the check also
        // keeps the loop below inside the view.
        if (i + length > n) return i;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (c < lo || c > hi) return i;
        }
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF: well formed, so the range checks above let
        // them through.
        if (length == 3 && b == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
            return i;
        }
        i += length;
    }
    return std::string_view::npos;
}
