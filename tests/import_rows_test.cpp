// The import's parser on its own: CSV, a JSON array and JSON lines read from
// text in memory, each refused row heard with its line and its reason, and
// the records of the rows taken compared byte for byte.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "personreg-file/import_rows.hpp"
#include "tests/support/register_records.hpp"

namespace {

using test_support::entry;
using test_support::le16;

// The csv, json_array and json_lines readers are each bound to one form. The json reader takes an
// array or JSON lines and finds out which from the text, so cases about either form, or about
// neither, go through it.
enum class reader { csv, json, json_array, json_lines };

// One call of the listener, kept as a value. A plain aggregate with its own equality lets a case
// write its expected refusals as a braced list and compare whole vectors, order and length
// included.
struct refusal {
  std::size_t line;
  // Holds its own copy of the text, so comparing goes by content and not by the address of the
  // reason.
  std::string why;
  // Memberwise equality: the line and the reason must both match, so the right reason at the wrong
  // line still fails a case.
  bool operator==(const refusal&) const = default;
};

void PrintTo(const refusal& r, std::ostream* out) { *out << "line " << r.line << ": " << r.why; }

// Gathers the parser's calls in the order they come, so that a test can check the order as well as
// the content.
class heard_refusals final : public personreg_file::row_listener {
 public:
  // The pointer becomes a std::string here, so nothing that is kept depends on how long the
  // parser's text lives.
  void on_refused(std::size_t line, const char* why) override { heard.push_back({line, why}); }
  std::vector<refusal> heard;
};

// What a test compares after one reading. The refused count comes from the parser's own rows and
// the heard list from the listener, two separate paths. They differ when the syntax breaks: the
// fault is heard, but it does not count as a refused row.
struct outcome {
  bool complete = false;
  std::size_t refused = 0;
  std::vector<std::string> records;
  std::vector<refusal> heard;
};

// Runs one reader over the text with fresh rows and a fresh listener, so no case sees anything
// left by another. The outcome owns copies of all it holds and stays valid after the rows and the
// listener are gone.
outcome read_rows(reader r, std::string_view text) {
  personreg_file::import_rows rows;
  heard_refusals listener;
  outcome got;
  // There is no default branch, so a compiler that warns about unhandled enumerators will point
  // here when a reader is added. Without a branch of its own, a new reader would leave the outcome
  // empty and incomplete.
  switch (r) {
    case reader::csv:
      got.complete = personreg_file::read_csv_rows(text, rows, listener);
      break;
    case reader::json:
      got.complete = personreg_file::read_json_rows(text, rows, listener);
      break;
    case reader::json_array:
      got.complete = personreg_file::read_json_array_rows(text, rows, listener);
      break;
    case reader::json_lines:
      got.complete = personreg_file::read_json_lines_rows(text, rows, listener);
      break;
  }
  // Checked on each reading, since a reading short of memory could otherwise look like missing
  // records. It is EXPECT and not ASSERT because a fatal assertion returns from its function
  // without a value, which does not compile in a function that returns an outcome.
  EXPECT_FALSE(rows.out_of_memory);
  got.refused = rows.refused;
  for (std::size_t k = 0; k < rows.count; ++k) {
    // Built from pointer and length, not from a C string, because a record may hold zero bytes,
    // such as the padding after a short name. A string that stopped at the first zero would hide
    // the numbers that follow.
    got.records.emplace_back(reinterpret_cast<const char*>(rows.records[k].data()), rows.records[k].size());
  }
  // The listener ends with this function, so its list can be moved out instead of copied.
  got.heard = std::move(listener.heard);
  return got;
}

// Expected bytes for an ordinary person, whose name is given as text. When the bytes after the end
// of the name matter too, record_of_field is the one to use.
std::string record(const std::string& name, int age, int day, int month, int year) {
  return test_support::record(entry{name, age, day, month, year});
}

// A record whose name field is `field` exactly (padded with zeros to 40).
std::string record_of_field(std::string field, int age, int day, int month, int year) {
  // Resizing pads with zeros, but it would also cut a longer field to 40 bytes without a word. The
  // 13 bytes of "Bob", a zero and "belle Lee" gain 27 zeros, while a field of 40 bytes stays as it
  // is and ends with no zero at all.
  field.resize(40, '\0');
  // The numbers follow the name field in the order age, day, month, year, the same order as the
  // CSV columns.
  return field + le16(age) + le16(day) + le16(month) + le16(year);
}

// Needed because the repeat constructor of std::string takes a single character. Here a pair of
// hexadecimal digits is repeated: "78" 40 times gives the 80 digits that stand for 40 bytes of
// 'x'.
std::string repeated(const std::string& text, std::size_t times) {
  std::string all;
  for (std::size_t k = 0; k < times; ++k) {
    all += text;
  }
  return all;
}

const std::string header = "name,age,day,month,year\n";
// The same person as good_json, so a single expected record serves for both forms.
const std::string good_csv = "Good,1,2,3,1990\n";
// Carries no line end, unlike good_csv: a case adds the line feed, comma or bracket it needs, and
// can leave it out where the input is meant to stop at the brace.
const std::string good_json = R"({"name": "Good", "age": 1, "day": 2, "month": 3, "year": 1990})";

// A JSON object of a person whose other fields are plain, with `name` as
// it stands between the quotes and `more` appended inside the braces.
std::string person_json(const std::string& name, const std::string& more = "") {
  // Neither argument is escaped or checked, which lets a case put broken JSON inside the quotes.
  // The extra text must bring its own leading comma: with `, "extra": 2` the object ends in
  // `"year": 1990, "extra": 2}`.
  return R"({"name": ")" + name + R"(", "age": 1, "day": 2, "month": 3, "year": 1990)" + more + "}";
}

// Every reason the parser gives, each met once in a row (or an input) of
// its own, after a good row that is still taken: a refused row does not stop
// the reading; a fault of the syntax does, and no row after it is looked at.
TEST(import_rows, every_refusal_reason_with_its_line) {
  // One input with exactly one fault. The expected records are not a field, since the loop below
  // works them out from the input and the line.
  struct refusal_case {
    const char* why;
    reader form;
    // A std::string, since many inputs are put together from the shared header, good rows and long
    // runs of one character.
    std::string input;
    bool complete;  // the input read to its end
    std::size_t line;
    std::string reason;
  };
  // One byte past the longest name allowed, 39 bytes. The next test takes a name of exactly 39, so
  // the two pin the limit from both sides.
  const std::string forty(40, 'x');
  const std::vector<refusal_case> cases = {
      // CSV: the rows
      {"a row of too few fields", reader::csv, header + good_csv + "Short,1,1\n", true, 3,
       "not the 5 fields name,age,day,month,year"},
      {"a row of too many fields, past what a row holds", reader::csv,
       "number," + header + "1," + good_csv + "2,A,1,1,1,1,1,1,1,1,1\n", true, 3,
       "not the 6 fields number,name,age,day,month,year"},
      {"a name of 40 bytes", reader::csv, header + good_csv + forty + ",1,1,1,1\n", true, 3,
       "the name is longer than 39 bytes"},
      {"a quoted name longer than any name's text", reader::csv,
       header + good_csv + "\"" + std::string(200, 'q') + "\",1,1,1,1\n", true, 3, "the name is longer than 39 bytes"},
      {"a quoted month longer than any name's text: the month's reason, not the name's", reader::csv,
       "number," + header + "1," + good_csv + "2,A,1,1,\"" + std::string(200, '1') + "\",1\n", true, 3,
       "the month is no whole number from -32768 to 32767"},
      {"a name of 40 bytes written as escapes", reader::csv,
       header + good_csv + "\\x41" + std::string(39, 'x') + ",1,1,1,1\n", true, 3, "the name is longer than 39 bytes"},
      {"a zero byte escaped in the name", reader::csv, header + good_csv + "A\\x00B,1,1,1,1\n", true, 3,
       "the name holds a zero byte"},
      {"a backslash that is no escape", reader::csv, header + good_csv + "Bad\\q,1,1,1,1\n", true, 3,
       "a backslash in the name that is neither \\\\ nor \\xHH"},
      {"an escape cut short", reader::csv, header + good_csv + "Bad\\x4,1,1,1,1\n", true, 3,
       "a backslash in the name that is neither \\\\ nor \\xHH"},
      {"an age past 16 bits", reader::csv, header + good_csv + "A,32768,1,1,1\n", true, 3,
       "the age is no whole number from -32768 to 32767"},
      {"a day below 16 bits", reader::csv, header + good_csv + "A,1,-32769,1,1\n", true, 3,
       "the day is no whole number from -32768 to 32767"},
      {"a month in hexadecimal", reader::csv, header + good_csv + "A,1,1,0x1,1\n", true, 3,
       "the month is no whole number from -32768 to 32767"},
      {"an empty year", reader::csv, header + good_csv + "A,1,1,1,\n", true, 3,
       "the year is no whole number from -32768 to 32767"},
      {"a sign alone", reader::csv, header + good_csv + "A,-,1,1,1\n", true, 3,
       "the age is no whole number from -32768 to 32767"},
      {"a blank before a number", reader::csv, header + good_csv + "A, 1,1,1,1\n", true, 3,
       "the age is no whole number from -32768 to 32767"},
      {"a quoted field that does not end", reader::csv, header + good_csv + "\"Open,1,1,1,1\n", true, 3,
       "a quoted field that does not end"},
      {"text after a closing quote", reader::csv, header + good_csv + "\"Bob\"by,1,1,1,1\n", true, 3,
       "text after a quoted field"},
      {"a quote inside a field that is not quoted", reader::csv, header + good_csv + "Bo\"b,1,1,1,1\n", true, 3,
       "a quote in a field that is not quoted"},
      {"a carriage return alone inside a row", reader::csv, header + good_csv + "A,1\r,1,1,1\n", true, 3,
       "a carriage return inside a field"},
      // CSV: the header, which ends the reading
      {"no header", reader::csv, good_csv, false, 1, "the first line is not the header number,name,age,day,month,year"},
      {"an empty input", reader::csv, "", false, 1, "the first line is not the header number,name,age,day,month,year"},
      {"a header with a column too many", reader::csv, "name,age,day,month,year,x\n" + good_csv, false, 1,
       "the first line is not the header number,name,age,day,month,year"},

      // JSON: the rows
      {"a key missing", reader::json_array, "[" + good_json + R"(,
{"name": "NoYear", "age": 1, "day": 1, "month": 1}])",
       true, 2, "a key missing (name, age, day, month and year are needed)"},
      {"an empty object", reader::json_lines, good_json + "\n{}\n", true, 2,
       "a key missing (name, age, day, month and year are needed)"},
      {"a fraction", reader::json_array,
       "[" + good_json + ",\n" + R"({"name": "F", "age": 1.5, "day": 1, "month": 1, "year": 1}])", true, 2,
       "the age is no whole number from -32768 to 32767"},
      {"an exponent", reader::json_lines,
       good_json + "\n" + R"({"name": "E", "age": 1, "day": 1, "month": 1, "year": 2e3})", true, 2,
       "the year is no whole number from -32768 to 32767"},
      {"a key given twice", reader::json_lines,
       good_json + "\n" + R"({"name": "T", "name": "U", "age": 1, "day": 1, "month": 1, "year": 1})", true, 2,
       "a key given twice"},
      {"an unknown key", reader::json_lines, good_json + "\n" + person_json("X", R"(, "extra": 2)"), true, 2,
       "an unknown key (number, name, age, day, month, year, name_field)"},
      {"a number written as a string", reader::json_lines,
       good_json + "\n" + R"({"name": "S", "age": "1", "day": 1, "month": 1, "year": 1})", true, 2,
       "a number that is a string"},
      {"a name written as a number", reader::json_lines,
       good_json + "\n" + R"({"name": 7, "age": 1, "day": 1, "month": 1, "year": 1})", true, 2,
       "a name that is not a string"},
      {"a zero byte in the name", reader::json_lines, good_json + "\n" + person_json("Zero\\u0000"), true, 2,
       "the name holds a zero byte"},
      {"a name of 40 bytes", reader::json_lines, good_json + "\n" + person_json(forty), true, 2,
       "the name is longer than 39 bytes"},
      {"a name far longer than its buffer", reader::json_lines, good_json + "\n" + person_json(std::string(5000, 'y')),
       true, 2, "the name is longer than 39 bytes"},
      {"a high surrogate alone", reader::json_lines, good_json + "\n" + person_json("Lone\\ud83d"), true, 2,
       "a lone surrogate in a string"},
      {"a low surrogate alone", reader::json_lines, good_json + "\n" + person_json("Lone\\ude00"), true, 2,
       "a lone surrogate in a string"},
      {"a high surrogate before an escape that is no low one", reader::json_lines,
       good_json + "\n" + person_json("\\ud83d\\u0041"), true, 2, "a lone surrogate in a string"},
      {"a backslash in the name's text that is no escape", reader::json_lines, good_json + "\n" + person_json("a\\\\q"),
       true, 2, "a backslash in the name that is neither \\\\ nor \\xHH"},
      {"name_field too short", reader::json_lines, good_json + "\n" + person_json("A", R"(, "name_field": "4100")"),
       true, 2, "name_field is not 80 hexadecimal digits"},
      {"name_field not hexadecimal", reader::json_lines,
       good_json + "\n" + person_json("A", R"(, "name_field": ")" + std::string(78, '0') + "zz\""), true, 2,
       "name_field is not 80 hexadecimal digits"},
      {"name_field whose name is shorter than the name", reader::json_lines,
       good_json + "\n" + person_json("Bob", R"(, "name_field": "426f00)" + std::string(74, '0') + "\""), true, 2,
       "name_field does not begin with the name"},
      {"name_field whose name is another", reader::json_lines,
       good_json + "\n" + person_json("Bob", R"(, "name_field": "426f78)" + std::string(74, '0') + "\""), true, 2,
       "name_field does not begin with the name"},

      // JSON: the syntax, which ends the reading
      {"CSV read as a JSON array", reader::json_array, header + good_csv, false, 1, "the input is not a JSON array"},
      {"neither form", reader::json, "\xEF\xBB\xBF \n\"a\"", false, 1,
       "the input is neither a JSON array nor JSON lines (objects)"},
      {"an empty input read as JSON", reader::json, "", false, 1,
       "the input is neither a JSON array nor JSON lines (objects)"},
      {"text after the array", reader::json_array, "[" + good_json + "]\n[]", false, 2, "text after the array"},
      {"objects without a comma", reader::json_array, "[" + good_json + "\n{}]", false, 2,
       "expected , or ] after an object"},
      {"a comma after the last object", reader::json_array, "[" + good_json + ",\n]", false, 2, "expected an object"},
      {"an array of numbers", reader::json_array, "[1]", false, 1, "expected an object"},
      {"a key that is no string", reader::json_array, "[{name: \"A\"}]", false, 1, "expected a string"},
      {"no colon after a key", reader::json_array, "[{\"name\" \"A\"}]", false, 1, "expected : after a key"},
      {"no comma between members", reader::json_array, "[{\"name\": \"A\" \"age\": 1}]", false, 1,
       "expected , or } in an object"},
      {"a value that is neither string nor number", reader::json_lines, good_json + "\n{\"name\": true}", false, 2,
       "expected a string or a number"},
      {"a minus alone", reader::json_lines, "{\"age\": -}", false, 1, "expected a string or a number"},
      {"a string that does not end", reader::json_lines, good_json + "\n{\"name\": \"A", false, 2,
       "a string that does not end"},
      {"a string that ends in a backslash", reader::json_lines, "{\"name\": \"A\\", false, 1,
       "a string that does not end"},
      {"a line end inside a string", reader::json_lines, good_json + "\n{\"name\": \"A\nB\"}", false, 2,
       "a control character in a string"},
      {"a \\u escape of three digits", reader::json_lines, good_json + "\n" + person_json("\\u00e"), false, 2,
       "a \\u escape without four hexadecimal digits"},
      {"a low half of three digits", reader::json_lines, good_json + "\n" + person_json("\\ud83d\\ude0"), false, 2,
       "a \\u escape without four hexadecimal digits"},
      {"an unknown escape", reader::json_lines, good_json + "\n" + person_json("\\a"), false, 2,
       "an unknown escape in a string"},
      {"an array read as JSON lines", reader::json_lines, "[" + good_json + "]", false, 1,
       "a JSON line that does not begin with an object"},
      {"a line of a number among JSON lines", reader::json_lines, good_json + "\n\n7\n", false, 3,
       "a JSON line that does not begin with an object"},
      {"two objects on one line", reader::json_lines, good_json + " " + good_json + "\n", false, 1,
       "text after an object on its line"},
      {"objects joined by commas, an array without its brackets", reader::json, good_json + ",\n" + good_json, false, 1,
       "text after an object on its line"},
  };
  for (const refusal_case& c : cases) {
    // Adds the description of the case to each failure below it. The expectations are not fatal,
    // so one bad case does not keep the later ones from running.
    SCOPED_TRACE(c.why);
    const outcome got = read_rows(c.form, c.input);
    EXPECT_EQ(got.complete, c.complete);
    // Exactly one call is expected, for a refused row and for a syntax fault alike. The
    // parentheses around the vector are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma between the line and the reason.
    EXPECT_EQ(got.heard, (std::vector<refusal>{{c.line, c.reason}}));
    // An input read to its end has one refused row in this table, and one that broke off has none,
    // though the listener heard the fault in both.
    EXPECT_EQ(got.refused, c.complete ? 1u : 0u) << "a fault of the syntax is no refused row";
    // The good row before the fault is taken, unless the fault is on its line.
    const bool good_first = c.input.find("Good") != std::string::npos &&
                            (c.line > 1 || c.input.compare(0, good_json.size(), good_json) == 0);
    // The whole list is compared, so a good row that got lost and a record left behind by the
    // refused row both fail.
    EXPECT_EQ(got.records,
              good_first ? std::vector<std::string>{record("Good", 1, 2, 3, 1990)} : std::vector<std::string>{});
  }
}

