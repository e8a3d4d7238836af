// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/posix/handover.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "console/printable.h"
#include "hosts/posix/clock.h"

namespace vandrelmoor {
namespace {

// The PC's keyboard buffer holds 15 keys; a record with more was not written by us.
constexpr std::size_t kMaxKeys = 15;
// The first field of every record. DecodeHandover refuses a text that starts with another word, so
// a change to the meaning of the fields needs a new one here.
constexpr std::string_view kVersion = "vh1";

// from_chars underneath takes no blanks and no plus sign, and the whole text must be the number. A
// value too large for T fails instead of wrapping.
template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  return ParseHandoverNumber(text, out);
}

// Splits `text` at `separator` into exactly `parts.size()` fields.
template <std::size_t N>
bool Split(std::string_view text, char separator, std::array<std::string_view, N>& parts) {
  // With two parts, "13:28" gives "13" and "28", while "13" and "13:28:1" both fail. The parts are
  // views into `text` and live no longer than it does.
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t at = text.find(separator);
    if (i + 1 == N) {
      if (at != std::string_view::npos) return false;
      parts[i] = text;
    } else {
      if (at == std::string_view::npos) return false;
      parts[i] = text.substr(0, at);
      text.remove_prefix(at + 1);
    }
  }
  return true;
}

// Reads "13:28,27:1" as two keys, each a character and a scan code. An empty text is an empty
// queue, but an empty item between commas fails in Split. Keys are appended, so a second keys
// field in one record counts towards the same limit.
bool ParseKeys(std::string_view text, std::vector<KeyPress>& keys) {
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    std::array<std::string_view, 2> parts;
    KeyPress key;
    if (!Split(item, ':', parts) || !ParseNumber(parts[0], key.character) ||
        !ParseNumber(parts[1], key.scan_code) || keys.size() == kMaxKeys) {
      return false;
    }
    keys.push_back(key);
    // The loop would otherwise end here and take "13:28," as one key.
    if (comma != std::string_view::npos && text.empty()) return false;  // trailing comma
  }
  return true;
}

bool Within(std::int64_t value, std::int64_t low, std::int64_t high) {
  return value >= low && value <= high;
}

// Why a well-formed record holds what no run can produce; "" when it does not.
std::string OutOfRange(const HandoverRecord& r) {
  using Limits = HandoverRecord;
  // 0 passes here as "not known"; ForThisProcess is what insists on the real id.
  if (!Within(r.pid, 0, std::numeric_limits<pid_t>::max())) return "pid is no process id";
  if (!Within(r.timeline_us, 0, Limits::kMaxTimeUs)) return "t is outside 0 to 2^53";
  if (!Within(r.run_start_monotonic_us, 0, Limits::kMaxTimeUs)) {
    return "mono is outside 0 to 2^53";
  }
  return {};
}

bool IsFieldName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(),
                                      [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// Stores one field in the record; false refuses the whole record in DecodeHandover. A field given
// twice takes its last value, except for keys, which add up. The names tested here are taken: a
// host field called "t" would be read back as the timeline.
bool ParseField(std::string_view name, std::string_view value, HandoverRecord& record) {
  if (name == "pid") return ParseNumber(value, record.pid);
  if (name == "keys") return ParseKeys(value, record.queued_keys);
  if (name == "t") return ParseNumber(value, record.timeline_us) && record.timeline_us >= 0;
  if (name == "mono") return ParseNumber(value, record.run_start_monotonic_us);
  if (name == "tlost") return ParseHandoverFlag(value, record.trace_lost);
  if (name == "olost") return ParseHandoverFlag(value, record.output_lost);
  if (name == "tbytes") {
    return ParseNumber(value, record.trace_bytes) &&
           record.trace_bytes <= static_cast<std::uint64_t>(HandoverRecord::kMaxTimeUs);
  }
  // A host's field, or one of a later version: carried for the host to read.
  if (!IsFieldName(name)) return false;
  record.host_fields[std::string(name)] = std::string(value);
  return true;
}

}  // namespace

// Writes what DecodeHandover reads, for example "vh1;pid=42;keys=13:28;t=5;mono=9". The fields
// left out are those whose default says the same: no pid, nothing lost, no trace bytes. Host
// values go in as they are, so one with a ';' would split into two fields; HandoverHex avoids
// that.
std::string EncodeHandover(const HandoverRecord& record) {
  std::string out(kVersion);
  if (record.pid > 0) out += ";pid=" + std::to_string(record.pid);
  out += ";keys=";
  // Stops at the limit ParseKeys enforces, keeping the oldest keys; a longer list would make the
  // next program refuse the whole record.
  for (std::size_t i = 0; i < record.queued_keys.size() && i < kMaxKeys; ++i) {
    if (i > 0) out += ',';
    out += std::to_string(record.queued_keys[i].character) + ':' +
           std::to_string(record.queued_keys[i].scan_code);
  }
  out += ";t=" + std::to_string(record.timeline_us);
  out += ";mono=" + std::to_string(record.run_start_monotonic_us);
  for (const auto& [name, value] : record.host_fields) out += ";" + name + "=" + value;
  if (record.trace_lost) out += ";tlost=1";
  if (record.output_lost) out += ";olost=1";
  if (record.trace_bytes != 0) out += ";tbytes=" + std::to_string(record.trace_bytes);
  return out;
}

