#pragma once
// 128-bit identifiers of classes, interfaces and type libraries, written
// "{8178A4D1-4E86-4227-AF0C-A7C497DC9EEB}".

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::com {

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    constexpr bool operator==(const GUID &) const = default;

    // Braces optional; nullopt when the text is not a GUID.
    static constexpr std::optional<GUID> parse(std::string_view text);
    static std::optional<GUID> fromString(const QString &text);
    // Upper case, with braces.
    QString toString() const;
    bool isNull() const { return *this == GUID{}; }
};

using IID = GUID;
using CLSID = GUID;

namespace detail {
constexpr int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace detail

constexpr std::optional<GUID> GUID::parse(std::string_view text)
{
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}')
            return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    std::uint8_t bytes[16] = {};
    int n = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '-') {
            ++i;
            continue;
        }
        const int hi = detail::hexValue(text[i]);
        const int lo = i + 1 < text.size() ? detail::hexValue(text[i + 1]) : -1;
        if (hi < 0 || lo < 0 || n >= 16)
            return std::nullopt;
        bytes[n++] = std::uint8_t(hi * 16 + lo);
        i += 2;
    }
    if (n != 16)
        return std::nullopt;
    GUID g;
    g.Data1 = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
    g.Data2 = std::uint16_t(bytes[4] << 8 | bytes[5]);
    g.Data3 = std::uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    return g;
}

// A GUID from a literal, checked at compile time.
consteval GUID makeGuid(std::string_view text)
{
    const auto g = GUID::parse(text);
    if (!g)
        throw "not a GUID"; // a compile error in a constant expression
    return *g;
}

} // namespace platform::com
