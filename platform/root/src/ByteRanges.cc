/*
 * Turns a Range header into checked offsets and lengths, and formats the Content-Range value and
 * multipart body for the reply. parseByteRanges cuts the list at commas and passes each piece to
 * parseSpec; one bad piece refuses the whole request. Ranges that pass have at least one byte,
 * which contentRange depends on.
 */
#include "ByteRanges.hh"

#include <charconv>

namespace tarn::rootlayer {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A whole decimal number; false for anything else (signs, spaces, overflow).
bool number(std::string_view s, std::uint64_t& value) {
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// One "a-b", "a-" or "-n" against the size; false when it names no byte of
// the file.
bool parseSpec(std::string_view spec, std::uint64_t size, ByteRange& range) {
  // Splits at the first dash; a second one, as in "1-2-3", stays in the right half and fails as a
  // number.
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return false;
  std::string_view const a = trim(spec.substr(0, dash)), b = trim(spec.substr(dash + 1));
  std::uint64_t first = 0, last = 0;
  if (a.empty()) {  // the last n bytes
    if (!number(b, last) || last == 0 || size == 0) return false;
    // Asking for more than there is gives the whole file: "-50" of 30 bytes becomes first 0,
    // length 30.
    range.length = last < size ? last : size;
    range.first = size - range.length;
    return true;
  }
  // Also refuses an empty file, so size - 1 below cannot wrap.
  if (!number(a, first) || first >= size) return false;
  if (b.empty()) {
    last = size - 1;
  } else if (!number(b, last) || last < first) {
    return false;
  }
  // An end past the file is cut, not refused: "90-200" of 100 bytes gives last 99, length 10.
  if (last >= size) last = size - 1;
  range.first = first;
  range.length = last - first + 1;
  return true;
}

}  // namespace

RangeRequest parseByteRanges(std::string_view header, std::uint64_t size) {
  RangeRequest request;
  header = trim(header);
  constexpr std::string_view kUnit = "bytes=";
  // Another unit leaves the status at kWhole, so the header is ignored rather than refused.
  if (header.empty() || header.substr(0, kUnit.size()) != kUnit) return request;
  request.status = RangeStatus::kUnsatisfiable;
  std::string_view rest = header.substr(kUnit.size());
  std::uint64_t total = 0;
  for (;;) {
    auto comma = rest.find(',');
    ByteRange range;
    // Counted before parsing, so the list never grows beyond the limit.
    if (request.ranges.size() == kMaxByteRanges ||
        !parseSpec(trim(rest.substr(0, comma)), size, range))
      return {RangeStatus::kUnsatisfiable, {}};
    total += range.length;
    // Overlapping ranges count each time they are asked for.
    if (total > kMaxRangeBytes) return {RangeStatus::kUnsatisfiable, {}};
    request.ranges.push_back(range);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  request.status = RangeStatus::kRanges;
  return request;
}

// The last offset is inclusive: first 0, length 100 of 500 bytes gives "bytes 0-99/500". A length
// of 0 must not be passed.
std::string contentRange(ByteRange const& range, std::uint64_t size) {
  return "bytes " + std::to_string(range.first) + "-" +
         std::to_string(range.first + range.length - 1) + "/" + std::to_string(size);
}

std::string multipartByteRanges(std::vector<ByteRange> const& ranges,
                                std::vector<std::string> const& parts, std::uint64_t size,
                                std::string const& boundary, std::string_view contentType) {
  std::string body;
  // Stops at the shorter list, so a range without its bytes gets no part.
  for (std::size_t i = 0; i < ranges.size() && i < parts.size(); ++i) {
    body += "--" + boundary + "\r\nContent-Type: ";
    body += contentType;
    body += "\r\nContent-Range: " + contentRange(ranges[i], size) + "\r\n\r\n";
    body += parts[i];
    body += "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return body;
}

}  // namespace tarn::rootlayer
