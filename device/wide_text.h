// hidapi reports its strings as wchar_t (UTF-32 on Linux, UTF-16 on Windows);
// the device layer speaks UTF-8.
#pragma once

#include <optional>
#include <string>

std::optional<std::string> wideToUtf8(const wchar_t *text);
