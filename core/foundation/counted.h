#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkwell {

// "1 post", "0 posts", "2 replies": the count, a space, and the singular when the
// count is exactly 1, else the plural when given, else the singular with "s".
std::string counted(int64_t count, std::string_view singular,
                    std::optional<std::string_view> plural = std::nullopt);

}  // namespace larkwell
