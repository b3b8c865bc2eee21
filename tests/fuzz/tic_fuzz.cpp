// TIC text: read_tic over any bytes keeps every field within its capacity, and a record written
// back and read again gives each value's beginning.
#include "robot/echo/tic.h"

#include "tests/fuzz/fuzz_support.h"

namespace {

// An empty head fits every text, so a value that comes back empty passes; a head longer than the
// text fails. The order of arguments matters: "ABC" begins with "AB", not the reverse.
bool begins_with(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0 && head.size() <= text.size();
}

void check_capacities(const TicRecord& tic) {
  // Fields are grouped by their limit: general texts against field_capacity, the three file names
  // against tic_name_capacity.
  for (const std::string* field : {&tic.area, &tic.areadesc, &tic.origin, &tic.from, &tic.to,
                                   &tic.desc, &tic.magic, &tic.pw})
    FUZZ_CHECK(field->size() <= field_capacity);
  for (const std::string* name : {&tic.file, &tic.lfile, &tic.replaces})
    FUZZ_CHECK(name->size() <= tic_name_capacity);
  for (const std::string& line : tic.ldesc) FUZZ_CHECK(line.size() <= text_line_capacity);
  // SeenBy and Path lines are kept whole, however long.
  for (const TextList* list : {&tic.ldesc, &tic.path, &tic.seenby})
    for (const std::string& line : *list) {
      // An empty line or one with a line end inside would change the number of lines once written
      // out and read again, which check_lines compares.
      FUZZ_CHECK(!line.empty());
      FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    }
}

// Both sizes bound the loop because FUZZ_CHECK may return after a mismatch when another reporter
// is installed.
void check_lines(const TextList& again, const TextList& first) {
  FUZZ_CHECK(again.size() == first.size());
  for (std::size_t i = 0; i < again.size() && i < first.size(); ++i)
    FUZZ_CHECK(begins_with(first[i], again[i]));
}

}  // namespace

int fuzz_tic(const std::uint8_t* data, std::size_t size) {
  GlobalSettings settings;
  settings.aka_texts.push_back("2:5020/100");
  fuzz_write("IN.TIC", data, size);
  TicRecord tic;
  // No input counts as malformed: even an empty file must give TicRead::read.
  FUZZ_CHECK(read_tic(tic, fuzz_path("IN.TIC"), settings) == TicRead::read);
  check_capacities(tic);

  const std::string text = tic_file_text(tic);
  fuzz_write("OUT.TIC", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  TicRecord again;
  FUZZ_CHECK(read_tic(again, fuzz_path("OUT.TIC"), settings) == TicRead::read);
  check_capacities(again);
  // Pointers to members pick the same field from both records; the first reading is the full text
  // and the second its possible beginning.
  for (auto field : {&TicRecord::area, &TicRecord::areadesc, &TicRecord::origin,
                     &TicRecord::from, &TicRecord::to, &TicRecord::file, &TicRecord::lfile,
                     &TicRecord::desc, &TicRecord::magic, &TicRecord::replaces})
    FUZZ_CHECK(begins_with(tic.*field, again.*field));
  // The password is compared only when the first reading found one; an empty one sets no demand on
  // the second.
  if (!tic.pw.empty()) FUZZ_CHECK(begins_with(tic.pw, again.pw));
  // Unlike the texts, the CRC must come back exactly.
  FUZZ_CHECK(again.crc == tic.crc);
  check_lines(again.ldesc, tic.ldesc);
  check_lines(again.path, tic.path);
  check_lines(again.seenby, tic.seenby);
  return 0;
}

FUZZ_TARGET(fuzz_tic)