// Inputs that are taken whole, and the bytes of the records they give.
TEST(import_rows, rows_taken_and_the_bytes_of_their_records) {
  // There is no line or reason here, because these inputs must bring no refusal at all. The
  // records stand in the order of their rows.
  struct taken_case {
    const char* why;
    reader form;
    std::string input;
    std::vector<std::string> records;
  };
  const std::string good = record("Good", 1, 2, 3, 1990);
  // The UTF-8 byte-order mark, three bytes, put in front of the CSV header, an array and JSON
  // lines in turn.
  const std::string bom = "\xEF\xBB\xBF";
  std::string remains_field = "Bob";
  // The zero is appended on its own because a literal with a zero inside, given as a C string,
  // would end at "Bob". The parser must bring back the bytes behind that zero, which the name
  // alone cannot tell.
  remains_field += '\0';
  remains_field += "belle Lee";
  std::string remains_hex;
  // Writes the 40 bytes of the field as 80 digits. Past the 13 bytes of text the value is 0, which
  // gives "00", so the digits agree with the zero padding of record_of_field.
  for (std::size_t k = 0; k < 40; ++k) {
    static constexpr char digits[] = "0123456789abcdef";
    // The cast to unsigned char keeps a byte above 0x7F from turning negative, which would make
    // the shift below index outside the digits.
    const unsigned char c = k < remains_field.size() ? static_cast<unsigned char>(remains_field[k]) : 0;
    // High half first: 'B' is 0x42 and gives '4', then '2'.
    remains_hex += digits[c >> 4];
    remains_hex += digits[c & 0xFu];
  }
  const std::vector<taken_case> cases = {
      // CSV
      {"the header with the number column, which is not read",
       reader::csv,
       "number,name,age,day,month,year\n99,Good,1,2,3,1990\n",
       {good}},
      {"a byte-order mark before the header", reader::csv, bom + header + good_csv, {good}},
      {"CRLF line ends and no line end at the end", reader::csv, "name,age,day,month,year\r\nGood,1,2,3,1990", {good}},
      {"empty lines are skipped", reader::csv, header + "\n" + good_csv + "\r\n\n" + good_csv, {good, good}},
      {"a header alone", reader::csv, header, {}},
      {"a quoted name with a comma, a doubled quote and a line end",
       reader::csv,
       header + "\"a, \"\"b\"\"\nc\",1,2,3,1990\n",
       {record("a, \"b\"\nc", 1, 2, 3, 1990)}},
      {"quoted numbers", reader::csv, header + "Good,\"1\",\"2\",\"3\",\"1990\"\n", {good}},
      {"an empty name", reader::csv, header + ",1,2,3,1990\n", {record("", 1, 2, 3, 1990)}},
      {"names a spreadsheet would take for formulas keep their bytes, as list wrote them",
       reader::csv,
       header + "=1+2,1,2,3,1990\n+x,1,2,3,1990\n-y,1,2,3,1990\n@z,1,2,3,1990\n",
       {record("=1+2", 1, 2, 3, 1990), record("+x", 1, 2, 3, 1990), record("-y", 1, 2, 3, 1990),
        record("@z", 1, 2, 3, 1990)}},
      {"a name of 39 bytes",
       reader::csv,
       header + std::string(39, 'n') + ",1,2,3,1990\n",
       {record(std::string(39, 'n'), 1, 2, 3, 1990)}},
      {"escapes of a backslash and of bytes of either case",
       reader::csv,
       header + "a\\\\b\\xFC\\x7f,1,2,3,1990\n",
       {record("a\\b\xFC\x7F", 1, 2, 3, 1990)}},
      {"the extreme numbers and a plus sign",
       reader::csv,
       header + "Max,32767,-32768,+5,-0\n",
       {record("Max", 32767, -32768, 5, 0)}},
      // JSON, either form through the reader that tells them apart
      {"an array after leading blanks and an empty line", reader::json, " \t\r\n\n[\n  " + good_json + "\n]\n", {good}},
      {"an empty array", reader::json, "[]", {}},
      {"JSON lines after leading blanks and an empty line", reader::json, "  \n\n" + good_json + "\n", {good}},
      {"JSON lines with a byte-order mark, CRLF ends and blank lines",
       reader::json,
       bom + good_json + "\r\n\r\n  \n" + good_json + " \t\r\n",
       {good, good}},
      {"JSON lines without a line end at the end", reader::json, good_json, {good}},
      {"an array with a byte-order mark", reader::json, bom + "[" + good_json + "]", {good}},
      {"an object over several lines, as jq writes it without -c",
       reader::json,
       "{\n  \"name\": \"Good\",\n  \"age\": 1,\n  \"day\": 2,\n  \"month\": 3,\n  \"year\": 1990\n}\n" + good_json,
       {good, good}},
      {"keys in any order, blanks around every token, the number not read",
       reader::json,
       "[ { \"year\" : 1990 , \"number\" : 12 , \"month\":3,\"day\":2,\"age\":1,\"name\":\"Good\" } ]",
       {good}},
      {"a surrogate pair is one character of four bytes",
       reader::json,
       person_json("\\ud83d\\ude00"),
       {record("\xF0\x9F\x98\x80", 1, 2, 3, 1990)}},
      {"a character past the first plane written as itself",
       reader::json,
       person_json("\xF0\x9F\x98\x80"),
       {record("\xF0\x9F\x98\x80", 1, 2, 3, 1990)}},
      {"the simple escapes",
       reader::json,
       person_json("\\\"\\/\\b\\f\\n\\r\\t"),
       {record("\"/\b\f\n\r\t", 1, 2, 3, 1990)}},
      {"\\u escapes of one, two and three UTF-8 bytes, either case",
       reader::json,
       person_json("\\u0041\\u00E9\\u20ac"),
       {record("A\xC3\xA9\xE2\x82\xAC", 1, 2, 3, 1990)}},
      {"the name's own escapes under JSON's",
       reader::json,
       person_json("M\\\\xfcller \\\\\\\\"),
       {record("M\xFCller \\", 1, 2, 3, 1990)}},
      {"name_field gives back the remains after the name",
       reader::json,
       person_json("Bob", R"(, "name_field": ")" + remains_hex + "\""),
       {record_of_field(remains_field, 1, 2, 3, 1990)}},
      {"name_field of 40 bytes and no zero, the name its first 39",
       reader::json,
       person_json(std::string(39, 'x'), R"(, "name_field": ")" + repeated("78", 40) + "\""),
       {record_of_field(std::string(40, 'x'), 1, 2, 3, 1990)}},
  };
  for (const taken_case& c : cases) {
    SCOPED_TRACE(c.why);
    const outcome got = read_rows(c.form, c.input);
    EXPECT_TRUE(got.complete);
    // No refusal may be heard, not even one that leaves the records right.
    EXPECT_EQ(got.heard, std::vector<refusal>{});
    EXPECT_EQ(got.refused, 0u);
    // Compares order, number and bytes, so a header alone or an empty array must give an empty
    // list.
    EXPECT_EQ(got.records, c.records);
  }
}

