#pragma once
// Texts of the progress display (KB, MB, GB are 1e3, 1e6, 1e9 bytes). Pure
// functions; any thread; they do not throw.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "999 B/s", "1 KB/s", "1000 KB/s", "1.0 MB/s".
std::string FormatSpeedText(double bytes_per_second);
// "1 MB / 3.0 GB": each side in MB up to 1,000,000,000 bytes, in GB above.
std::string FormatSizeText(std::int64_t received, std::int64_t planned);
// "%u%%" of 100 * received / planned (64-bit, truncated). `planned` must be > 0.
std::string FormatPercentText(std::int64_t received, std::int64_t planned);
// Size text of the list transfer: "%.1lf MB / %.1f MB" of received and the total
// bar's maximum.
std::string FormatListSizeText(std::int64_t received, std::int64_t total_max);
// The value of a header line that contains "Content-Length:" (exact case,
// anywhere): the signed decimal after the line's first ":", leading spaces
// skipped. Empty for every other line, for a value without digits and for one
// outside the signed 64-bit range.
std::optional<std::int64_t> ParseContentLengthLine(std::string_view line);
