// The scanner's three-character symbology codes and the ScanDataType each stands for.
// One process-wide table, built on first use and read-only afterwards, so readers on any
// thread need no lock. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class SymbologyCodeTable {
public:
    using Map = std::map<std::string, int32_t, std::less<>>;

    static const SymbologyCodeTable& Instance();

    // The ScanDataType of a whole three-character key, compared byte for byte; nullopt for a
    // code the table does not hold (a miss never adds an entry).
    std::optional<int32_t> Find(std::string_view code) const;

    std::size_t Size() const noexcept { return codes_.size(); }
    const Map& Entries() const noexcept { return codes_; }

    SymbologyCodeTable(const SymbologyCodeTable&) = delete;
    SymbologyCodeTable& operator=(const SymbologyCodeTable&) = delete;

private:
    SymbologyCodeTable();

    Map codes_;
};