// Line numbers count the line ends before the row, also those inside a
// quoted CSV field and inside a JSON object over several lines; every row
// refused is heard, in order, and the rows between are taken.
TEST(import_rows, each_refused_row_is_heard_at_the_line_it_starts_on) {
  // Inputs that mix good and bad rows. The records are counted and not compared, since the test
  // above already checks their bytes.
  struct lines_case {
    const char* why;
    reader form;
    std::string input;
    std::vector<refusal> heard;
    // The rows that remain after the refusals, including good ones that stand behind a bad one.
    std::size_t taken;
  };
  const std::vector<lines_case> cases = {
      {"CSV: a quoted line end moves the lines after it",
       reader::csv,
       header + "\"two\nlines\",1,2,3,4\nBad,x,1,1,1\n\nWide,1,1,1,99999\n" + good_csv,
       {{4, "the age is no whole number from -32768 to 32767"},
        {6, "the year is no whole number from -32768 to 32767"}},
       2},
      {"CSV: a quoted field open to the end swallows the rest",
       reader::csv,
       header + good_csv + "\"Open,1,1,1,1\n" + good_csv + good_csv,
       {{3, "a quoted field that does not end"}},
       1},
      {"JSON array: an object over lines",
       reader::json,
       "[\n{\"name\": \"A\",\n \"age\": 1, \"day\": 1, \"month\": 1, \"year\": 1},\n"
       "{\"name\": \"B\",\n \"age\": 1.5, \"day\": 1, \"month\": 1, \"year\": 1},\n" +
           good_json + "]",
       {{4, "the age is no whole number from -32768 to 32767"}},
       2},
      {"JSON lines: blank lines counted",
       reader::json,
       good_json + "\n\n" + person_json("A\\\\x4") + "\n" + good_json + "\n\n\n" + person_json("L\\udc00") + "\n",
       {{3, "a backslash in the name that is neither \\\\ nor \\xHH"}, {7, "a lone surrogate in a string"}},
       2},
  };
  for (const lines_case& c : cases) {
    SCOPED_TRACE(c.why);
    const outcome got = read_rows(c.form, c.input);
    // Refused rows alone do not make a reading incomplete, not even a quoted field that is still
    // open at the end of the input.
    EXPECT_TRUE(got.complete);
    EXPECT_EQ(got.heard, c.heard);
    // The two counts agree here because no input in this table has a fault of the syntax, which
    // would be heard without being counted.
    EXPECT_EQ(got.refused, c.heard.size());
    EXPECT_EQ(got.records.size(), c.taken);
  }
}

