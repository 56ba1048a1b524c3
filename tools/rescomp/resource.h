// A compiled resource: its type and name, and its bytes (made by the parser)
// or the slice of a file that holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rescomp {

struct ResId {
    bool isNumber = true;
    uint16_t number = 0;
    std::string name;  // upper case

    std::string Describe() const { return isNumber ? std::to_string(number) : "\"" + name + "\""; }
    bool operator<(const ResId& o) const
    {
        if (isNumber != o.isNumber)
            return isNumber;
        return isNumber ? number < o.number : name < o.name;
    }
};

struct Resource {
    ResId type;
    ResId name;
    std::vector<uint8_t> bytes;  // generated data, or
    std::string file;            // a slice of a file
    uint64_t offset = 0;
    uint64_t size = 0;
    bool fromFile = false;
    std::string where;
};

}  // namespace rescomp
