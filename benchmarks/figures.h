// The one table the benchmark program prints: every figure beside the floor
// measured in the same run, and their ratio.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace scanwire::bench {

struct Figure {
    std::string name;
    std::optional<double> value;  // none: not measured (note says why)
    std::optional<double> floor;  // none: no floor applies
    std::string unit;
    std::string note;  // what the floor is, or what else to know
};

class Table {
public:
    void Add(Figure figure) { figures_.push_back(std::move(figure)); }
    // A markdown table: figure, Scanwire, floor, ratio, note.
    void Print(std::ostream& out) const;

private:
    std::vector<Figure> figures_;
};

}  // namespace scanwire::bench
