#include "figures.h"

#include <cmath>
#include <cstdio>

namespace scanwire::bench {

namespace {

// Three significant digits, but never an exponent for large counts.
std::string Format(double value) {
    char text[32];
    if (std::fabs(value) >= 1000) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%.3g", value);
    }
    return text;
}

std::string WithUnit(const std::optional<double>& value, const std::string& unit) {
    if (!value) return "—";
    return unit.empty() ? Format(*value) : Format(*value) + " " + unit;
}

std::string Ratio(const Figure& figure) {
    if (!figure.value || !figure.floor) return "—";
    if (*figure.floor == 0) return *figure.value == 0 ? "1×" : "∞";
    return Format(*figure.value / *figure.floor) + "×";
}

}  // namespace

void Table::Print(std::ostream& out) const {
    out << "| figure | Scanwire | floor | ratio | floor / note |\n"
        << "| --- | ---: | ---: | ---: | --- |\n";
    for (const Figure& f : figures_) {
        out << "| " << f.name << " | " << WithUnit(f.value, f.unit) << " | " << WithUnit(f.floor, f.unit)
            << " | " << Ratio(f) << " | " << f.note << " |\n";
    }
}

}  // namespace scanwire::bench
