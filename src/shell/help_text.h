// The --help page as a Unix program prints it: a usage line, what the program is, then each
// heading's options, a value's name beside its option (--volume N), the help wrapped at 100
// columns.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

inline constexpr std::size_t kHelpWidth = 100;

// groups: the headings in the order printed; an option under none of them is not listed.
std::string HelpText(const CLI::App& app, const std::vector<std::string>& groups, std::string_view after);

}  // namespace kal