// Without a format named, the import reads JSON when the first character
// that is not white space, after a byte-order mark, opens an array or an
// object; anything else is CSV (and gets CSV's reasons).
TEST(import_rows, the_first_character_tells_json_from_csv) {
  // Holds an input and the answer expected for it. No reader runs in this test, so the text does
  // not have to be a valid import.
  struct form_case {
    const char* why;
    std::string input;
    bool json;
  };
  // Only the opening character matters: "{}" counts as JSON although reading it would refuse the
  // row for its missing keys. A mark with two of its three bytes is not skipped, so the first
  // character is the byte EF and the answer is CSV. The form feed is there because isspace accepts
  // it while JSON allows just blank, tab, line feed and carriage return.
  const form_case cases[] = {
      {"an array", "[]", true},
      {"JSON lines", "{}", true},
      {"blanks and empty lines first", " \t\r\n\n[", true},
      {"a byte-order mark first", "\xEF\xBB\xBF{", true},
      {"a byte-order mark and blanks", "\xEF\xBB\xBF\n  [", true},
      {"a CSV header", header, false},
      {"a CSV header after a byte-order mark", "\xEF\xBB\xBF" + header, false},
      {"an empty input", "", false},
      {"blanks alone", " \n\t", false},
      {"a byte-order mark cut short", "\xEF\xBB[", false},
      {"a form feed is not JSON's white space", "\f[", false},
  };
  for (const form_case& c : cases) {
    // With a single expectation in each round the description is streamed straight into it, and no
    // trace is needed.
    EXPECT_EQ(personreg_file::input_is_json(c.input), c.json) << c.why;
  }
}

}  // namespace