// The view points into the record's own map, so it is good only while the record lives and the
// field is unchanged.
std::optional<std::string_view> HandoverRecord::HostField(std::string_view name) const {
  const auto found = host_fields.find(std::string(name));
  if (found == host_fields.end()) return std::nullopt;
  return found->second;
}

// `flag` is written only on success and otherwise keeps its old value.
bool ParseHandoverFlag(std::string_view text, bool& flag) {
  int value = 0;
  if (!ParseNumber(text, value) || (value != 0 && value != 1)) return false;
  flag = value == 1;
  return true;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// `max_digits` counts digits, two for each byte. "41" gives 4 * 16 + 1 = 65, the letter A;
// upper-case digits are refused, as HandoverHex writes none. After a failure `out` may hold the
// part already read.
bool ParseHandoverHex(std::string_view text, std::size_t max_digits, std::string& out) {
  if (text.size() % 2 != 0 || text.size() > max_digits) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

std::string HandoverHex(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    // Without the cast a byte above 127 could be negative and index before the table. The byte
    // 0xE9 gives 14 and 9, so "e9".
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
  }
  return out;
}

// Cuts the text at each ';' and hands name and value to ParseField, splitting at the first '=', so
// a value may contain '=' itself. A bare "vh1" is a valid record full of defaults, and one ';' at
// the very end is accepted; an empty field in the middle is refused.
std::optional<HandoverRecord> DecodeHandover(std::string_view text, std::string* why) {
  const auto refuse = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
  };
  const std::size_t first = text.find(';');
  if (text.substr(0, first) != kVersion) return refuse("not a hand-over record");
  text = first == std::string_view::npos ? std::string_view{} : text.substr(first + 1);
  HandoverRecord record;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view field = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos ||
        !ParseField(field.substr(0, equals), field.substr(equals + 1), record)) {
      return refuse("its field \"" + std::string(field.substr(0, equals)) + "\" is garbled");
    }
  }
  // Ranges are tested once all fields are in, so their order in the text does not matter.
  if (std::string reason = OutOfRange(record); !reason.empty()) return refuse(std::move(reason));
  return record;
}

namespace {

// The record in the environment if it is one for this process, else why not.
std::optional<HandoverRecord> ForThisProcess(const char* value, std::string& why) {
  std::optional<HandoverRecord> record = DecodeHandover(value, &why);
  if (!record) return std::nullopt;
  // A record without a pid has 0 here and is refused too, since no process reading this has id 0.
  if (record->pid != ::getpid()) {
    why = "it was made for process " + std::to_string(record->pid) + ", this is " +
          std::to_string(::getpid()) + " (left in the environment by mistake?)";
    return std::nullopt;
  }
  // The monotonic clock starts anew with the system, so a start later than now cannot belong to
  // this run.
  if (record->run_start_monotonic_us > MonotonicUs()) {
    why = "its run started after now (a record from before the system started?)";
    return std::nullopt;
  }
  return record;
}

}  // namespace

// Leaves the variable in place, whether the record is taken or not, so it can be called
// repeatedly.
std::optional<HandoverRecord> HandoverFromEnvironment() {
  const char* value = std::getenv(kHandoverVariable);
  if (value == nullptr) return std::nullopt;
  std::string why;
  return ForThisProcess(value, why);
}

std::optional<HandoverRecord> TakeHandoverFromEnvironment(std::string_view program) {
  const char* value = std::getenv(kHandoverVariable);
  if (value == nullptr) return std::nullopt;
  std::string why;
  std::optional<HandoverRecord> record = ForThisProcess(value, why);
  // An accepted record stays in the environment, where HandoverFromEnvironment can still find it;
  // only a refused one is removed.
  if (!record) {
    std::fprintf(stderr, "%s: %s ignored: %s\n", Printable(program).c_str(), kHandoverVariable,
                 Printable(why).c_str());
    ::unsetenv(kHandoverVariable);
  }
  return record;
}

// For a refusal that comes after TakeHandoverFromEnvironment accepted the record; removing the
// variable makes later reads find none.
void ReportIgnoredHandover(std::string_view program, std::string_view why) {
  std::fprintf(stderr, "%s: %s ignored: %s\n", Printable(program).c_str(), kHandoverVariable,
               Printable(why).c_str());
  ::unsetenv(kHandoverVariable);
}

}  // namespace vandrelmoor
