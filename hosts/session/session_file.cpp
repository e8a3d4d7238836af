// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/session/session_file.h"

#include <charconv>
#include <limits>

#include "console/key_names.h"
#include "console/pc_clock.h"

namespace vandrelmoor {
namespace {

// Differences and clock readings a run can produce stay far below this: 2^53 us are about
// 285 years. A value past it was not written by a recording.
constexpr std::int64_t kMaxMagnitude = std::int64_t{1} << 53;
// How a key without a name is written: no key name has two characters of punctuation.
constexpr std::string_view kNoName = "\"\"";
// Reasons and names are kept to one short line.
constexpr std::size_t kMaxLineBytes = 4096;
// An editor may put a UTF-8 byte-order mark at the start of the file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Splits at runs of blanks and tabs, so leading, trailing and doubled ones yield no empty words,
// and a blank text yields no words at all. The words are views into `text` and live only as long
// as its bytes do.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const std::size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t') ++at;
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

[[noreturn]] void Bad(const std::string& what) {
  throw SessionFormatError{what};
}

// Reads the whole word as a decimal number within [low, high] or throws through Bad(); `what`
// names the field in the message.
std::int64_t Number(std::string_view word, const char* what, std::int64_t low, std::int64_t high) {
  std::int64_t value = 0;
  const char* first = word.data();
  const char* last = word.data() + word.size();
  if (!word.empty() && word[0] == '+') ++first;  // "+5" is 5; only "-" is a sign of its own
  const auto [end, error] = std::from_chars(first, last, value);
  // The first test catches an empty word or a lone "+", the second a value too large for 64 bits,
  // the third trailing characters, as in "12x".
  if (first == last || error != std::errc{} || end != last || value < low || value > high) {
    Bad(std::string(what) + " \"" + std::string(word) + "\" is not a number from " +
        std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

std::optional<WaitKind> WaitKindFrom(std::string_view word) {
  if (word == "c") return WaitKind::Count;
  if (word == "s") return WaitKind::Sound;
  if (word == "k") return WaitKind::KeyWait;
  if (word == "p") return WaitKind::Poll;
  return std::nullopt;
}

// OutcomeFrom() is the inverse and must change together with this. The "?" is reached only by a
// value outside the enum, and the parser refuses it.
std::string_view OutcomeWordOf(WaitOutcome outcome) {
  switch (outcome) {
    case WaitOutcome::Key:
      return "k";
    case WaitOutcome::Deadline:
      return "d";
    case WaitOutcome::InputExhausted:
      return "x";
    case WaitOutcome::Closed:
      return "c";
  }
  return "?";
}

std::optional<WaitOutcome> OutcomeFrom(std::string_view word) {
  if (word == "k") return WaitOutcome::Key;
  if (word == "d") return WaitOutcome::Deadline;
  if (word == "x") return WaitOutcome::InputExhausted;
  if (word == "c") return WaitOutcome::Closed;
  return std::nullopt;
}

// The key's name, and its character, scan code and queueing when the name alone would
// not give the same press (a key no script could name).
std::string FormatKey(const KeyPress& key) {
  const std::optional<KeyPress> named = KeyFromName(key.name);
  // A key with no name at all (none comes from a keyboard) is written as "" (two quotes).
  const std::string name = key.name.empty() ? std::string(kNoName) : key.name;
  // The short form is written only if reading the name back gives this very press. The name itself
  // is compared too, because ParseSessionLine() refuses a lone name that KeyFromName() returns
  // under another spelling.
  if (named && named->character == key.character && named->scan_code == key.scan_code &&
      named->queues == key.queues && named->name == key.name) {
    return name;
  }
  // The long form is name C:S:Q: character 13, scan code 28 and a press that queues give "13:28:1"
  // after the name.
  return name + " " + std::to_string(key.character) + ":" + std::to_string(key.scan_code) + ":" +
         (key.queues ? "1" : "0");
}

// What follows `first_word`, trimmed at both ends but with its inner blanks kept, which Words()
// would lose. `first_word` must occur in `text`, since the result of find() is used unchecked.
std::string_view Rest(std::string_view text, std::string_view first_word) {
  std::string_view rest = text.substr(text.find(first_word) + first_word.size());
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  return rest;
}

// "49:2": a character and a scan code.
KeyPress QueuedKeyFrom(std::string_view word) {
  // Only the first colon divides the word, so in "49:2:1" the scan code would be "2:1", which
  // Number() refuses. The key's name and queueing keep their defaults, as the line does not hold
  // them.
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos)
    Bad("inherited key \"" + std::string(word) + "\" is not C:S");
  KeyPress key;
  key.character = static_cast<std::uint8_t>(Number(word.substr(0, colon), "character", 0, 255));
  key.scan_code = static_cast<std::uint8_t>(Number(word.substr(colon + 1), "scan code", 0, 255));
  return key;
}

bool IsNameWord(std::string_view word) {
  for (const char c : word) {
    // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
    // count as control characters. As it is, they are allowed in names.
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F) return false;
  }
  return !word.empty();
}

// `low` and `high` count the keyword itself, while the message counts only the fields after it:
// limits 3 and 4 read "takes 2 to 3 fields". `words` must not be empty.
void ExpectWords(const std::vector<std::string_view>& words, std::size_t low, std::size_t high) {
  if (words.size() < low || words.size() > high) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal
    // added in front of a temporary string.
    std::string message = Quoted(words[0]);
    message += " takes ";
    message += std::to_string(low - 1);
    if (low != high) message += " to " + std::to_string(high - 1);
    message += " fields, not ";
    message += std::to_string(words.size() - 1);
    Bad(message);
  }
}

}  // namespace

std::string_view SessionProgramVersion() {
  return VANDRELMOOR_VERSION;
}

// Compares every field, also those the line's kind does not use, so two lines are equal only if
// their unused fields agree as well (normally by keeping their defaults).
bool operator==(const SessionLine& a, const SessionLine& b) {
  auto same_key = [](const KeyPress& x, const KeyPress& y) {
    return x.character == y.character && x.scan_code == y.scan_code && x.queues == y.queues &&
           x.name == y.name;
  };
  if (a.keys.size() != b.keys.size()) return false;
  for (std::size_t i = 0; i < a.keys.size(); ++i) {
    if (!same_key(a.keys[i], b.keys[i])) return false;
  }
  return a.kind == b.kind && a.number == b.number && a.us == b.us && a.clock_us == b.clock_us &&
         a.text == b.text && same_key(a.key, b.key) && a.wait_kind == b.wait_kind &&
         a.until == b.until && a.end == b.end && a.outcome == b.outcome;
}

std::string_view WaitOutcomeWord(WaitOutcome outcome) {
  return OutcomeWordOf(outcome);
}

// WaitKindFrom() reads these words back, so a new kind needs an entry in both.
std::string_view WaitKindWord(WaitKind kind) {
  switch (kind) {
    case WaitKind::Count:
      return "c";
    case WaitKind::Sound:
      return "s";
    case WaitKind::KeyWait:
      return "k";
    case WaitKind::Poll:
      return "p";
  }
  return "?";
}

// Writes what ParseSessionLine() reads; the order of the fields here and there must stay the same.
// Nothing is checked on the way out, so a text with a line end in it would break the line in two.
std::string FormatSessionLine(const SessionLine& line) {
  using Kind = SessionLine::Kind;
  switch (line.kind) {
    case Kind::Header:
      return std::string(kSessionMagic) + " " + std::to_string(line.number);
    case Kind::MadeBy:
      return "made-by vandrelmoor " + line.text;
    case Kind::Program:
      return "program " + line.text + " " + std::to_string(line.us) + " " +
             std::to_string(line.clock_us);
    // Only character and scan code are written; a key's name and queueing are lost. Without keys
    // the line is the bare word "inherit", which the parser accepts.
    case Kind::Inherit: {
      std::string out = "inherit";
      for (const KeyPress& key : line.keys) {
        out += ' ';
        out += std::to_string(key.character);
        out += ':';
        out += std::to_string(key.scan_code);
      }
      return out;
    }
    case Kind::Key:
      return "k " + std::to_string(line.us) + " " + FormatKey(line.key);
    case Kind::Wait:
      // "-" stands for a wait without limit, which keeps it apart from a deadline of 0.
      return "w " + std::string(WaitKindWord(line.wait_kind)) + " " +
             (line.until ? std::to_string(*line.until) : std::string("-")) + " " +
             std::to_string(line.end) + " " + std::string(WaitOutcomeWord(line.outcome));
    case Kind::Repeat:
      return "r " + std::to_string(line.number);
    case Kind::Stop:
      return "stop " + std::to_string(line.number);
    case Kind::Drift:
      return "t " + std::to_string(line.number) + " " + std::to_string(line.us);
    case Kind::Exec:
      return "exec " + line.text;
    case Kind::ExecFailed:
      return "exec-failed " + line.text;
    case Kind::End:
      return "end";
  }
  return {};
}

bool LooksLikeRecording(std::string_view start) {
  if (start.starts_with(kByteOrderMark)) start.remove_prefix(kByteOrderMark.size());
  if (!start.starts_with(kSessionMagic)) return false;
  start.remove_prefix(kSessionMagic.size());
  // The magic must end as a word, so a longer word that merely begins with it does not count. The
  // format number is not looked at: a recording of another format is still recognised here, and
  // the reader then refuses it with a message of its own.
  return start.empty() || start[0] == ' ' || start[0] == '\t' || start[0] == '\r' ||
         start[0] == '\n';
}

std::optional<SessionLine> ParseSessionLine(std::string_view text) {
  if (text.size() > kMaxLineBytes) Bad("the line is longer than 4096 bytes");
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<std::string_view> words = Words(text);
  if (words.empty() || words[0].starts_with("#")) return std::nullopt;
  using Kind = SessionLine::Kind;
  SessionLine line;
  // A view into `text`, not into `words`, so it stays valid when the "k" branch below replaces the
  // words.
  const std::string_view what = words[0];
  if (what == kSessionMagic) {
    ExpectWords(words, 2, 2);
    line.kind = Kind::Header;
    // Any plausible format number passes here, so that TakeLine() can tell a newer format from a
    // malformed line.
    line.number = static_cast<int>(Number(words[1], "format", 0, 1'000'000));
  } else if (what == "made-by") {
    ExpectWords(words, 3, 3);
    if (words[1] != "vandrelmoor") Bad("made-by names \"" + std::string(words[1]) + "\"");
    line.kind = Kind::MadeBy;
    line.text = words[2];
  } else if (what == "program") {
    ExpectWords(words, 4, 4);
    line.kind = Kind::Program;
    line.text = words[1];
    line.us = Number(words[2], "start", 0, kMaxMagnitude);
    line.clock_us = Number(words[3], "time of day", 0, kUsPerDay - 1);
  } else if (what == "inherit") {
    line.kind = Kind::Inherit;
    // The keyword is one of the 16 words, so 15 keys are the most a line may hold.
    if (words.size() > 16) Bad("more inherited keys than the keyboard queue holds");
    for (std::size_t i = 1; i < words.size(); ++i) line.keys.push_back(QueuedKeyFrom(words[i]));
  } else if (what == "k") {
    // Older windows wrote some names with blanks in them ("Left GUI"), always followed by
    // C:S:Q: the words between the time and the last are that name.
    if (words.size() > 4 && words.back().find(':') != std::string_view::npos) {
      // In "k 1200 Left GUI 0:91:0" the last word is "0:91:0". Cutting the text before it and
      // dropping everything up to "1200" leaves "Left GUI", and the line is back to four words.
      // The search runs from the end because the same characters may also occur earlier.
      const std::string_view last = words.back();
      const std::string_view name_words = Rest(text.substr(0, text.rfind(last)), words[1]);
      words = {words[0], words[1], name_words, last};
    }
    ExpectWords(words, 3, 4);
    line.kind = Kind::Key;
    line.us = Number(words[1], "key time", 0, kMaxMagnitude);
    const std::string name = words[2] == kNoName ? std::string() : std::string(words[2]);
    if (words.size() == 3) {
      const std::optional<KeyPress> key = KeyFromName(name);
      // A lone name must be spelled just as KeyFromName() returns it, the only form FormatKey()
      // writes without C:S:Q.
      if (!key || key->name != name) Bad("unknown key \"" + name + "\"");
      line.key = *key;
    } else {
      const std::string_view raw = words[3];
      const std::size_t first = raw.find(':');
      // Without a first colon, `second` becomes npos too, so the one test below covers both
      // missing colons. For "13:28:1" the colons are at 2 and 5, and the scan code is the 5 - 2 -
      // 1 = 2 characters from position 3.
      const std::size_t second = first == std::string_view::npos ? first : raw.find(':', first + 1);
      if (second == std::string_view::npos) Bad("key \"" + std::string(raw) + "\" is not C:S:Q");
      line.key.name = name;
      line.key.character =
          static_cast<std::uint8_t>(Number(raw.substr(0, first), "character", 0, 255));
      line.key.scan_code = static_cast<std::uint8_t>(
          Number(raw.substr(first + 1, second - first - 1), "scan code", 0, 255));
      line.key.queues = Number(raw.substr(second + 1), "queueing", 0, 1) == 1;
    }
  } else if (what == "w") {
    ExpectWords(words, 5, 5);
    line.kind = Kind::Wait;
    const std::optional<WaitKind> kind = WaitKindFrom(words[1]);
    if (!kind) Bad("unknown wait kind \"" + std::string(words[1]) + "\"");
    line.wait_kind = *kind;
    // Deadlines may be negative, since they count from the wait's start and may already have
    // passed by then. For "-", `until` stays empty.
    if (words[2] != "-") line.until = Number(words[2], "deadline", -kMaxMagnitude, kMaxMagnitude);
    line.end = Number(words[3], "end", -kMaxMagnitude, kMaxMagnitude);
    const std::optional<WaitOutcome> outcome = OutcomeFrom(words[4]);
    if (!outcome) Bad("unknown wait outcome \"" + std::string(words[4]) + "\"");
    line.outcome = *outcome;
  } else if (what == "r") {
    ExpectWords(words, 2, 2);
    line.kind = Kind::Repeat;
    // At least 1, as a repeat of nothing is never a valid line; the upper limit still fits a
    // 32-bit int.
    line.number = static_cast<int>(Number(words[1], "repeat", 1, 1'000'000'000));
  } else if (what == "stop") {
    ExpectWords(words, 2, 2);
    line.kind = Kind::Stop;
    line.number = static_cast<int>(Number(words[1], "signal", 1, 64));
  } else if (what == "t") {
    ExpectWords(words, 3, 3);
    line.kind = Kind::Drift;
    line.number = static_cast<int>(Number(words[1], "reading", 1, 1'000'000'000));
    line.us = Number(words[2], "time", 0, kMaxMagnitude);
  } else if (what == "exec") {
    ExpectWords(words, 2, 2);
    line.kind = Kind::Exec;
    line.text = words[1];
  } else if (what == "exec-failed") {
    line.kind = Kind::ExecFailed;
    // The reason is free text with blanks in it, so the words are not counted; it may also be
    // empty.
    line.text = Rest(text, what);
  } else if (what == "end") {
    ExpectWords(words, 1, 1);
    line.kind = Kind::End;
  } else {
    Bad("unknown line \"" + std::string(what) + "\"");
  }
  // Words() has already split at blanks and tabs; this refuses the other control characters, which
  // would otherwise end up in a program's name.
  if ((line.kind == Kind::Program || line.kind == Kind::Exec) && !IsNameWord(line.text)) {
    Bad("\"" + line.text + "\" is no program name");
  }
  return line;
}

// Parses anew on each call and returns a copy of its own, so a caller that needs the entry
// repeatedly should keep it. An index past the end throws std::out_of_range.
Recording::Entry Recording::At(std::size_t index) const {
  const Place& place = places_.at(index);
  // It was parsed when it was read; the same text parses the same.
  std::optional<SessionLine> line =
      ParseSessionLine(std::string_view(text_).substr(place.offset, place.bytes));
  return {place.line_number, line ? std::move(*line) : SessionLine{}};
}

RecordingReader::RecordingReader(std::size_t expected_bytes) {
  recording_.text_.reserve(expected_bytes);
}

// Only the new bytes are searched for line ends, but all positions count from the start of the
// whole text, so a line may be spread over several pieces.
void RecordingReader::Feed(std::string_view bytes) {
  std::string& text = recording_.text_;
  const std::size_t from = text.size();
  // Places hold 32-bit offsets, so the text must not outgrow them. Subtracting on the right avoids
  // an overflow in a sum, and `from` cannot exceed the limit because each earlier call kept to it.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max() - from) {
    throw SessionFormatError{"line " + std::to_string(line_number_ + 1) +
                             ": the recording is larger than 4 GiB"};
  }
  // This may move the text in memory, which is why places keep offsets and not views.
  text.append(bytes);
  for (std::size_t at = from; at < text.size(); ++at) {
    const char c = text[at];
    if (c != '\r' && c != '\n') continue;
    // In "a\r\nb\n" the CR at 1 ends the first line and sets the next start to 2; the LF at 2 is
    // then the second half of that line end and takes no line. Otherwise each CRLF would count as
    // two lines and the numbers in messages would be wrong. `after_cr_` is a member so that this
    // also works when the pair is split between two pieces.
    const bool crlf_end = c == '\n' && after_cr_ && at == line_start_;
    after_cr_ = c == '\r';
    if (!crlf_end) TakeLine(line_start_, at);
    line_start_ = at + 1;
  }
  // A line longer than any recording's is refused before it fills memory.
  if (text.size() - line_start_ > kMaxLineBytes) {
    // The unfinished line has not been counted yet, hence the + 1.
    throw SessionFormatError{"line " + std::to_string(line_number_ + 1) +
                             ": the line is longer than 4096 bytes"};
  }
}

// `start` and `end` are offsets in the text, without the line end. Blank lines and comments are
// counted as well, so the numbers match those an editor shows.
void RecordingReader::TakeLine(std::size_t start, std::size_t end) {
  ++line_number_;
  const std::string_view line_text = std::string_view(recording_.text_).substr(start, end - start);
  std::optional<SessionLine> line;
  try {
    line = ParseSessionLine(line_text);
  } catch (const SessionFormatError& error) {
    throw SessionFormatError{"line " + std::to_string(line_number_) + ": " + error.message};
  }
  // Comes before the header check, so blank lines and comments may stand above the header.
  if (!line) return;
  if (!header_) {
    if (line->kind != SessionLine::Kind::Header) {
      throw SessionFormatError{
          "line " + std::to_string(line_number_) + ": not a recording (it must start with \"" +
          std::string(kSessionMagic) + " " + std::to_string(kSessionFormat) + "\")"};
    }
    if (line->number != kSessionFormat) {
      // A later build may write a format this one cannot read; it says which it reads.
      throw SessionFormatError{"line " + std::to_string(line_number_) + ": format " +
                               std::to_string(line->number) +
                               (line->number > kSessionFormat ? " is newer than this build reads"
                                                              : " is not one this build reads") +
                               ": it reads format " + std::to_string(kSessionFormat)};
    }
    header_ = true;
  } else if (line->kind == SessionLine::Kind::Header) {
    throw SessionFormatError{"line " + std::to_string(line_number_) + ": a second header"};
  }
  // Both narrowing casts fit: Feed() keeps offsets within 32 bits, and the parser has refused
  // lines over 4096 bytes.
  recording_.places_.push_back(
      {static_cast<std::uint32_t>(start), line_number_, static_cast<std::uint16_t>(end - start)});
}

// Call it once, after the last Feed(): it moves the recording out of the reader. An unended last
// line is dropped even if it would parse, since "r 1" may be the beginning of "r 12".
Recording RecordingReader::Finish() {
  // The session was cut short while its last line was being written.
  recording_.cut_mid_line_ = line_start_ < recording_.text_.size();
  // A text that breaks off within its very first line is not refused: it gives a recording with no
  // lines and CutMidLine() true. One with only blank lines and comments, all ended, throws.
  if (!header_ && !recording_.cut_mid_line_) {
    throw SessionFormatError{"not a recording: it is empty"};
  }
  // The move is needed because a member, unlike a local variable, would be copied on return.
  return std::move(recording_);
}

Recording ParseRecording(std::string_view text) {
  RecordingReader reader(text.size());
  reader.Feed(text);
  return reader.Finish();
}

// Phrases are made to fit into a sentence, such as: a wait "w s 54945 0 d". Kinds without a phrase
// of their own, such as a stop or a drift, are quoted as the file holds them.
std::string DescribeSessionLine(const SessionLine& line) {
  using Kind = SessionLine::Kind;
  switch (line.kind) {
    case Kind::Wait:
    case Kind::Repeat:
      return "a wait \"" + FormatSessionLine(line) + "\"";
    case Kind::Key:
      return "a key press \"" + FormatSessionLine(line) + "\"";
    case Kind::Exec:
      return "a hand-over to " + line.text;
    case Kind::ExecFailed:
      return "a failed hand-over";
    case Kind::End:
      return "the program's end";
    case Kind::Program:
      return "the start of " + line.text;
    default:
      return Quoted(FormatSessionLine(line));
  }
}

}  // namespace vandrelmoor
