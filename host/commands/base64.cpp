#include "base64.hpp"

#include <array>
#include <cstdint>

namespace ledrona {
namespace {

constexpr std::uint8_t not_in_alphabet = 0xff;

constexpr std::array<std::uint8_t, 256> make_sextets() {
    std::array<std::uint8_t, 256> table{};
    table.fill(not_in_alphabet);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr auto sextets = make_sextets();

std::string symbol_fault(const char* what, std::string_view text, std::size_t offset) {
    return std::string(what) + " " + std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " +
           std::to_string(offset) + ".";
}

// Number of "=" at the end, when they stand where padding may: the last one
// or two places of the last group of four.
std::size_t padding_length(std::string_view text) {
    if (text.size() % 4 != 0) return 0;
    if (text.ends_with("==")) return 2;
    return text.ends_with('=') ? 1 : 0;
}

}  // namespace

result<std::string> base64_decode(std::string_view text) {
    const std::size_t padding = padding_length(text);
    const std::size_t data_length = text.size() - padding;
    for (std::size_t i = 0; i < data_length; ++i)
        if (sextets[static_cast<unsigned char>(text[i])] == not_in_alphabet)
            return fail(symbol_fault("Invalid symbol", text, i));
    if (text.size() % 4 == 1) return fail("Invalid input length.");
    if (text.size() % 4 != 0) return fail("Invalid padding.");

    std::string bytes;
    bytes.reserve(data_length / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int bit_count = 0;
    for (std::size_t i = 0; i < data_length; ++i) {
        bits = (bits << 6) | sextets[static_cast<unsigned char>(text[i])];
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            bytes.push_back(static_cast<char>((bits >> bit_count) & 0xff));
        }
    }
    // Leftover bits of the last symbol must be zero, so each byte string has
    // exactly one encoding.
    if (bit_count > 0 && (bits & ((1u << bit_count) - 1)) != 0)
        return fail(symbol_fault("Invalid last symbol", text, data_length - 1));
    return bytes;
}

}  // namespace ledrona
